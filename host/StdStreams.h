// The host's standard input and output as byte streams, read and written through their handles:
// nothing of the C runtime's text mode (which would turn CR LF into LF and take a 0x1A byte of
// a length for the end of the input) comes between the browser's bytes and the host.
#pragma once

#include <windows.h>

#include "Frames.h"

namespace kestrand::host {

class HandleSource : public ByteSource {
public:
    explicit HandleSource(HANDLE handle) noexcept : handle_(handle) {}
    std::size_t Read(std::span<std::uint8_t> buffer) override;

private:
    HANDLE handle_;  // the process's, not ours to close
};

class HandleSink : public ByteSink {
public:
    explicit HandleSink(HANDLE handle) noexcept : handle_(handle) {}
    bool Write(std::span<const std::uint8_t> bytes) override;

private:
    HANDLE handle_;
};

}  // namespace kestrand::host
