// The texts of the hand-off: ordinary URLs and paths pass exactly; a URL from a hostile page
// can neither add an argument, leave its place nor add a line.
#include <gtest/gtest.h>

#include "HandOffText.h"

using namespace kestrand::plugin;

TEST(HandOffText, OrdinaryUrlsPassUnchanged) {
  for (const char* url : {"http://example.com/a.zip", "ftp://host/dir/file%20name.tar?x=1&y=2#f",
                          "http://h/%22quoted%22/\xC3\xA4.zip", "http://h/back\\slash", ""}) {
    EXPECT_EQ(EscapeUrlForHandOff(url), url);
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
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeUrlForHandOff(c.url), c.escaped);
  }
}

TEST(HandOffText, RunningManagerTextHasTheUrlBetweenTwoCarriageReturns) {
  EXPECT_EQ(RunningManagerText("http://h/a.zip"), "-ieclick\rhttp://h/a.zip\r");
  EXPECT_EQ(RunningManagerText("http://h/a\r\nb"), "-ieclick\rhttp://h/a%0D%0Ab\r");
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
    EXPECT_EQ(ManagerCommandLine(c.path, c.url), c.line) << c.path;
  }
}

TEST(HandOffText, StartablePaths) {
  EXPECT_TRUE(IsStartablePath("C:\\Program Files\\K.exe"));
  EXPECT_FALSE(IsStartablePath(""));
  EXPECT_FALSE(IsStartablePath("C:\\K.exe\" --other"));
  EXPECT_FALSE(IsStartablePath("C:\\K.exe\r\n"));
}
