// The texts that pass a URL to the download manager, composed in fixed buffers of the caller's.
// The URL comes from a web page: it is percent-encoded where it could otherwise add an argument
// to the started command, leave its place, or add a line to the hand-off text. Ordinary URLs
// pass unchanged. A text that does not fit its buffer is never cut: it is reported as overflowed
// and holds nothing, so that no shortened URL can be handed on.
#pragma once

#include <cstddef>
#include <string_view>

namespace kestrand::handoff {

inline constexpr char kConsoleKey[] = "Software\\Brannwick\\Kestrand\\Console";
inline constexpr char kManagerPathValue[] = "KestrandPath";
inline constexpr char kHandOffTextValue[] = "Parameter";
inline constexpr char kManagerWindowClass[] = "TfrmKSMain";
inline constexpr unsigned kHandOffMessage = 1038;  // WM_USER + 14
inline constexpr unsigned kHandOffWParam = 246;

// The longest hand-off text in characters: the longest command line Windows starts
// (CreateProcess, under WinExec, takes at most 32,767 characters with the terminating zero).
// "Parameter" holds the same texts and has the same bound, so that a URL is handed off or
// refused alike whether the manager runs or not.
inline constexpr std::size_t kMaxHandOffTextLength = 32766;

// A text composed in a caller's buffer of fixed size, always zero-terminated. Each append fits
// in full or marks the text overflowed; an overflowed text stays empty (its buffer holds only
// the terminating zero) and ignores further appends until Clear.
class TextBuffer {
public:
    // capacity: the buffer's size in bytes, the terminating zero included; at least 1.
    TextBuffer(char* storage, std::size_t capacity) noexcept;
    template <std::size_t Capacity>
    explicit TextBuffer(char (&storage)[Capacity]) noexcept : TextBuffer(storage, Capacity) {}
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    void Clear() noexcept;
    // False when the text did not fit (now or at an earlier append).
    bool Append(std::string_view text) noexcept;
    bool Append(char c) noexcept;

    bool Overflowed() const noexcept { return overflowed_; }
    // The characters that the text can hold at most (the capacity less the terminating zero).
    std::size_t MaxLength() const noexcept { return capacity_ - 1; }
    std::string_view View() const noexcept { return {storage_, length_}; }
    const char* CString() const noexcept { return storage_; }

private:
    void MarkOverflowed() noexcept;

    char* storage_;
    std::size_t capacity_;
    std::size_t length_ = 0;
    bool overflowed_ = false;
};

// Appends the URL with blanks, double quotes and control characters (0x00-0x1F, 0x7F) as %XX.
// False (the text overflowed) when the escaped URL does not fit in full.
bool AppendEscapedUrl(TextBuffer& text, std::string_view url) noexcept;

// Replaces the text with the hand-off text for a running download manager: "-ieclick", CR, the
// URL, CR. False (the text overflowed and is empty) when it does not fit.
bool RunningManagerText(TextBuffer& text, std::string_view url) noexcept;

// A program path that can be started: not empty, and no double quote or control character
// (neither can occur in a Windows file name; either could rearrange the command line).
bool IsStartablePath(std::string_view path) noexcept;

// Replaces the text with the command line that starts the download manager: the path (quoted
// when it holds a blank or tab, so that no shorter path is tried), " -ieclick " and the URL.
// With an unstartable path the path part is left out; such a line is stored but never started.
// False (the text overflowed and is empty) when it does not fit.
bool ManagerCommandLine(TextBuffer& text, std::string_view path, std::string_view url) noexcept;

}  // namespace kestrand::handoff
