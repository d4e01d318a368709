// The active ANSI code page (CP_ACP) as the narrow text: the Windows programs that keep the
// system's A-calls (PlugTuner, the host).
#include <windows.h>

#include <climits>

#include "TextConvert.h"

namespace kestrand {

std::u16string NarrowToWide(std::string_view text) {
    if (text.empty()) return {};
    if (text.size() > static_cast<std::size_t>(INT_MAX)) return {};
    int count = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::u16string result(static_cast<std::size_t>(count), u'\0');
    if (count > 0) {
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                            reinterpret_cast<wchar_t*>(result.data()), count);
    }
    return result;
}

std::string WideToNarrow(std::u16string_view text) {
    if (text.empty()) return {};
    if (text.size() > static_cast<std::size_t>(INT_MAX)) return {};
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    int count = WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(count), '\0');
    if (count > 0) {
        WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(text.size()), result.data(), count, nullptr, nullptr);
    }
    return result;
}

}  // namespace kestrand
