// The native host as a browser meets it: the real KestrandHost.exe on real pipes, the real
// registry, the plug-in fixtures, restool.exe of the same build and the download manager
// stand-in. Frame lengths are chosen to hold the bytes that a text-mode stream would mangle:
// 0x0A, 0x0D, 0x1A and 0x00.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BuildSettings.h"
#include "HostConnection.h"
#include "PluginTestSupport.h"

using namespace kestrand::hosttest;
using namespace kestrand::plugintest;

namespace {

const std::vector<std::string> kChromium = {KESTRAND_CHROMIUM_EXTENSION_ORIGIN, "--parent-window=0"};

constexpr char kOrdinaryUrl[] = "http://downloads.example.com/files/archive-1.2.zip?mirror=3";
const std::string EarlierText = "-ieclick\rhttp://earlier.example.com/other.zip\r";

Json Pair(const char* extension, const char* mimeType) {
    return Json{{"extension", extension}, {"mimeType", mimeType}};
}

// The fixture's seven pairs, in its own order.
const Json FixturePairs =
    Json::array({Pair("zip", "application/zip"), Pair("tar", "application/x-gtar"), Pair("tar", "application/x-tar"),
                 Pair("exe", "application/octet-stream"), Pair("doc", "application/msword"),
                 Pair("zip", "application/x-zip-compressed"), Pair("exe", "application/x-msdownload")});

std::string HandOffRequest(const std::string& url, int id) {
    return Json{{"request", "handOff"},
                {"id", id},
                {"url", url},
                {"mimeType", "application/zip"},
                {"fileName", "archive-1.2.zip"},
                {"referrer", "http://downloads.example.com/"}}
        .dump();
}

class Host : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(ManagerWindowExists()) << "another download manager window is open"; }

    std::unique_ptr<HostConnection> Connect(const std::vector<std::string>& arguments = kChromium,
                                            const std::string& host = HostPath()) {
        return std::make_unique<HostConnection>(host, arguments);
    }

    std::string CopyOf(const std::string& fixture, const std::string& name) {
        const std::string path = scratch.Path().string() + "\\" + name;
        EXPECT_TRUE(CopyFileA(FixturePath(fixture).c_str(), path.c_str(), FALSE)) << fixture;
        return path;
    }

    // A refusal that ends the host: one answer with the error, then the end of its output.
    static void ExpectOneAnswerThenTheEnd(HostConnection& host, const char* error) {
        Json answer = host.ReadAnswer();
        EXPECT_EQ(answer["ok"], false);
        EXPECT_EQ(answer["error"], error);
        EXPECT_FALSE(host.ReadAnswerBody()) << "one answer, then the end";
        EXPECT_EQ(host.WaitForExit(), 1u);
    }

    ConsoleKeyGuard registry;
    ScratchFolder scratch{"host"};
};

TEST_F(Host, DeclaredFollowsRestoolDeclareWithinOneConnection) {
    const std::string plugin = CopyOf("PluginResources.dll", "NPKestrand.dll");
    SetRememberedPlugin(plugin);
    const auto host = Connect();
    // 3338 bytes: the length's bytes are 0A 0D 00 00.
    const Json before = host->Ask(PaddedTo(R"({"request": "declared", "id": 1})", 0x0D0A));
    EXPECT_EQ(before, (Json{{"id", 1}, {"ok", true}, {"plugin", plugin}, {"pairs", FixturePairs}}));

    // The host holds nothing of the file between requests: restool rewrites it meanwhile.
    ASSERT_EQ(RunRestool({"declare", plugin, "--remove", "zip", "--add", "7z=application/x-7z-compressed"}), 0u);
    // 6669 bytes: 0D 1A 00 00.
    const Json after = host->Ask(PaddedTo(R"({"request": "declared", "id": "again"})", 0x1A0D));
    const Json written = Json::array({Pair("7z", "application/x-7z-compressed"), Pair("doc", "application/msword"),
                                      Pair("exe", "application/octet-stream"), Pair("exe", "application/x-msdownload"),
                                      Pair("tar", "application/x-gtar"), Pair("tar", "application/x-tar")});
    EXPECT_EQ(after, (Json{{"id", "again"}, {"ok", true}, {"plugin", plugin}, {"pairs", written}}));
    host->CloseInput();
    EXPECT_EQ(host->WaitForExit(), 0u);
}

TEST_F(Host, WithoutARememberedPluginTheOneBesideTheHostIsRead) {
    const std::string hostCopy = scratch.Path().string() + "\\KestrandHost.exe";
    ASSERT_TRUE(CopyFileA(HostPath().c_str(), hostCopy.c_str(), FALSE));
    const std::string plugin = CopyOf("PluginResources.dll", "NPKestrand.dll");
    DeleteRememberedPlugin();
    const auto host = Connect(kChromium, hostCopy);
    // 26 bytes: the first byte of the frame is 1A, which text mode reads as the end of the input.
    EXPECT_EQ(host->Ask(PaddedTo(R"({"request":"declared"})", 0x1A)),
              (Json{{"ok", true}, {"plugin", plugin}, {"pairs", FixturePairs}}));
    SetRememberedPlugin("");  // an empty value names no plug-in either
    EXPECT_EQ(host->Ask(R"({"request":"declared"})")["plugin"], plugin);
}

TEST_F(Host, ARefusedPluginIsAnErrorWithTheCheckReasonNeverAnEmptyList) {
    const std::string notAModule = scratch.Path().string() + "\\text.dll";
    std::ofstream(notAModule) << "not a module";
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {CopyOf("PluginFewerResources.dll", "fewer.dll"), "It holds 25 resources; the plug-in holds 26."},
        {CopyOf("PluginForeignCompany.dll", "foreign.dll"), "Its CompanyName is \"www.example.org\"."},
        {CopyOf("PluginSwappedKeys.dll", "swapped.dll"), "not \"FileExtents\""},
        {scratch.Path().string() + "\\missing.dll", "There is no file of this name."},
        {notAModule, "cannot be read"},
    };
    const auto host = Connect();
    int id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        SetRememberedPlugin(c.path);
        Json answer = host->Ask(Json{{"request", "declared"}, {"id", ++id}}.dump());
        EXPECT_EQ(answer["id"], id);
        EXPECT_EQ(answer["ok"], false);
        EXPECT_EQ(answer["error"], "plugin-refused");
        EXPECT_EQ(answer["plugin"], c.path);
        EXPECT_NE(answer["message"].get<std::string>().find(c.reason), std::string::npos) << answer["message"];
        EXPECT_FALSE(answer.contains("pairs"));
    }
}

TEST_F(Host, HandOffReachesTheRunningManagerAsThePluginsDoes) {
    ManagerCopy manager(scratch.Path().string() + "\\Kestrand.exe");
    RunningManager running(manager);
    const auto host = Connect();
    // 2586 bytes: 1A 0A 00 00.
    Json answer = host->Ask(PaddedTo(HandOffRequest(kOrdinaryUrl, 7), 0x0A1A));
    EXPECT_EQ(answer, (Json{{"id", 7},
                            {"ok", true},
                            {"taken", true},
                            {"outcome", "message"},
                            {"url", kOrdinaryUrl},
                            {"mimeType", "application/zip"},
                            {"fileName", "archive-1.2.zip"},
                            {"referrer", "http://downloads.example.com/"}}));
    const std::string text = std::string("-ieclick\r") + kOrdinaryUrl + "\r";
    EXPECT_EQ(HandOffTextBytes(), Stored(text));
    ASSERT_TRUE(running.Stop());
    EXPECT_EQ(manager.Record(), OneMessageRecord(text));
}

TEST_F(Host, HandOffStartsTheStoppedManagerWithTheUrl) {
    ManagerCopy manager(scratch.Path().string() + "\\Kestrand.exe");
    SetManagerPath(manager.path());
    const auto host =
        Connect({"C:\\Program Files\\Kestrand\\com.brannwick.kestrand.firefox.json", KESTRAND_FIREFOX_EXTENSION_ID});
    Json answer = host->Ask(HandOffRequest(kOrdinaryUrl, 8));
    EXPECT_EQ(answer["ok"], true);
    EXPECT_EQ(answer["taken"], true);
    EXPECT_EQ(answer["outcome"], "started");
    const std::string commandLine = manager.path() + " -ieclick " + kOrdinaryUrl;
    EXPECT_EQ(HandOffTextBytes(), Stored(commandLine));
    ASSERT_TRUE(manager.WaitUntilEnded());
    EXPECT_EQ(manager.Record(), StartRecord(commandLine, {manager.path(), "-ieclick", kOrdinaryUrl}));
}

TEST_F(Host, WithoutAManagerToStartTheDownloadIsNotTakenAndTheAnswerSaysWhy) {
    DeleteManagerPath();
    const auto host = Connect();
    Json answer = host->Ask(HandOffRequest(kOrdinaryUrl, 9));
    EXPECT_EQ(answer["id"], 9);
    EXPECT_EQ(answer["ok"], false);
    EXPECT_EQ(answer["taken"], false);
    EXPECT_EQ(answer["error"], "manager-unreachable");
    EXPECT_EQ(answer["outcome"], "no-manager-path");
    EXPECT_FALSE(answer["message"].get<std::string>().empty());
    // As the plug-in does: the command line is stored even when there is nothing to start.
    EXPECT_EQ(HandOffTextBytes(), Stored(std::string(" -ieclick ") + kOrdinaryUrl));

    SetManagerPath(scratch.Path().string() + "\\NotThere.exe");
    EXPECT_EQ(host->Ask(HandOffRequest(kOrdinaryUrl, 10))["outcome"], "start-failed");
}

struct BadRequest {
    const char* what;
    std::string body;
    const char* error;
    Json id;              // what the answer repeats; null: no id
    const char* outcome;  // url-refused only
};

std::vector<BadRequest> BadRequests() {
    const std::string longUrl = "http://h/" + std::string(32 * 1024, 'a');
    return {
        {"no bytes", "", "bad-json", nullptr, nullptr},
        {"cut JSON", R"({"request": "handOff", "url": )", "bad-json", nullptr, nullptr},
        {"trailing text", R"({"request": "declared"} x)", "bad-json", nullptr, nullptr},
        {"ill-formed UTF-8 in a string", "{\"request\": \"handOff\", \"id\": 1, \"url\": \"http://h/\xC3(.zip\"}",
         "bad-json", nullptr, nullptr},
        {"an overlong UTF-8 form", "{\"request\": \"handOff\", \"url\": \"http://h/\xC0\xAF.zip\"}", "bad-json",
         nullptr, nullptr},
        {"a lone surrogate", "{\"request\": \"handOff\", \"url\": \"http://h/\xED\xA0\x80.zip\"}", "bad-json", nullptr,
         nullptr},
        {"Latin-1 outside strings", "{\"request\": \"declared\"}\xA0", "bad-json", nullptr, nullptr},
        {"an array", R"(["handOff", "http://h/a.zip"])", "bad-json", nullptr, nullptr},
        {"a string", R"("declared")", "bad-json", nullptr, nullptr},
        {"nested too deeply", std::string(100, '[') + std::string(100, ']'), "bad-json", nullptr, nullptr},
        {"no request", R"({"id": 2, "url": "http://h/a.zip"})", "bad-request", 2, nullptr},
        {"request not a string", R"({"id": 3, "request": ["handOff"]})", "bad-request", 3, nullptr},
        {"id an object", R"({"id": {"n": 4}, "request": "declared"})", "bad-request", nullptr, nullptr},
        {"no url", R"({"id": "five", "request": "handOff"})", "bad-request", "five", nullptr},
        {"url not a string", R"({"id": 6, "request": "handOff", "url": 6})", "bad-request", 6, nullptr},
        {"fileName not a string", R"({"id": 7, "request": "handOff", "url": "http://h/a.zip", "fileName": false})",
         "bad-request", 7, nullptr},
        {"unknown request", R"({"id": 8, "request": "download", "url": "http://h/a.zip"})", "unknown-request", 8,
         nullptr},
        {"request in other case", R"({"id": 9, "request": "HandOff", "url": "http://h/a.zip"})", "unknown-request", 9,
         nullptr},
        {"file URL", HandOffRequest("file:///C:/Windows/win.ini", 10), "url-refused", 10, "scheme"},
        {"script URL", HandOffRequest("javascript:alert(1)", 11), "url-refused", 11, "scheme"},
        {"CR LF", HandOffRequest("http://h/a.zip\r\n-ieclick\rhttp://evil/", 12), "url-refused", 12,
         "control-character"},
        {"tab", HandOffRequest("http://h/a\t-evil.zip", 13), "url-refused", 13, "control-character"},
        {"zero", HandOffRequest(std::string("http://h/a\0.zip", 15), 14), "url-refused", 14, "control-character"},
        {"blank", HandOffRequest("http://h/a.zip -evil", 15), "url-refused", 15, "blank-or-quote"},
        {"quote", HandOffRequest("http://h/a.zip\" \"C:\\evil.exe", 16), "url-refused", 16, "blank-or-quote"},
        {"not percent-encoded", HandOffRequest("http://h/\xC3\xA4.zip", 17), "url-refused", 17, "not-ascii"},
        {"too long", HandOffRequest(longUrl, 18), "url-refused", 18, "too-long"},
    };
}

// Each bad request gets its error answer, in order, on one connection that goes on serving; none
// writes "Parameter" or starts the manager.
TEST_F(Host, EveryBadRequestIsAnsweredAndChangesNothing) {
    ManagerCopy manager(scratch.Path().string() + "\\Kestrand.exe");
    SetManagerPath(manager.path());
    SetHandOffText(EarlierText);
    const auto host = Connect();
    for (const BadRequest& bad : BadRequests()) {
        SCOPED_TRACE(bad.what);
        Json answer = host->Ask(bad.body);
        ASSERT_TRUE(answer.is_object());
        EXPECT_EQ(answer["ok"], false);
        EXPECT_EQ(answer["error"], bad.error);
        EXPECT_EQ(answer.value("id", Json()), bad.id);
        EXPECT_FALSE(answer["message"].get<std::string>().empty());
        if (bad.outcome != nullptr) {
            EXPECT_EQ(answer["taken"], false);
            EXPECT_EQ(answer["outcome"], bad.outcome);
        }
    }
    EXPECT_EQ(host->Ask(R"({"request": "declared", "id": "still serving"})")["id"], "still serving");
    host->CloseInput();
    EXPECT_EQ(host->WaitForExit(), 0u);
    EXPECT_EQ(HandOffTextBytes(), Stored(EarlierText)) << "nothing written";
    Sleep(300);
    EXPECT_FALSE(manager.HasRun()) << "nothing started";
}

TEST_F(Host, UnsafeUrlsReachNoRunningManager) {
    SetHandOffText(EarlierText);
    ManagerCopy manager(scratch.Path().string() + "\\Kestrand.exe");
    RunningManager running(manager);
    const auto host = Connect();
    for (const BadRequest& bad : BadRequests()) {
        if (bad.outcome != nullptr) {
            EXPECT_EQ(host->Ask(bad.body)["error"], "url-refused") << bad.what;
        }
    }
    EXPECT_EQ(HandOffTextBytes(), Stored(EarlierText));
    ASSERT_TRUE(running.Stop());
    EXPECT_EQ(manager.Record(), (std::vector<std::string>{"running", "stopped"})) << "no message";
}

// A frame that cannot be read whole is answered with bad-frame, and the host ends: it cannot
// find the next frame. Nothing after it is served.
TEST_F(Host, ABadFrameIsAnsweredAndEndsTheHost) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::string following = Frame(HandOffRequest(kOrdinaryUrl, 1));
    const Case cases[] = {
        {"one byte over 1 MiB", std::string("\x01\x00\x10\x00", 4) + std::string(64, ' ') + following},
        {"a length of 4 GiB", std::string("\xFF\xFF\xFF\xFF", 4) + following},
        {"a body past the end of the input", std::string("\x00\x0D\x0A\x00", 4) + following},
        {"a length past the end of the input", std::string("\x1A\x0A", 2)},
    };
    SetHandOffText(EarlierText);
    ManagerCopy manager(scratch.Path().string() + "\\Kestrand.exe");
    SetManagerPath(manager.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto host = Connect();
        host->Send(c.bytes);
        host->CloseInput();
        ExpectOneAnswerThenTheEnd(*host, "bad-frame");
    }
    EXPECT_EQ(HandOffTextBytes(), Stored(EarlierText));
    EXPECT_FALSE(manager.HasRun());

    // A request of exactly 1 MiB is still one.
    const auto host = Connect();
    EXPECT_EQ(host->Ask(PaddedTo(R"({"request": "declared", "id": 1})", 1024 * 1024))["id"], 1);
}

// Only the extension this build serves gets an answer; any other caller gets caller-refused to its
// first request, and the host ends without reading the plug-in or handing anything over.
TEST_F(Host, OnlyTheServedExtensionsAreServed) {
    struct Case {
        std::vector<std::string> arguments;
        bool served;
    };
    const std::string origin = KESTRAND_CHROMIUM_EXTENSION_ORIGIN;
    const std::string firefoxId = KESTRAND_FIREFOX_EXTENSION_ID;
    const Case cases[] = {
        {{origin, "--parent-window=132456"}, true},
        {{origin}, true},
        {{"C:\\Kestrand\\com.brannwick.kestrand.firefox.json", firefoxId}, true},
        {{}, false},
        {{"chrome-extension://abcdefghijklmnopabcdefghijklmnop/", "--parent-window=0"}, false},
        {{origin.substr(0, origin.size() - 1), "--parent-window=0"}, false},
        {{origin, "--parent-window=0", "--extra"}, false},
        {{origin, "--parent-window=x"}, false},
        {{"C:\\Kestrand\\com.brannwick.kestrand.firefox.json", "other@example.org"}, false},
        {{firefoxId}, false},
    };
    SetHandOffText(EarlierText);
    ManagerCopy manager(scratch.Path().string() + "\\Kestrand.exe");
    SetManagerPath(manager.path());
    SetRememberedPlugin(CopyOf("PluginResources.dll", "NPKestrand.dll"));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const auto host = Connect(c.arguments);
        if (c.served) {
            EXPECT_EQ(host->Ask(R"({"request": "declared", "id": 1})")["ok"], true);
            continue;
        }
        host->SendFrame(HandOffRequest(kOrdinaryUrl, 1));
        host->SendFrame(HandOffRequest(kOrdinaryUrl, 2));
        ExpectOneAnswerThenTheEnd(*host, "caller-refused");
    }
    EXPECT_EQ(HandOffTextBytes(), Stored(EarlierText));
    EXPECT_FALSE(manager.HasRun());
}

}  // namespace
