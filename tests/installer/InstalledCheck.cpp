// What a user's programs see after the installer ran, printed one fact a line for the installer
// test's driver:
//   installed_check browser           a stand-in NPAPI browser of the Mozilla family: every
//                                     plug-in under Software\MozillaPlugins (HKLM, then HKCU),
//                                     its values, and the DLL named by Path loaded and negotiated
//   installed_check plugtuner PROGRAM PlugTuner's first start: the ticked rows it shows, or the
//                                     box it shows instead of its window
// The exit code is 0 when the program could look; the driver judges what it saw.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "BrowserHost.h"
#include "ControlIds.h"
#include "PlugTunerSession.h"

namespace {

// RAII for an open registry key.
struct KeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using Key = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

Key OpenKey(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return nullptr;
    return Key(key);
}

std::vector<std::string> SubkeyNames(HKEY key) {
    std::vector<std::string> names;
    char name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    return names;
}

std::string StringValue(HKEY key, const char* name) {
    char data[2048];
    DWORD size = sizeof data;
    DWORD type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return {};
    }
    return std::string(data, size > 0 && data[size - 1] == '\0' ? size - 1 : size);
}

// Loads the DLL as the browser does and counts the instance functions it filled in.
void LoadPlugin(const std::string& path) {
    try {
        kestrand::standin::BrowserHost host(path);
        const NPError negotiated = host.Negotiate();
        const auto& f = host.pluginFuncs;
        const void* functions[] = {
            reinterpret_cast<const void*>(f.newp),       reinterpret_cast<const void*>(f.destroy),
            reinterpret_cast<const void*>(f.setwindow),  reinterpret_cast<const void*>(f.newstream),
            reinterpret_cast<const void*>(f.writeready), reinterpret_cast<const void*>(f.write)};
        int filled = 0;
        for (const void* function : functions) filled += function != nullptr;
        std::printf("negotiated\t%d\n", negotiated);
        std::printf("instance functions\t%d\n", filled);
        std::printf("shutdown\t%d\n", host.Shutdown());
    } catch (const std::exception& error) {
        std::printf("load failed\t%s\n", error.what());
    }
}

int Browser() {
    const struct {
        HKEY root;
        const char* name;
    } roots[] = {{HKEY_LOCAL_MACHINE, "HKLM"}, {HKEY_CURRENT_USER, "HKCU"}};
    for (const auto& root : roots) {
        const Key plugins = OpenKey(root.root, "Software\\MozillaPlugins");
        if (!plugins) continue;
        for (const std::string& id : SubkeyNames(plugins.get())) {
            const Key plugin = OpenKey(plugins.get(), id);
            if (!plugin) continue;
            std::printf("plugin\t%s\t%s\n", root.name, id.c_str());
            for (const char* value : {"Path", "ProductName", "Vendor", "Description", "Version"}) {
                std::printf("%s\t%s\n", value, StringValue(plugin.get(), value).c_str());
            }
            LoadPlugin(StringValue(plugin.get(), "Path"));
        }
    }
    return 0;
}

int PlugTunerFirstStart(const std::string& program) {
    using namespace kestrand::editor;
    testing::Session tuner(program);
    // Its creation handler loads the whole catalogue before the window shows: slow under emulation.
    const bool shown = testing::Session::WaitFor([&] { return tuner.MainWindow() != nullptr || tuner.CurrentBox(); },
                                                 std::chrono::minutes(3));
    if (!shown) {
        std::printf("nothing shown\n");
        return 1;
    }
    if (const auto box = tuner.CurrentBox()) {
        std::printf("box\t%s\n", box->text.c_str());
        tuner.PressOk(*box);
        return 0;
    }
    std::printf("path\t%s\n", tuner.ControlText(ids::kPath).c_str());
    for (const testing::ListRow& row : tuner.TickedRows()) {
        std::printf("ticked\t%s\t%s\n", row.extension.c_str(), row.mimeType.c_str());
    }
    tuner.Click(ids::kAbort);
    std::printf("ended\t%d\n", tuner.WaitForExit(std::chrono::minutes(1)) ? 1 : 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 1 && arguments[0] == "browser") return Browser();
    if (arguments.size() == 2 && arguments[0] == "plugtuner") return PlugTunerFirstStart(arguments[1]);
    std::fprintf(stderr, "usage: installed_check browser | plugtuner PROGRAM\n");
    return 2;
}
