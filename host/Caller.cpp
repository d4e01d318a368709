#include "Caller.h"

#include <string_view>

#include "BuildSettings.h"

namespace kestrand::host {
namespace {

// "--parent-window=" and the decimal handle of the browser's window (0 when it has none).
bool IsParentWindowArgument(std::string_view argument) {
    constexpr std::string_view kPrefix = "--parent-window=";
    if (!argument.starts_with(kPrefix) || argument.size() == kPrefix.size()) {
        return false;
    }
    for (const char c : argument.substr(kPrefix.size())) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

bool IsChromiumCaller(std::span<const std::string> arguments) {
    if (arguments.empty() || arguments.size() > 2 || arguments[0] != KESTRAND_CHROMIUM_EXTENSION_ORIGIN) {
        return false;
    }
    return arguments.size() == 1 || IsParentWindowArgument(arguments[1]);
}

bool IsFirefoxCaller(std::span<const std::string> arguments) {
    return arguments.size() == 2 && !arguments[0].empty() && arguments[1] == KESTRAND_FIREFOX_EXTENSION_ID;
}

}  // namespace

bool IsServedCaller(std::span<const std::string> arguments) {
    return IsChromiumCaller(arguments) || IsFirefoxCaller(arguments);
}

}  // namespace kestrand::host
