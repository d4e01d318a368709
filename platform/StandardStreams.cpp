#include "StandardStreams.h"

#ifdef _WIN32

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string_view>

#include "TextConvert.h"

namespace kestrand {

namespace {

// The length of the longest start of `text` that ends on a whole UTF-8 sequence: a console gets
// a character only once all its bytes are there. Bytes that cannot start one are whole (they
// show as U+FFFD).
std::size_t WholeUtf8Length(std::string_view text) {
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, text.size()); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? text.size() - back : text.size();
    }
    return text.size();
}

// One standard handle: a console's or a file's (a pipe's).
class StandardHandleBuffer : public std::streambuf {
public:
    explicit StandardHandleBuffer(DWORD which) : handle_(GetStdHandle(which)) {
        DWORD mode = 0;
        console_ = handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE && GetConsoleMode(handle_, &mode);
        setp(buffer_, buffer_ + sizeof buffer_);
    }
    ~StandardHandleBuffer() override { WritePending(true); }
    StandardHandleBuffer(const StandardHandleBuffer&) = delete;
    StandardHandleBuffer& operator=(const StandardHandleBuffer&) = delete;

protected:
    int_type overflow(int_type c) override {
        if (!WritePending(false)) return traits_type::eof();
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }
    int sync() override { return WritePending(false) ? 0 : -1; }

private:
    // Writes the buffer out; a console's last, incomplete character waits unless `all`.
    bool WritePending(bool all) {
        const std::string_view pending(pbase(), static_cast<std::size_t>(pptr() - pbase()));
        const std::size_t ready = console_ && !all ? WholeUtf8Length(pending) : pending.size();
        const bool written = console_ ? WriteConsoleText(pending.substr(0, ready)) : WriteBytes(pending.substr(0, ready));
        const std::size_t left = pending.size() - ready;
        std::memmove(buffer_, pending.data() + ready, left);
        setp(buffer_, buffer_ + sizeof buffer_);
        pbump(static_cast<int>(left));
        return written;
    }

    bool WriteBytes(std::string_view bytes) const {
        while (!bytes.empty()) {
            DWORD done = 0;
            if (!WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) || done == 0)
                return false;
            bytes.remove_prefix(done);
        }
        return true;
    }

    bool WriteConsoleText(std::string_view text) const {
        std::wstring wide = SystemText(text);
        std::wstring_view rest = wide;
        while (!rest.empty()) {
            DWORD done = 0;
            DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 8192));
            if (chunk < rest.size() && IS_HIGH_SURROGATE(rest[chunk - 1])) --chunk;  // a pair stays whole
            if (!WriteConsoleW(handle_, rest.data(), chunk, &done, nullptr) || done == 0) return false;
            rest.remove_prefix(done);
        }
        return true;
    }

    HANDLE handle_;  // the process's own: never closed here
    bool console_ = false;
    char buffer_[4096];
};

}  // namespace

Utf8StandardStreams::Utf8StandardStreams()
    : output_(std::make_unique<StandardHandleBuffer>(STD_OUTPUT_HANDLE)),
      error_(std::make_unique<StandardHandleBuffer>(STD_ERROR_HANDLE)),
      previousOutput_(std::cout.rdbuf(output_.get())),
      previousError_(std::cerr.rdbuf(error_.get())) {}

Utf8StandardStreams::~Utf8StandardStreams() {
    std::cout.flush();
    std::cerr.flush();
    std::cout.rdbuf(previousOutput_);
    std::cerr.rdbuf(previousError_);
}

}  // namespace kestrand

#else

namespace kestrand {

Utf8StandardStreams::Utf8StandardStreams() = default;
Utf8StandardStreams::~Utf8StandardStreams() = default;

}  // namespace kestrand

#endif
