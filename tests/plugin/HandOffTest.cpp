// The hand-off of a stream's URL to the download manager stand-in, through the real registry:
// to a running manager, by starting it, and with nothing to start; a failed write of
// "Parameter" or a failed post, and URLs too long to hand off whole.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BrowserHost.h"
#include "BuildSettings.h"
#include "HandOffText.h"
#include "ImportInterception.h"
#include "InstanceData.h"
#include "PluginTestSupport.h"

using namespace kestrand::plugintest;
using kestrand::handoff::kMaxHandOffTextLength;
using kestrand::plugin::InstanceData;
using kestrand::standin::BrowserHost;
using kestrand::standin::ImportInterception;
using kestrand::standin::PluginInstance;

namespace {

class HandOff : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(ManagerWindowExists()) << "another download manager window is open";
        ASSERT_EQ(host.Negotiate(), NPERR_NO_ERROR);
        instancePointer = std::make_unique<PluginInstance>(host, NP_FULL);
        ASSERT_EQ(instance().newResult, NPERR_NO_ERROR);
        host.calls.clear();
    }

    std::int32_t Result() { return static_cast<InstanceData*>(instance().npp()->pdata)->handOffResult; }

    // Streams the URL and checks the answers every stream gets, whatever the hand-off did.
    void Stream(const std::string& url) {
        const auto answers = instance().Stream(url);
        EXPECT_EQ(answers.newStream, NPERR_NO_ERROR);
        EXPECT_EQ(answers.writeReady, 0x0FFFFFFF);
        EXPECT_EQ(answers.write, -1);
        EXPECT_EQ(answers.destroyStream, NPERR_NO_ERROR);
    }

    // A refused hand-off to a running manager: answer 0, the support page, the stored text left
    // as it was, and no message to the manager.
    void ExpectRunningManagerNotTold(RunningManager& running, const ManagerCopy& manager, const std::string& stored) {
        EXPECT_EQ(Result(), 0);
        ExpectSupportPageOnce();
        EXPECT_EQ(HandOffTextBytes(), stored);
        ASSERT_TRUE(running.Stop());
        EXPECT_EQ(manager.Record(), (std::vector<std::string>{"running", "stopped"})) << "no message";
    }

    void ExpectSupportPageOnce() {
        ASSERT_EQ(host.calls.size(), 1u);
        EXPECT_EQ(host.calls[0].function, "geturl");
        EXPECT_EQ(host.calls[0].instance, instance().npp());
        EXPECT_EQ(host.calls[0].url, kestrand::SupportPageUrl);
        EXPECT_EQ(host.calls[0].target, "_self");
    }

    PluginInstance& instance() { return *instancePointer; }

    ConsoleKeyGuard registry;
    ScratchFolder scratch;
    BrowserHost host{PluginPath()};
    std::unique_ptr<PluginInstance> instancePointer;  // made once the host has negotiated
};

constexpr char kOrdinaryUrl[] = "http://downloads.example.com/files/archive-1.2.zip?mirror=3";

// What "Parameter" held from an earlier hand-off: what a manager told now would fetch.
const std::string EarlierText = "-ieclick\rhttp://earlier.example.com/other.zip\r";

// Stand-ins for two system functions, put into the plug-in's import table by the tests that
// need a failure Wine cannot give (see ImportInterception.h). They record each call and fail.
struct PostCall {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<PostCall> postCalls;
int setValueCalls = 0;

BOOL WINAPI FailingPostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    postCalls.push_back({window, message, wParam, lParam});
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);  // what Windows answers when the window's queue is full
    return FALSE;
}

LSTATUS WINAPI FailingRegSetValue(HKEY, LPCSTR, DWORD, DWORD, const BYTE*, DWORD) {
    ++setValueCalls;
    return ERROR_NO_SYSTEM_RESOURCES;
}

}  // namespace

TEST_F(HandOff, RunningManagerGetsTheTextAndOneMessage) {
    ManagerCopy manager(scratch.Path().string() + "\\Kestrand.exe");
    RunningManager running(manager);
    Stream(kOrdinaryUrl);
    EXPECT_EQ(Result(), 1);
    EXPECT_TRUE(host.calls.empty()) << "a successful hand-off calls no browser function";
    const std::string text = std::string("-ieclick\r") + kOrdinaryUrl + "\r";
    EXPECT_EQ(HandOffTextBytes(), Stored(text));
    ASSERT_TRUE(running.Stop());
    EXPECT_EQ(manager.Record(), OneMessageRecord(text));
}

TEST_F(HandOff, RunningManagerGetsNoInjectedLine) {
    ManagerCopy manager(scratch.Path().string() + "\\Kestrand.exe");
    RunningManager running(manager);
    Stream("http://h/a.zip\r\n-ieclick\rhttp://evil/");
    EXPECT_EQ(Result(), 1);
    EXPECT_EQ(HandOffTextBytes(), Stored("-ieclick\rhttp://h/a.zip%0D%0A-ieclick%0Dhttp://evil/\r"));
}

TEST_F(HandOff, StoppedManagerIsStartedWithTheUrl) {
    ManagerCopy manager(scratch.Path().string() + "\\Kestrand.exe");
    SetManagerPath(manager.path());
    Stream(kOrdinaryUrl);
    EXPECT_EQ(Result(), 1);
    EXPECT_TRUE(host.calls.empty());
    const std::string commandLine = manager.path() + " -ieclick " + kOrdinaryUrl;
    EXPECT_EQ(HandOffTextBytes(), Stored(commandLine));
    ASSERT_TRUE(manager.WaitUntilEnded());
    EXPECT_EQ(manager.Record(), StartRecord(commandLine, {manager.path(), "-ieclick", kOrdinaryUrl}));
}

TEST_F(HandOff, WithoutPathNothingStartsAndTheBrowserShowsTheSupportPage) {
    DeleteConsoleKey();  // neither key nor window: the write of "Parameter" creates the key
    Stream(kOrdinaryUrl);
    EXPECT_EQ(Result(), 0);
    ExpectSupportPageOnce();
    EXPECT_TRUE(ConsoleKeyExists());
    EXPECT_EQ(HandOffTextBytes(), Stored(std::string(" -ieclick ") + kOrdinaryUrl));
}

TEST_F(HandOff, StreamWithoutUrlIsAFailedHandOffThatTouchesNothing) {
    const auto before = HandOffTextBytes();
    std::uint16_t type = NP_NORMAL;
    NPStream withoutUrl{};
    for (NPStream* stream : {static_cast<NPStream*>(nullptr), &withoutUrl}) {
        host.calls.clear();
        EXPECT_EQ(host.pluginFuncs.newstream(instance().npp(), nullptr, stream, false, &type), NPERR_NO_ERROR);
        EXPECT_EQ(Result(), 0);
        ExpectSupportPageOnce();
    }
    EXPECT_EQ(HandOffTextBytes(), before);
}

TEST_F(HandOff, UnusablePathsCountAsFailure) {
    const std::string missingProgram = scratch.Path().string() + "\\NotThere.exe";
    const std::string tooLong = "C:\\" + std::string(1100, 'k') + ".exe";
    for (const std::string& path : {missingProgram, tooLong}) {
        SCOPED_TRACE(path.size());
        host.calls.clear();
        SetManagerPath(path);
        Stream(kOrdinaryUrl);
        EXPECT_EQ(Result(), 0);
        ExpectSupportPageOnce();
    }
    // The path over 1024 bytes is read as missing: the command line begins with the blank.
    EXPECT_EQ(HandOffTextBytes(), Stored(std::string(" -ieclick ") + kOrdinaryUrl));
}

TEST_F(HandOff, HostileUrlsStartOnlyTheManagerWithTheUrlAsOneArgument) {
    // A shorter path that an unquoted command line would try first.
    ManagerCopy decoy(scratch.Path().string() + "\\Kestrand.exe");
    struct Case {
        std::string url;
        std::string argument;
    };
    const Case cases[] = {
        {"http://h/a b.zip", "http://h/a%20b.zip"},
        {"http://h/a.zip\" \"C:\\windows\\system32\\calc.exe",
         "http://h/a.zip%22%20%22C:\\windows\\system32\\calc.exe"},
        {"http://h/a.zip\r\n-ieclick\thttp://evil/", "http://h/a.zip%0D%0A-ieclick%09http://evil/"},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        ManagerCopy manager(scratch.Path().string() + "\\Kestrand Manager " + std::to_string(++round) +
                            "\\Kestrand.exe");
        SetManagerPath(manager.path());
        Stream(c.url);
        EXPECT_EQ(Result(), 1);
        const std::string commandLine = "\"" + manager.path() + "\" -ieclick " + c.argument;
        EXPECT_EQ(HandOffTextBytes(), Stored(commandLine));
        ASSERT_TRUE(manager.WaitUntilEnded());
        EXPECT_EQ(manager.Record(), StartRecord(commandLine, {manager.path(), "-ieclick", c.argument}));
    }
    EXPECT_FALSE(decoy.HasRun());
}

// A message posted after a failed write of "Parameter" would make the manager fetch the URL of
// an earlier hand-off: nothing is posted, the answer is 0, and the browser goes to the support
// page. The write fails for real: the key refuses to be opened for writing.
TEST_F(HandOff, RunningManagerIsNotToldWhenParameterCannotBeWritten) {
    SetHandOffText(EarlierText);
    ManagerCopy manager(scratch.Path().string() + "\\Kestrand.exe");
    RunningManager running(manager);
    {
        ConsoleKeyWritesDenied locked;
        Stream(kOrdinaryUrl);
    }
    ExpectRunningManagerNotTold(running, manager, Stored(EarlierText));
}

// The key opens, but storing the value fails (through the seam: Wine does not fail it).
TEST_F(HandOff, RunningManagerIsNotToldWhenStoringParameterFails) {
    SetHandOffText(EarlierText);
    ManagerCopy manager(scratch.Path().string() + "\\Kestrand.exe");
    RunningManager running(manager);
    setValueCalls = 0;
    {
        ImportInterception failingWrite(host.module(), "advapi32.dll", "RegSetValueExA",
                                        reinterpret_cast<void*>(&FailingRegSetValue));
        Stream(kOrdinaryUrl);
    }
    EXPECT_EQ(setValueCalls, 1);
    ExpectRunningManagerNotTold(running, manager, Stored(EarlierText));
}

// A failed PostMessageA is a failed hand-off, never a success. (Through the seam:
// Wine posts to an existing window whatever its queue holds.)
TEST_F(HandOff, FailedPostIsAFailedHandOff) {
    ManagerCopy manager(scratch.Path().string() + "\\Kestrand.exe");
    RunningManager running(manager);
    const HWND managerWindow = FindWindowA("TfrmKSMain", nullptr);
    postCalls.clear();
    {
        ImportInterception failingPost(host.module(), "user32.dll", "PostMessageA",
                                       reinterpret_cast<void*>(&FailingPostMessage));
        Stream(kOrdinaryUrl);
    }
    ASSERT_EQ(postCalls.size(), 1u);
    EXPECT_EQ(postCalls[0].window, managerWindow);
    EXPECT_EQ(postCalls[0].message, 1038u);
    EXPECT_EQ(postCalls[0].wParam, 246u);
    EXPECT_EQ(postCalls[0].lParam, 0);
    EXPECT_EQ(Result(), 0);
    ExpectSupportPageOnce();
    // Written before the post, byte for byte as on the good path.
    EXPECT_EQ(HandOffTextBytes(), Stored(std::string("-ieclick\r") + kOrdinaryUrl + "\r"));
    ASSERT_TRUE(running.Stop());
    EXPECT_EQ(manager.Record(), (std::vector<std::string>{"running", "stopped"}));
}

// Without a running manager a failed write does not stop the start,
// since the command line carries the URL itself.
TEST_F(HandOff, StoppedManagerIsStartedAlsoWhenParameterCannotBeWritten) {
    SetHandOffText(EarlierText);
    ManagerCopy manager(scratch.Path().string() + "\\Kestrand.exe");
    SetManagerPath(manager.path());
    {
        ConsoleKeyWritesDenied locked;
        Stream(kOrdinaryUrl);
    }
    EXPECT_EQ(Result(), 1);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(HandOffTextBytes(), Stored(EarlierText));
    const std::string commandLine = manager.path() + " -ieclick " + kOrdinaryUrl;
    ASSERT_TRUE(manager.WaitUntilEnded());
    EXPECT_EQ(manager.Record(), StartRecord(commandLine, {manager.path(), "-ieclick", kOrdinaryUrl}));
}

// The longest text is handed on whole; a URL one character longer is not handed off at all
// (never cut): nothing written, posted or started, and the support page.
TEST_F(HandOff, RunningManagerGetsTheLongestUrlWholeAndNothingOfALongerOne) {
    ManagerCopy manager(scratch.Path().string() + "\\Kestrand.exe");
    RunningManager running(manager);
    const std::string longest = "http://h/" + std::string(kMaxHandOffTextLength - 10 - 9, 'a');
    Stream(longest);
    EXPECT_EQ(Result(), 1);
    const std::string text = "-ieclick\r" + longest + "\r";
    ASSERT_EQ(text.size(), kMaxHandOffTextLength);
    EXPECT_EQ(HandOffTextBytes(), Stored(text));

    Stream(longest + "a");
    EXPECT_EQ(Result(), 0);
    ExpectSupportPageOnce();
    EXPECT_EQ(HandOffTextBytes(), Stored(text)) << "nothing written";
    // Blanks count as the three characters they are escaped to.
    host.calls.clear();
    Stream(longest.substr(0, longest.size() - 2) + " ");
    EXPECT_EQ(Result(), 0);
    ExpectSupportPageOnce();
    ASSERT_TRUE(running.Stop());
    EXPECT_EQ(manager.Record(), OneMessageRecord(text)) << "one message, for the URL that fitted";
}

TEST_F(HandOff, StoppedManagerIsNotStartedWithACutUrl) {
    SetHandOffText(EarlierText);
    ManagerCopy manager(scratch.Path().string() + "\\Kestrand.exe");
    SetManagerPath(manager.path());
    const std::size_t room = kMaxHandOffTextLength - manager.path().size() - std::string(" -ieclick ").size();
    Stream("http://h/" + std::string(room + 1 - 9, 'a'));
    EXPECT_EQ(Result(), 0);
    ExpectSupportPageOnce();
    EXPECT_EQ(HandOffTextBytes(), Stored(EarlierText)) << "nothing written";
    Sleep(500);
    EXPECT_FALSE(manager.HasRun());
}
