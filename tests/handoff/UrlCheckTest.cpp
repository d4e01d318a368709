// Which URLs the native host hands over as they are, and why it refuses the others.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HandOffText.h"
#include "UrlCheck.h"

using namespace kestrand::handoff;

TEST(UrlCheck, EachUrlIsTakenOrRefusedForItsReason) {
    struct Case {
        std::string url;
        UrlRefusal refusal;
    };
    const Case cases[] = {
        {"http://example.com/a.zip", UrlRefusal::None},
        {"HTTPS://example.com/a%20b.zip?x=1&y=%22#f", UrlRefusal::None},
        {"Ftp://host/dir/file.tar", UrlRefusal::None},
        {"http://h/back\\slash'quote", UrlRefusal::None},
        {"", UrlRefusal::Scheme},
        {"example.com/a.zip", UrlRefusal::Scheme},
        {"file:///C:/Windows/win.ini", UrlRefusal::Scheme},
        {"javascript:alert(1)", UrlRefusal::Scheme},
        {"httpx://h/a.zip", UrlRefusal::Scheme},
        {"ftps://h/a.zip", UrlRefusal::Scheme},
        {" http://h/a.zip", UrlRefusal::Scheme},
        {"http://h/a.zip\r\n-ieclick\rhttp://evil/", UrlRefusal::ControlCharacter},
        {"http://h/a\tb.zip", UrlRefusal::ControlCharacter},
        {std::string("http://h/a\0b.zip", 16), UrlRefusal::ControlCharacter},
        {"http://h/a\x7F.zip", UrlRefusal::ControlCharacter},
        {"http://h/a b.zip", UrlRefusal::BlankOrQuote},
        {"http://h/a.zip\" \"C:\\evil.exe", UrlRefusal::BlankOrQuote},
        {"http://h/\xC3\xA4.zip", UrlRefusal::NotAscii},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckHandOffUrl(c.url), c.refusal) << c.url;
    }
}

// The longest URL is the one the running manager's text "-ieclick" CR url CR holds whole.
TEST(UrlCheck, TheLongestUrlFitsTheHandOffTextAndOneMoreIsRefused) {
    const std::string longest = "http://h/" + std::string(kMaxHandOffTextLength - 10 - 9, 'a');
    EXPECT_EQ(CheckHandOffUrl(longest), UrlRefusal::None);
    std::vector<char> storage(kMaxHandOffTextLength + 1);
    TextBuffer text(storage.data(), storage.size());
    EXPECT_TRUE(RunningManagerText(text, longest));
    EXPECT_EQ(CheckHandOffUrl(longest + "a"), UrlRefusal::TooLong);
}
