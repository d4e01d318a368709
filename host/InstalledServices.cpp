#include "InstalledServices.h"

#include <windows.h>

#include <exception>
#include <vector>

#include "Answers.h"
#include "HandOff.h"
#include "HandOffText.h"
#include "OwnedHandles.h"
#include "PluginFile.h"
#include "TextConvert.h"

namespace kestrand::host {
namespace {

constexpr char kPluginValue[] = "Plug-In";
constexpr char kPluginFileName[] = "NPKestrand.dll";

// The narrow texts of the engine and the registry are ANSI; the answers are UTF-8.
std::string AnsiToUtf8(std::string_view text) {
    const std::u16string wide = NarrowToWide(text);
    if (wide.empty()) {
        return {};
    }
    const auto* units = reinterpret_cast<const wchar_t*>(wide.data());
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, units, static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_UTF8, 0, units, static_cast<int>(wide.size()), utf8.data(), size, nullptr, nullptr);
    }
    return utf8;
}

// The text of "Plug-In" as PlugTuner reads it (a string value; none when missing, of another
// kind or empty). The key is only opened for reading: asking changes nothing.
std::string RememberedPluginPath() {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, handoff::kConsoleKey, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) {
        return {};
    }
    const RegistryKeyHandle key(opened);
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key.Get(), kPluginValue, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return {};
    }
    std::vector<char> text(size + 1, '\0');
    if (RegQueryValueExA(key.Get(), kPluginValue, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
        ERROR_SUCCESS) {
        return {};
    }
    return std::string(text.data());  // up to the first zero, also for a value stored without one
}

std::string PluginBesideHost() {
    std::vector<char> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return kPluginFileName;
        }
        if (length < path.size()) {
            std::string host(path.data(), length);
            return host.substr(0, host.find_last_of("\\/") + 1) + kPluginFileName;
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace

std::string InstalledPluginPath() {
    std::string remembered = RememberedPluginPath();
    return remembered.empty() ? PluginBesideHost() : remembered;
}

Json InstalledServices::Declared() {
    const std::string path = InstalledPluginPath();
    try {
        // Opened for this answer only: PlugTuner's "Set" may rewrite the file between two requests.
        const declaration::PluginFile plugin(path);
        if (plugin.Refused() != declaration::Refusal::None) {
            return PluginRefusedAnswer(AnsiToUtf8(path),
                                       "The plug-in file is not the Kestrand plug-in: " + AnsiToUtf8(plugin.Reason()));
        }
        std::vector<declaration::DeclaredPair> pairs = plugin.Pairs();
        for (auto& pair : pairs) {
            pair.extension = AnsiToUtf8(pair.extension);
            pair.mimeType = AnsiToUtf8(pair.mimeType);
        }
        return DeclaredAnswer(AnsiToUtf8(path), pairs);
    } catch (const std::exception& error) {
        return PluginRefusedAnswer(AnsiToUtf8(path), "The plug-in file cannot be read: " + AnsiToUtf8(error.what()));
    }
}

handoff::HandOffOutcome InstalledServices::HandOff(std::string_view url) { return handoff::HandOffUrl(url); }

}  // namespace kestrand::host
