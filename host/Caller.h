// Who started the host. A browser starts it with arguments that name the calling extension: the
// Chromium family its origin ("chrome-extension://<id>/", on Windows followed by
// "--parent-window=<n>"), Firefox the path of the host's manifest and then the extension's id.
#pragma once

#include <span>
#include <string>

namespace kestrand::host {

// True when the arguments (the program's name left out) come from an extension this build
// serves (KESTRAND_CHROMIUM_EXTENSION_ORIGIN, KESTRAND_FIREFOX_EXTENSION_ID).
bool IsServedCaller(std::span<const std::string> arguments);

}  // namespace kestrand::host
