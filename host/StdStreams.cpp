#include "StdStreams.h"

#include <algorithm>

namespace kestrand::host {
namespace {

// ReadFile and WriteFile count in DWORDs; no single call is asked for more than this.
constexpr std::size_t kLargestCall = 1 << 20;

}  // namespace

std::size_t HandleSource::Read(std::span<std::uint8_t> buffer) {
    if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE || buffer.empty()) {
        return 0;
    }
    DWORD read = 0;
    // A pipe whose writer has gone answers ERROR_BROKEN_PIPE: the end of the input, as is any
    // other failure to read.
    if (!ReadFile(handle_, buffer.data(), static_cast<DWORD>(std::min(buffer.size(), kLargestCall)), &read, nullptr)) {
        return 0;
    }
    return read;
}

bool HandleSink::Write(std::span<const std::uint8_t> bytes) {
    if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE) {
        return false;
    }
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!WriteFile(handle_, bytes.data(), static_cast<DWORD>(std::min(bytes.size(), kLargestCall)), &written,
                       nullptr) ||
            written == 0) {
            return false;
        }
        bytes = bytes.subspan(written);
    }
    return true;
}

}  // namespace kestrand::host
