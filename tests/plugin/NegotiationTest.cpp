// The three exports, called by a browser stand-in that loads the DLL.
#include <gtest/gtest.h>

#include "BrowserHost.h"
#include "PluginTestSupport.h"

using kestrand::plugintest::PluginPath;
using kestrand::standin::BrowserHost;

namespace {

// Values a browser could have left in slots the plug-in must not write.
template <typename Slot>
Slot Sentinel(std::uintptr_t value) {
    return reinterpret_cast<Slot>(value);
}

}  // namespace

TEST(Negotiation, EntryPointsFillTheNineSlotsVersionNineAndNoEvent) {
    BrowserHost host(PluginPath());
    host.pluginFuncs.size = 0x77;  // the browser's own size is kept as it is
    host.pluginFuncs.event = Sentinel<NPP_HandleEventProcPtr>(0x1001);
    host.pluginFuncs.urlnotify = Sentinel<NPP_URLNotifyProcPtr>(0x1002);
    host.pluginFuncs.getvalue = Sentinel<NPP_GetValueProcPtr>(0x1003);
    host.pluginFuncs.setvalue = Sentinel<NPP_SetValueProcPtr>(0x1004);
    ASSERT_EQ(host.getEntryPoints(&host.pluginFuncs), NPERR_NO_ERROR);
    const NPPluginFuncs& table = host.pluginFuncs;
    EXPECT_EQ(table.size, 0x77);
    EXPECT_EQ(table.version, 9);
    EXPECT_EQ(table.event, nullptr);
    for (void* slot : {reinterpret_cast<void*>(table.newp), reinterpret_cast<void*>(table.destroy),
                       reinterpret_cast<void*>(table.setwindow), reinterpret_cast<void*>(table.newstream),
                       reinterpret_cast<void*>(table.destroystream), reinterpret_cast<void*>(table.asfile),
                       reinterpret_cast<void*>(table.writeready), reinterpret_cast<void*>(table.write),
                       reinterpret_cast<void*>(table.print)}) {
        EXPECT_NE(slot, nullptr);
    }
    EXPECT_EQ(table.urlnotify, Sentinel<NPP_URLNotifyProcPtr>(0x1002));
    EXPECT_EQ(table.getvalue, Sentinel<NPP_GetValueProcPtr>(0x1003));
    EXPECT_EQ(table.setvalue, Sentinel<NPP_SetValueProcPtr>(0x1004));
}

TEST(Negotiation, BrowserVersionDecidesTheAnswerAndTheTwoLaterSlots) {
    struct Case {
        std::uint16_t browserVersion;
        NPError answer;
        bool fillsLaterSlots;
    };
    const Case cases[] = {
        {0x0100, NPERR_INCOMPATIBLE_VERSION_ERROR, false},
        {0x0008, NPERR_NO_ERROR, false},
        {0x0009, NPERR_NO_ERROR, true},
        {0x000B, NPERR_NO_ERROR, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.browserVersion);
        BrowserHost host(PluginPath());
        host.pluginFuncs.urlnotify = Sentinel<NPP_URLNotifyProcPtr>(0x2001);
        host.pluginFuncs.javaClass = Sentinel<void*>(0x2002);
        host.browserFuncs.size = 3;  // the size of the browser's table is not tested
        EXPECT_EQ(host.Negotiate(c.browserVersion), c.answer);
        if (c.fillsLaterSlots) {
            EXPECT_NE(host.pluginFuncs.urlnotify, nullptr);
            EXPECT_NE(host.pluginFuncs.urlnotify, Sentinel<NPP_URLNotifyProcPtr>(0x2001));
            EXPECT_EQ(host.pluginFuncs.javaClass, nullptr);
        } else {
            EXPECT_EQ(host.pluginFuncs.urlnotify, Sentinel<NPP_URLNotifyProcPtr>(0x2001));
            EXPECT_EQ(host.pluginFuncs.javaClass, Sentinel<void*>(0x2002));
        }
        EXPECT_EQ(host.Shutdown(), NPERR_NO_ERROR);
    }
}

TEST(Negotiation, NullTablesAnswerThreeAndKeepNothing) {
    BrowserHost host(PluginPath());
    EXPECT_EQ(host.getEntryPoints(nullptr), NPERR_INVALID_FUNCTABLE_ERROR);
    EXPECT_EQ(host.initialize(nullptr), NPERR_INVALID_FUNCTABLE_ERROR);

    // A null table after a real one leaves the real one kept: NP_Initialize still fills it.
    ASSERT_EQ(host.getEntryPoints(&host.pluginFuncs), NPERR_NO_ERROR);
    EXPECT_EQ(host.getEntryPoints(nullptr), NPERR_INVALID_FUNCTABLE_ERROR);
    host.browserFuncs.version = 9;
    ASSERT_EQ(host.initialize(&host.browserFuncs), NPERR_NO_ERROR);
    EXPECT_NE(host.pluginFuncs.urlnotify, nullptr);
    EXPECT_EQ(host.shutdown(), NPERR_NO_ERROR);
}

TEST(Negotiation, AfterShutdownNoBrowserFunctionIsCalled) {
    BrowserHost host(PluginPath());
    ASSERT_EQ(host.Negotiate(), NPERR_NO_ERROR);
    ASSERT_EQ(host.Shutdown(), NPERR_NO_ERROR);
    // The browser table is gone: a new instance cannot get memory, and says so.
    NPP_t npp{};
    EXPECT_EQ(host.pluginFuncs.newp(nullptr, &npp, NP_FULL, 0, nullptr, nullptr, nullptr), NPERR_OUT_OF_MEMORY_ERROR);
    EXPECT_EQ(npp.pdata, nullptr);
    EXPECT_TRUE(host.calls.empty());
}
