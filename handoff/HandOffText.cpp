#include "HandOffText.h"

#include <cstring>

namespace kestrand::handoff {
namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool NeedsEscape(unsigned char c) { return c == ' ' || c == '"' || IsControl(c); }

// The characters of text from first to before last. (Not string_view::substr: its range check
// would bring the C++ runtime's exceptions into the DLL.)
std::string_view Part(std::string_view text, std::size_t first, std::size_t last) {
    return std::string_view(text.data() + first, last - first);
}

}  // namespace

TextBuffer::TextBuffer(char* storage, std::size_t capacity) noexcept : storage_(storage), capacity_(capacity) {
    storage_[0] = '\0';
}

void TextBuffer::Clear() noexcept {
    length_ = 0;
    overflowed_ = false;
    storage_[0] = '\0';
}

void TextBuffer::MarkOverflowed() noexcept {
    // Nothing of a text that did not fit stays readable: a part of a URL is never handed on.
    overflowed_ = true;
    length_ = 0;
    storage_[0] = '\0';
}

bool TextBuffer::Append(std::string_view text) noexcept {
    if (overflowed_) {
        return false;
    }
    if (text.size() > MaxLength() - length_) {
        MarkOverflowed();
        return false;
    }
    if (!text.empty()) {
        std::memcpy(storage_ + length_, text.data(), text.size());
    }
    length_ += text.size();
    storage_[length_] = '\0';
    return true;
}

bool TextBuffer::Append(char c) noexcept { return Append(std::string_view(&c, 1)); }

bool AppendEscapedUrl(TextBuffer& text, std::string_view url) noexcept {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::size_t plain = 0;  // start of the run of characters that pass unchanged
    for (std::size_t i = 0; i < url.size(); ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        if (NeedsEscape(c)) {
            const char escape[3] = {'%', kHex[c >> 4], kHex[c & 0x0F]};
            if (!text.Append(Part(url, plain, i)) || !text.Append(std::string_view(escape, 3))) {
                return false;
            }
            plain = i + 1;
        }
    }
    return text.Append(Part(url, plain, url.size()));
}

bool RunningManagerText(TextBuffer& text, std::string_view url) noexcept {
    text.Clear();
    return text.Append("-ieclick\r") && AppendEscapedUrl(text, url) && text.Append('\r');
}

bool IsStartablePath(std::string_view path) noexcept {
    if (path.empty()) {
        return false;
    }
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || IsControl(c)) {
            return false;
        }
    }
    return true;
}

bool ManagerCommandLine(TextBuffer& text, std::string_view path, std::string_view url) noexcept {
    text.Clear();
    if (IsStartablePath(path)) {
        if (path.find_first_of(" \t") != std::string_view::npos) {
            if (!text.Append('"') || !text.Append(path) || !text.Append('"')) {
                return false;
            }
        } else if (!text.Append(path)) {
            return false;
        }
    }
    return text.Append(" -ieclick ") && AppendEscapedUrl(text, url);
}

}  // namespace kestrand::handoff
