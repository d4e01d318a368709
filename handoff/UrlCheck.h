// Whether a URL can be handed to the download manager as it is. The plug-in escapes what a page
// could smuggle into the hand-off texts; a caller that can say no (the native host, which answers
// its browser) refuses such a URL instead and hands nothing over.
#pragma once

#include <string_view>

namespace kestrand::handoff {

enum class UrlRefusal {
    None,
    Scheme,            // not http, https or ftp (the scheme's case does not matter)
    ControlCharacter,  // 0x00-0x1F or 0x7F (CR, LF and tab included): would add a line or an argument
    BlankOrQuote,      // a blank or a double quote: would add an argument to the command line
    NotAscii,          // the manager's texts are ANSI: a browser sends its URLs percent-encoded
    TooLong,           // longer than the shortest hand-off text can carry
};

UrlRefusal CheckHandOffUrl(std::string_view url) noexcept;

}  // namespace kestrand::handoff
