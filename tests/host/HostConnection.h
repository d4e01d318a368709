// A stand-in for the browser's side of native messaging: starts the real KestrandHost.exe with
// the arguments a browser passes, on real pipes, writes frames and reads its answers.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "OwnedHandles.h"

namespace kestrand::hosttest {

using Json = nlohmann::ordered_json;

// A frame of the body, its length in the four bytes before it (little-endian).
std::string Frame(std::string_view body);
// The body padded with trailing blanks (which JSON allows) to exactly `length` bytes, so that a
// test chooses the bytes of the frame's length.
std::string PaddedTo(std::string body, std::size_t length);

class HostConnection {
public:
    HostConnection(const std::string& hostPath, const std::vector<std::string>& arguments);
    ~HostConnection();
    HostConnection(const HostConnection&) = delete;
    HostConnection& operator=(const HostConnection&) = delete;

    // Writes bytes as they are; false when the host no longer reads.
    bool Send(std::string_view bytes);
    bool SendFrame(std::string_view body) { return Send(Frame(body)); }
    // The next answer's body; none when the host ended its output first.
    std::optional<std::string> ReadAnswerBody();
    // The next answer as JSON (null when there was none).
    Json ReadAnswer();
    // One request, one answer.
    Json Ask(std::string_view body);
    // Ends the host's input, as the browser does when it lets the host go.
    void CloseInput();
    // Waits for the host to end; its exit code, or none when it did not end in time.
    std::optional<DWORD> WaitForExit(DWORD milliseconds = 30000);
    // True when the host has ended.
    bool HasEnded();
    HANDLE Process() const { return process_.Process(); }

private:
    bool ReadFully(char* into, std::size_t size);

    FileHandle toHost_;    // our end of the host's standard input
    FileHandle fromHost_;  // our end of its standard output
    ProcessHandles process_;
};

// The build's host, as a Windows path.
std::string HostPath();
// The build's restool.exe, as a Windows path.
std::string RestoolPath();
// A plug-in fixture of this build (tests/plugin-resources), as a Windows path.
std::string FixturePath(const std::string& name);
// Runs restool with the arguments (each quoted); its exit code.
DWORD RunRestool(const std::vector<std::string>& arguments);

}  // namespace kestrand::hosttest
