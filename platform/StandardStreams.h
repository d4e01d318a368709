// The standard output and error streams of a program whose narrow text is UTF-8 (restool).
#pragma once

#include <memory>
#include <streambuf>

namespace kestrand {

// For its lifetime, std::cout and std::cerr write UTF-8 text as a user of the program expects it:
// on Windows a console gets it through WriteConsoleW, so that every text shows whatever the
// console's code page, and a file or a pipe gets the bytes as they are (LF line ends, no text
// mode), the same bytes as elsewhere. Elsewhere the streams stay as they are.
class Utf8StandardStreams {
public:
    Utf8StandardStreams();
    // Writes what is left and puts the streams' own buffers back.
    ~Utf8StandardStreams();
    Utf8StandardStreams(const Utf8StandardStreams&) = delete;
    Utf8StandardStreams& operator=(const Utf8StandardStreams&) = delete;

private:
#ifdef _WIN32
    std::unique_ptr<std::streambuf> output_;
    std::unique_ptr<std::streambuf> error_;
    std::streambuf* previousOutput_ = nullptr;
    std::streambuf* previousError_ = nullptr;
#endif
};

}  // namespace kestrand
