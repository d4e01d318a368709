#include "UrlCheck.h"

#include "HandOffText.h"

namespace kestrand::handoff {
namespace {

// The longest URL that fits the running manager's text, "-ieclick" CR url CR; the command line
// also carries the manager's path, which only the hand-off itself knows.
constexpr std::size_t kMaxUrlLength = kMaxHandOffTextLength - 10;

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool HasAllowedScheme(std::string_view url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    char scheme[6] = {};
    if (colon >= sizeof scheme) {
        return false;
    }
    for (std::size_t i = 0; i < colon; ++i) {
        scheme[i] = LowerAscii(url[i]);
    }
    const std::string_view lowered(scheme, colon);
    return lowered == "http" || lowered == "https" || lowered == "ftp";
}

}  // namespace

UrlRefusal CheckHandOffUrl(std::string_view url) noexcept {
    if (!HasAllowedScheme(url)) {
        return UrlRefusal::Scheme;
    }
    for (const char ch : url) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            return UrlRefusal::ControlCharacter;
        }
        if (c == ' ' || c == '"') {
            return UrlRefusal::BlankOrQuote;
        }
        if (c > 0x7F) {
            return UrlRefusal::NotAscii;
        }
    }
    return url.size() > kMaxUrlLength ? UrlRefusal::TooLong : UrlRefusal::None;
}

}  // namespace kestrand::handoff
