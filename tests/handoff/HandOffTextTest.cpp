// The texts of the hand-off: ordinary URLs and paths pass exactly; a URL from a hostile page
// can neither add an argument, leave its place nor add a line; a text that does not fit its
// buffer is reported and never cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HandOffText.h"

using namespace kestrand::handoff;

namespace {

// A buffer of the given capacity with guard bytes behind it that no append may touch.
class GuardedBuffer {
public:
    static constexpr char kGuard = '\x5A';
    static constexpr std::size_t kGuardSize = 16;

    explicit GuardedBuffer(std::size_t capacity)
        : bytes_(capacity + kGuardSize, kGuard), capacity_(capacity), text_(bytes_.data(), capacity) {}

    TextBuffer& text() { return text_; }
    bool GuardIntact() const {
        for (std::size_t i = capacity_; i < bytes_.size(); ++i) {
            if (bytes_[i] != kGuard) {
                return false;
            }
        }
        return true;
    }
    // The buffer holds nothing of the text: its first byte is the terminating zero.
    bool HoldsNothing() const { return bytes_[0] == '\0'; }

private:
    std::vector<char> bytes_;
    std::size_t capacity_;
    TextBuffer text_;
};

std::string Escaped(std::string_view url) {
    GuardedBuffer buffer(kMaxHandOffTextLength + 1);
    EXPECT_TRUE(AppendEscapedUrl(buffer.text(), url));
    return std::string(buffer.text().View());
}

std::string RunningText(std::string_view url) {
    GuardedBuffer buffer(kMaxHandOffTextLength + 1);
    EXPECT_TRUE(RunningManagerText(buffer.text(), url));
    return std::string(buffer.text().View());
}

std::string CommandLine(std::string_view path, std::string_view url) {
    GuardedBuffer buffer(kMaxHandOffTextLength + 1);
    EXPECT_TRUE(ManagerCommandLine(buffer.text(), path, url));
    EXPECT_STREQ(buffer.text().CString(), std::string(buffer.text().View()).c_str());
    return std::string(buffer.text().View());
}

}  // namespace

TEST(HandOffText, OrdinaryUrlsPassUnchanged) {
    for (const char* url : {"http://example.com/a.zip", "ftp://host/dir/file%20name.tar?x=1&y=2#f",
                            "http://h/%22quoted%22/\xC3\xA4.zip", "http://h/back\\slash", ""}) {
        EXPECT_EQ(Escaped(url), url);
    }
}

TEST(HandOffText, BlanksQuotesAndControlCharactersArePercentEncoded) {
    struct Case {
        std::string url;
        std::string escaped;
    };
    const Case cases[] = {
        {"http://h/a b.zip", "http://h/a%20b.zip"},
        {"http://h/a.zip\" -evil \"x", "http://h/a.zip%22%20-evil%20%22x"},
        {"http://h/a.zip\r\n-ieclick\rhttp://evil", "http://h/a.zip%0D%0A-ieclick%0Dhttp://evil"},
        {"http://h/\t\x01\x1F\x7F", "http://h/%09%01%1F%7F"},
        {std::string("http://h/\0x", 11), "http://h/%00x"},
        {" ", "%20"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Escaped(c.url), c.escaped);
    }
}

TEST(HandOffText, RunningManagerTextHasTheUrlBetweenTwoCarriageReturns) {
    EXPECT_EQ(RunningText("http://h/a.zip"), "-ieclick\rhttp://h/a.zip\r");
    EXPECT_EQ(RunningText("http://h/a\r\nb"), "-ieclick\rhttp://h/a%0D%0Ab\r");
}

TEST(HandOffText, CommandLineQuotesOnlyPathsThatNeedIt) {
    struct Case {
        std::string path;
        std::string url;
        std::string line;
    };
    const Case cases[] = {
        {"C:\\Kestrand\\Kestrand.exe", "http://h/a.zip", "C:\\Kestrand\\Kestrand.exe -ieclick http://h/a.zip"},
        {"C:\\Program Files\\Kestrand\\K.exe", "http://h/a.zip",
         "\"C:\\Program Files\\Kestrand\\K.exe\" -ieclick http://h/a.zip"},
        {"C:\\Tab\there\\K.exe", "u", " -ieclick u"},  // a control character: not a startable path
        {"C:\\K.exe", "http://h/a b\"c", "C:\\K.exe -ieclick http://h/a%20b%22c"},
        {"", "http://h/a.zip", " -ieclick http://h/a.zip"},
        {"C:\\\"K.exe", "u", " -ieclick u"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CommandLine(c.path, c.url), c.line) << c.path;
    }
}

TEST(HandOffText, StartablePaths) {
    EXPECT_TRUE(IsStartablePath("C:\\Program Files\\K.exe"));
    EXPECT_FALSE(IsStartablePath(""));
    EXPECT_FALSE(IsStartablePath("C:\\K.exe\" --other"));
    EXPECT_FALSE(IsStartablePath("C:\\K.exe\r\n"));
}

TEST(TextBuffer, AppendsWhatFitsAndKeepsTheZero) {
    GuardedBuffer buffer(6);
    TextBuffer& text = buffer.text();
    EXPECT_EQ(text.MaxLength(), 5u);
    EXPECT_EQ(text.View(), "");
    EXPECT_STREQ(text.CString(), "");
    EXPECT_TRUE(text.Append("abc"));
    EXPECT_TRUE(text.Append(""));
    EXPECT_TRUE(text.Append('d'));
    EXPECT_TRUE(text.Append("e"));  // exactly full: five characters and the zero
    EXPECT_FALSE(text.Overflowed());
    EXPECT_EQ(text.View(), "abcde");
    EXPECT_STREQ(text.CString(), "abcde");
    EXPECT_TRUE(buffer.GuardIntact());
}

TEST(TextBuffer, AnAppendThatDoesNotFitLeavesNothingAndStaysOverflowed) {
    GuardedBuffer buffer(6);
    TextBuffer& text = buffer.text();
    ASSERT_TRUE(text.Append("abc"));
    EXPECT_FALSE(text.Append("def"));  // one too many: not a part of it, and nothing of before
    EXPECT_TRUE(text.Overflowed());
    EXPECT_EQ(text.View(), "");
    EXPECT_TRUE(buffer.HoldsNothing());
    EXPECT_FALSE(text.Append('x'));
    EXPECT_FALSE(text.Append(""));
    EXPECT_TRUE(text.Overflowed());
    EXPECT_EQ(text.View(), "");
    EXPECT_TRUE(buffer.GuardIntact());
    text.Clear();
    EXPECT_FALSE(text.Overflowed());
    EXPECT_TRUE(text.Append("12345"));
    EXPECT_EQ(text.View(), "12345");
    EXPECT_TRUE(buffer.GuardIntact());
}

TEST(TextBuffer, ABufferOfOneHoldsOnlyTheEmptyText) {
    GuardedBuffer buffer(1);
    EXPECT_TRUE(buffer.text().Append(""));
    EXPECT_FALSE(buffer.text().Append('a'));
    EXPECT_TRUE(buffer.HoldsNothing());
    EXPECT_TRUE(buffer.GuardIntact());
}

TEST(TextBuffer, WorksOnAnArrayOfItsCapacity) {
    char storage[4];
    TextBuffer text(storage);
    EXPECT_EQ(text.MaxLength(), 3u);
    EXPECT_TRUE(text.Append("abc"));
    EXPECT_EQ(text.CString(), storage);
    EXPECT_FALSE(text.Append('d'));
}

// Every text that does not fit is reported, never cut: each length around the edge.
TEST(HandOffText, TextsThatDoNotFitAreReportedAndLeaveNothing) {
    const std::string url = "http://h/a b.zip";  // escaped: 18 characters
    const std::string escaped = "http://h/a%20b.zip";
    const std::string running = "-ieclick\r" + escaped + "\r";
    const std::string line = "\"C:\\K K.exe\" -ieclick " + escaped;
    for (std::size_t capacity = 1; capacity <= line.size() + 2; ++capacity) {
        SCOPED_TRACE(capacity);
        {
            GuardedBuffer buffer(capacity);
            const bool fits = escaped.size() < capacity;
            EXPECT_EQ(AppendEscapedUrl(buffer.text(), url), fits);
            EXPECT_EQ(buffer.text().View(), fits ? escaped : "");
            EXPECT_EQ(buffer.text().Overflowed(), !fits);
            EXPECT_EQ(buffer.HoldsNothing(), !fits);
            EXPECT_TRUE(buffer.GuardIntact());
        }
        {
            GuardedBuffer buffer(capacity);
            const bool fits = running.size() < capacity;
            EXPECT_EQ(RunningManagerText(buffer.text(), url), fits);
            EXPECT_EQ(buffer.text().View(), fits ? running : "");
            EXPECT_EQ(buffer.HoldsNothing(), !fits);
            EXPECT_TRUE(buffer.GuardIntact());
        }
        {
            GuardedBuffer buffer(capacity);
            const bool fits = line.size() < capacity;
            EXPECT_EQ(ManagerCommandLine(buffer.text(), "C:\\K K.exe", url), fits);
            EXPECT_EQ(buffer.text().View(), fits ? line : "");
            EXPECT_EQ(buffer.HoldsNothing(), !fits);
            EXPECT_TRUE(buffer.GuardIntact());
        }
    }
}

TEST(HandOffText, ComposingAgainReplacesAnEarlierText) {
    GuardedBuffer buffer(64);
    ASSERT_TRUE(RunningManagerText(buffer.text(), "http://h/first.zip"));
    ASSERT_TRUE(ManagerCommandLine(buffer.text(), "C:\\K.exe", "u"));
    EXPECT_EQ(buffer.text().View(), "C:\\K.exe -ieclick u");
    ASSERT_FALSE(RunningManagerText(buffer.text(), std::string(100, 'x')));
    EXPECT_TRUE(RunningManagerText(buffer.text(), "v"));  // an overflow does not outlive its text
    EXPECT_EQ(buffer.text().View(), "-ieclick\rv\r");
}

// The longest text is the longest command line Windows starts: 32,766 characters and the zero.
TEST(HandOffText, TheLongestHandOffTextFitsAndOneMoreDoesNot) {
    const std::string path = "C:\\K.exe";
    const std::size_t fixed = path.size() + std::string(" -ieclick ").size();
    const std::string longest = "http://h/" + std::string(kMaxHandOffTextLength - fixed - 9, 'a');
    EXPECT_EQ(CommandLine(path, longest).size(), kMaxHandOffTextLength);
    GuardedBuffer buffer(kMaxHandOffTextLength + 1);
    EXPECT_FALSE(ManagerCommandLine(buffer.text(), path, longest + "a"));
    EXPECT_TRUE(buffer.HoldsNothing());
    // Escaping counts: one blank more is three characters more.
    EXPECT_FALSE(ManagerCommandLine(buffer.text(), path, longest.substr(0, longest.size() - 2) + " "));
    EXPECT_TRUE(ManagerCommandLine(buffer.text(), path, longest.substr(0, longest.size() - 3) + " "));
    EXPECT_EQ(buffer.text().View().size(), kMaxHandOffTextLength);
    EXPECT_TRUE(buffer.GuardIntact());

    const std::string longestRunning(kMaxHandOffTextLength - std::string("-ieclick\r\r").size(), 'b');
    EXPECT_EQ(RunningText(longestRunning).size(), kMaxHandOffTextLength);
    EXPECT_FALSE(RunningManagerText(buffer.text(), longestRunning + "b"));
    EXPECT_TRUE(buffer.HoldsNothing());
}
