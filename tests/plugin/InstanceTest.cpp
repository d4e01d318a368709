// The instance functions' answers, the record's life, window take-over and give-back, printing.
#include <gtest/gtest.h>

#include <memory>

#include <cstring>

#include "BrowserHost.h"
#include "InstanceData.h"
#include "PluginTestSupport.h"

using kestrand::plugin::InstanceData;
using kestrand::plugin::kInstanceProperty;
using kestrand::plugintest::PluginPath;
using kestrand::standin::BrowserHost;
using kestrand::standin::PluginArea;
using kestrand::standin::PluginInstance;

namespace {

class Instances : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(host.Negotiate(), NPERR_NO_ERROR); }

    static InstanceData& RecordOf(PluginInstance& instance) {
        return *static_cast<InstanceData*>(instance.npp()->pdata);
    }
    static WNDPROC ProcedureOf(HWND window) {
        return reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC));
    }
    static std::size_t Count(const PluginArea& area, UINT message) {
        std::size_t count = 0;
        for (const auto& m : area.messages) {
            count += m.message == message ? 1 : 0;
        }
        return count;
    }

    BrowserHost host{PluginPath()};
};

}  // namespace

TEST_F(Instances, NewAllocatesTheRecordFromTheBrowserAndDestroyHandsItBack) {
    auto instance = std::make_unique<PluginInstance>(host, NP_EMBED);
    ASSERT_EQ(instance->newResult, NPERR_NO_ERROR);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].function, "memalloc");
    EXPECT_EQ(host.calls[0].size, sizeof(InstanceData));
    EXPECT_EQ(instance->npp()->pdata, host.calls[0].address);
    const InstanceData& record = RecordOf(*instance);
    EXPECT_EQ(record.npWindow, nullptr);
    EXPECT_EQ(record.mode, NP_EMBED);
    EXPECT_EQ(record.hwnd, nullptr);
    EXPECT_EQ(record.previousWndProc, nullptr);
    EXPECT_EQ(record.handOffResult, 0);

    void* address = instance->npp()->pdata;
    EXPECT_EQ(instance->Destroy(), NPERR_NO_ERROR);
    ASSERT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[1].function, "memfree");
    EXPECT_EQ(host.calls[1].address, address);
    EXPECT_EQ(instance->npp()->pdata, nullptr);
}

TEST_F(Instances, FailedAllocationAnswersFiveWithoutRecord) {
    host.failAllocations = true;
    PluginInstance instance(host, NP_FULL);
    EXPECT_EQ(instance.newResult, NPERR_OUT_OF_MEMORY_ERROR);
    EXPECT_EQ(instance.npp()->pdata, nullptr);
}

TEST_F(Instances, NullInstancesAnswerTwoAndNullRecordsAreLeftAlone) {
    const NPPluginFuncs& p = host.pluginFuncs;
    NPStream stream{};
    stream.url = "http://example.com/a.zip";
    std::uint16_t type = NP_NORMAL;
    EXPECT_EQ(p.newp(nullptr, nullptr, NP_FULL, 0, nullptr, nullptr, nullptr), NPERR_INVALID_INSTANCE_ERROR);
    EXPECT_EQ(p.destroy(nullptr, nullptr), NPERR_INVALID_INSTANCE_ERROR);
    EXPECT_EQ(p.setwindow(nullptr, nullptr), NPERR_INVALID_INSTANCE_ERROR);
    EXPECT_EQ(p.newstream(nullptr, nullptr, &stream, false, &type), NPERR_INVALID_INSTANCE_ERROR);
    EXPECT_EQ(p.destroystream(nullptr, &stream, NPRES_DONE), NPERR_INVALID_INSTANCE_ERROR);

    PluginArea area;
    NPP_t withoutRecord{};
    NPWindow window{};
    window.window = area.handle();
    EXPECT_EQ(p.setwindow(&withoutRecord, &window), NPERR_NO_ERROR);
    EXPECT_EQ(ProcedureOf(area.handle()), area.ownProcedure());
    EXPECT_EQ(p.newstream(&withoutRecord, nullptr, &stream, false, &type), NPERR_NO_ERROR);
    EXPECT_EQ(p.destroy(&withoutRecord, nullptr), NPERR_NO_ERROR);
    EXPECT_EQ(p.destroystream(&withoutRecord, &stream, NPRES_DONE), NPERR_NO_ERROR);
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(Instances, WriteReadyAndWriteAnswerTheSameWhateverTheyGet) {
    PluginInstance instance(host, NP_FULL);
    NPStream stream{};
    char data[16] = {};
    const NPPluginFuncs& p = host.pluginFuncs;
    for (NPP npp : {instance.npp(), static_cast<NPP>(nullptr)}) {
        for (NPStream* s : {&stream, static_cast<NPStream*>(nullptr)}) {
            EXPECT_EQ(p.writeready(npp, s), 0x0FFFFFFF);
            EXPECT_EQ(p.write(npp, s, 0, sizeof data, data), -1);
            EXPECT_EQ(p.write(npp, s, 1 << 20, 0, nullptr), -1);
        }
    }
}

TEST_F(Instances, SetWindowTakesTheWindowOverOnceAndRepaintsOnTheSameHandle) {
    PluginArea area;
    PluginInstance instance(host, NP_EMBED);
    ASSERT_EQ(instance.SetWindow(area.handle()), NPERR_NO_ERROR);
    const InstanceData& record = RecordOf(instance);
    const WNDPROC installed = ProcedureOf(area.handle());
    EXPECT_NE(installed, area.ownProcedure());
    EXPECT_EQ(record.hwnd, area.handle());
    EXPECT_EQ(record.previousWndProc, area.ownProcedure());
    EXPECT_EQ(GetPropA(area.handle(), kInstanceProperty), &record);
    // Painted at once: the erase of the background goes on to the old procedure.
    EXPECT_GT(Count(area, WM_ERASEBKGND), 0u);

    area.messages.clear();
    ASSERT_EQ(instance.SetWindow(area.handle()), NPERR_NO_ERROR);
    EXPECT_EQ(ProcedureOf(area.handle()), installed);
    EXPECT_EQ(record.previousWndProc, area.ownProcedure()) << "installed a second time";
    EXPECT_GT(Count(area, WM_ERASEBKGND), 0u) << "repainted";
}

TEST_F(Instances, NewHandleGivesTheOldWindowItsProcedureBack) {
    PluginArea first;
    PluginArea second;
    PluginInstance instance(host, NP_EMBED);
    ASSERT_EQ(instance.SetWindow(first.handle()), NPERR_NO_ERROR);
    ASSERT_EQ(instance.SetWindow(second.handle()), NPERR_NO_ERROR);
    const InstanceData& record = RecordOf(instance);
    EXPECT_EQ(ProcedureOf(first.handle()), first.ownProcedure());
    EXPECT_EQ(GetPropA(first.handle(), kInstanceProperty), nullptr);
    EXPECT_NE(ProcedureOf(second.handle()), second.ownProcedure());
    EXPECT_EQ(record.hwnd, second.handle());
    EXPECT_EQ(record.previousWndProc, second.ownProcedure());
    EXPECT_EQ(GetPropA(second.handle(), kInstanceProperty), &record);
}

TEST_F(Instances, AbsentWindowAndDestroyGiveTheWindowBack) {
    PluginArea area;
    {
        PluginInstance instance(host, NP_EMBED);
        ASSERT_EQ(instance.SetWindow(area.handle()), NPERR_NO_ERROR);
        ASSERT_EQ(instance.SetNoWindow(), NPERR_NO_ERROR);
        const InstanceData& record = RecordOf(instance);
        EXPECT_EQ(record.npWindow, nullptr);
        EXPECT_EQ(record.hwnd, nullptr);
        EXPECT_EQ(record.previousWndProc, nullptr);
        EXPECT_EQ(ProcedureOf(area.handle()), area.ownProcedure());
        EXPECT_EQ(GetPropA(area.handle(), kInstanceProperty), nullptr);

        // A description without a handle counts as no window either, before any was taken over.
        NPWindow empty{};
        EXPECT_EQ(host.pluginFuncs.setwindow(instance.npp(), &empty), NPERR_NO_ERROR);
        EXPECT_EQ(RecordOf(instance).npWindow, &empty);
        EXPECT_EQ(ProcedureOf(area.handle()), area.ownProcedure());
    }
    PluginInstance instance(host, NP_FULL);
    ASSERT_EQ(instance.SetWindow(area.handle()), NPERR_NO_ERROR);
    ASSERT_NE(ProcedureOf(area.handle()), area.ownProcedure());
    EXPECT_EQ(instance.Destroy(), NPERR_NO_ERROR);
    EXPECT_EQ(ProcedureOf(area.handle()), area.ownProcedure());
    EXPECT_EQ(GetPropA(area.handle(), kInstanceProperty), nullptr);
    // The window keeps working with its own procedure.
    EXPECT_EQ(SendMessageA(area.handle(), WM_USER + 1, 0, 0), PluginArea::kOwnAnswer);
}

TEST_F(Instances, PrintLeavesFullPagesToTheBrowserAndEmbeddedRequestsAlone) {
    PluginInstance instance(host, NP_FULL);
    NPPrint full{};
    full.mode = NP_FULL;
    full.print.fullPrint.pluginPrinted = true;
    full.print.fullPrint.printOne = true;
    host.pluginFuncs.print(instance.npp(), &full);
    EXPECT_FALSE(full.print.fullPrint.pluginPrinted);
    EXPECT_TRUE(full.print.fullPrint.printOne);

    NPPrint embedded{};
    embedded.mode = NP_EMBED;
    std::memset(&embedded.print, 0xA5, sizeof embedded.print);
    NPPrint before = embedded;
    host.pluginFuncs.print(instance.npp(), &embedded);
    EXPECT_EQ(std::memcmp(&embedded, &before, sizeof before), 0);

    // Without an instance nothing is touched, and a null request is no fault.
    full.print.fullPrint.pluginPrinted = true;
    host.pluginFuncs.print(nullptr, &full);
    EXPECT_TRUE(full.print.fullPrint.pluginPrinted);
    host.pluginFuncs.print(instance.npp(), nullptr);
}

TEST_F(Instances, WindowThatCannotBeTakenOverIsLeftAlone) {
    PluginInstance instance(host, NP_EMBED);
    NPWindow bogus{};
    bogus.window = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x7FF0));  // no such window
    EXPECT_EQ(host.pluginFuncs.setwindow(instance.npp(), &bogus), NPERR_NO_ERROR);
    EXPECT_EQ(RecordOf(instance).hwnd, nullptr);
    EXPECT_EQ(RecordOf(instance).previousWndProc, nullptr);
    EXPECT_EQ(instance.Destroy(), NPERR_NO_ERROR);
}
