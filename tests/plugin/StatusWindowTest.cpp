// What the taken-over window shows, read back from the screen and compared with the same
// drawing made by the test, and what happens to every other message.
#include <gtest/gtest.h>

#include <memory>

#include <string>

#include "BrowserHost.h"
#include "BuildSettings.h"
#include "ImportInterception.h"
#include "InstanceData.h"
#include "OwnedHandles.h"
#include "PluginTestSupport.h"

using namespace kestrand::plugintest;
using kestrand::plugin::InstanceData;
using kestrand::standin::BrowserHost;
using kestrand::standin::CaptureClient;
using kestrand::standin::ImportInterception;
using kestrand::standin::Pixels;
using kestrand::standin::PluginArea;
using kestrand::standin::PluginInstance;

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;

const std::string TakenFirst = "Download has been catched by Kestrand...";
const std::string TakenSecond = "Click 'Previous' to go back and keep browsing.    ";
const std::string FailedFirst = "Kestrand could not take over the download!  ";
const std::string FailedSecond = std::string("Visit ") + kestrand::HelpPageUrl + " for help.  ";

// The status drawing as the test expects it: white, the two lines at 42,5 and 42,30 with the
// device context's defaults, and the plug-in's group icon 1 at 5,8 in the system's icon size.
Pixels ExpectedDrawing(int width, int height, HMODULE plugin, const std::string& first, const std::string& second) {
    return kestrand::standin::DrawToPixels(width, height, [&](HDC dc) {
        RECT all{0, 0, width, height};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        TextOutA(dc, 42, 5, first.data(), static_cast<int>(first.size()));
        TextOutA(dc, 42, 30, second.data(), static_cast<int>(second.size()));
        const kestrand::IconHandle icon(
            static_cast<HICON>(LoadImageA(plugin, MAKEINTRESOURCEA(1), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE)));
        if (icon.Valid()) {
            DrawIcon(dc, 5, 8, icon.Get());
        }
    });
}

// How many pixels of the rectangle differ between the two images.
int Differences(const Pixels& a, const Pixels& b, RECT r) {
    int count = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            count += a.at(x, y) != b.at(x, y) ? 1 : 0;
        }
    }
    return count;
}

bool AllWhite(const Pixels& p, RECT r) {
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            if (p.at(x, y) != kWhite) {
                return false;
            }
        }
    }
    return true;
}

// A post that fails, for the plug-in's import table (Wine does not fail one; see ImportInterception.h).
BOOL WINAPI FailingPostMessage(HWND, UINT, WPARAM, LPARAM) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return FALSE;
}

class StatusWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(ManagerWindowExists());
        ASSERT_EQ(host.Negotiate(), NPERR_NO_ERROR);
        instancePointer = std::make_unique<PluginInstance>(host, NP_EMBED);
        ASSERT_EQ(instance().newResult, NPERR_NO_ERROR);
        ASSERT_EQ(instance().SetWindow(area.handle()), NPERR_NO_ERROR);
    }

    // Compares the window with the expected drawing, region by region, so that a failure says what is wrong.
    void ExpectShows(const std::string& first, const std::string& second) {
        const Pixels shown = CaptureClient(area.handle());
        const Pixels expected = ExpectedDrawing(shown.width, shown.height, host.module(), first, second);
        const int iconSize = GetSystemMetrics(SM_CXICON);
        EXPECT_EQ(Differences(shown, expected, {5, 8, 5 + iconSize, 8 + iconSize}), 0) << "the icon at 5,8";
        EXPECT_FALSE(AllWhite(shown, {5, 8, 5 + iconSize, 8 + iconSize})) << "no icon drawn";
        EXPECT_EQ(Differences(shown, expected, {42, 0, shown.width, 30}), 0) << "the first line";
        EXPECT_EQ(Differences(shown, expected, {42, 30, shown.width, shown.height}), 0) << "the second line";
        EXPECT_FALSE(AllWhite(shown, {42, 5, shown.width, 30}));
        EXPECT_FALSE(AllWhite(shown, {42, 30, shown.width, shown.height}));
        EXPECT_EQ(Differences(shown, expected, {0, 0, shown.width, shown.height}), 0) << "anywhere";
        EXPECT_TRUE(AllWhite(shown, {shown.width - 8, 0, shown.width, shown.height})) << "the white fill";
    }

    void HandOffWith(bool managerRunning) {
        if (managerRunning) {
            ManagerCopy manager(scratch.Path().string() + "\\Kestrand.exe");
            RunningManager running(manager);
            instance().Stream("http://example.com/a.zip");
        } else {
            DeleteManagerPath();
            instance().Stream("http://example.com/a.zip");
        }
        UpdateWindow(area.handle());  // the browser's message loop would paint now
    }

    // A hand-off to a running manager that fails at the write of "Parameter" (failedPost false,
    // for real: the key is locked) or at the post (failedPost true, through the seam).
    void FailedHandOffToRunningManager(bool failedPost) {
        ManagerCopy manager(scratch.Path().string() + "\\Kestrand.exe");
        RunningManager running(manager);
        if (failedPost) {
            ImportInterception failing(host.module(), "user32.dll", "PostMessageA",
                                       reinterpret_cast<void*>(&FailingPostMessage));
            instance().Stream("http://example.com/a.zip");
        } else {
            ConsoleKeyWritesDenied locked;
            instance().Stream("http://example.com/a.zip");
        }
        UpdateWindow(area.handle());
    }

    PluginInstance& instance() { return *instancePointer; }

    ConsoleKeyGuard registry;
    ScratchFolder scratch;
    BrowserHost host{PluginPath()};
    PluginArea area{560, 56};
    std::unique_ptr<PluginInstance> instancePointer;  // made once the host has negotiated
};

}  // namespace

TEST_F(StatusWindow, BeforeAnyStreamTheFailureLinesShow) { ExpectShows(FailedFirst, FailedSecond); }

TEST_F(StatusWindow, EachHandOffRepaintsWithItsResult) {
    HandOffWith(true);
    ASSERT_EQ(static_cast<InstanceData*>(instance().npp()->pdata)->handOffResult, 1);
    ExpectShows(TakenFirst, TakenSecond);
    HandOffWith(false);
    ASSERT_EQ(static_cast<InstanceData*>(instance().npp()->pdata)->handOffResult, 0);
    ExpectShows(FailedFirst, FailedSecond);
}

// The window must not say "taken" when the write of "Parameter" or the post failed.
TEST_F(StatusWindow, AFailedHandOffToARunningManagerShowsTheFailureLines) {
    for (const bool failedPost : {false, true}) {
        SCOPED_TRACE(failedPost ? "failed post" : "failed write");
        HandOffWith(true);
        ASSERT_EQ(static_cast<InstanceData*>(instance().npp()->pdata)->handOffResult, 1);
        ExpectShows(TakenFirst, TakenSecond);
        FailedHandOffToRunningManager(failedPost);
        ASSERT_EQ(static_cast<InstanceData*>(instance().npp()->pdata)->handOffResult, 0);
        ExpectShows(FailedFirst, FailedSecond);
    }
}

TEST_F(StatusWindow, OtherMessagesReachThePreviousProcedureOnceAndAnswerZero) {
    struct Case {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    const Case cases[] = {
        {WM_USER + 7, 0x1234, 0x5678},
        {WM_APP + 1, static_cast<WPARAM>(-1), static_cast<LPARAM>(-2)},
        {WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(3, 4)},
        {WM_KEYDOWN, VK_ESCAPE, 0x00010001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        area.messages.clear();
        EXPECT_EQ(SendMessageA(area.handle(), c.message, c.wParam, c.lParam), 0);
        ASSERT_EQ(area.messages.size(), 1u);
        EXPECT_EQ(area.messages[0].message, c.message);
        EXPECT_EQ(area.messages[0].wParam, c.wParam);
        EXPECT_EQ(area.messages[0].lParam, c.lParam);
    }
}

TEST_F(StatusWindow, PaintWithoutUpdateRegionDrawsNothing) {
    // Paint something else over the status, then validate: a paint message must not redraw it.
    {
        const kestrand::WindowDeviceContext dc(area.handle());
        RECT all{};
        GetClientRect(area.handle(), &all);
        FillRect(dc.Get(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    ValidateRect(area.handle(), nullptr);
    area.messages.clear();
    EXPECT_EQ(SendMessageA(area.handle(), WM_PAINT, 0, 0), 0);
    EXPECT_TRUE(area.messages.empty()) << "no erase, nothing forwarded";
    const Pixels shown = CaptureClient(area.handle());
    for (std::uint32_t pixel : shown.rgb) {
        ASSERT_EQ(pixel, 0u);
    }
}
