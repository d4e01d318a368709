#include "HostConnection.h"

#include <stdexcept>

#include "ByteReader.h"

namespace kestrand::hosttest {
namespace {

// The build gives Unix paths; under Wine the Unix root is drive Z:.
std::string WindowsPath(std::string unixPath) {
    for (char& c : unixPath) {
        if (c == '/') c = '\\';
    }
    return "Z:" + unixPath;
}

std::string Quoted(const std::string& argument) { return "\"" + argument + "\""; }

// Makes a pipe whose one end the child inherits; answers {ours, child's}.
std::pair<FileHandle, FileHandle> MakePipe(bool childReads) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, &inherit, 0)) {
        throw std::runtime_error("cannot make a pipe for the host");
    }
    FileHandle readEnd(read);
    FileHandle writeEnd(write);
    FileHandle& ours = childReads ? writeEnd : readEnd;
    SetHandleInformation(ours.Get(), HANDLE_FLAG_INHERIT, 0);
    return childReads ? std::pair{std::move(writeEnd), std::move(readEnd)}
                      : std::pair{std::move(readEnd), std::move(writeEnd)};
}

}  // namespace

std::string Frame(std::string_view body) {
    const auto size = static_cast<std::uint32_t>(body.size());
    std::string frame;
    for (int i = 0; i < 4; ++i) frame += static_cast<char>((size >> (8 * i)) & 0xFF);
    return frame.append(body);
}

std::string PaddedTo(std::string body, std::size_t length) {
    if (body.size() > length) {
        throw std::logic_error("the body is longer than the length it is padded to");
    }
    body.append(length - body.size(), ' ');
    return body;
}

HostConnection::HostConnection(const std::string& hostPath, const std::vector<std::string>& arguments) {
    auto [toHost, hostInput] = MakePipe(true);
    auto [fromHost, hostOutput] = MakePipe(false);
    toHost_ = std::move(toHost);
    fromHost_ = std::move(fromHost);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = hostInput.Get();
    startup.hStdOutput = hostOutput.Get();
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::string commandLine = Quoted(hostPath);
    for (const std::string& argument : arguments) {
        commandLine += " " + Quoted(argument);
    }
    PROCESS_INFORMATION started{};
    if (!CreateProcessA(hostPath.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &started)) {
        throw std::runtime_error("cannot start " + hostPath + ": error " + std::to_string(GetLastError()));
    }
    process_ = ProcessHandles(started);
    // The child's ends close here: the host's end of input is then ours alone to give.
}

HostConnection::~HostConnection() {
    CloseInput();
    if (process_.Valid() && !WaitForExit(10000)) {
        TerminateProcess(process_.Process(), 1);
    }
}

bool HostConnection::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!toHost_.Valid() ||
            !WriteFile(toHost_.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

bool HostConnection::ReadFully(char* into, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        DWORD read = 0;
        if (!ReadFile(fromHost_.Get(), into + got, static_cast<DWORD>(size - got), &read, nullptr) || read == 0) {
            return false;
        }
        got += read;
    }
    return true;
}

std::optional<std::string> HostConnection::ReadAnswerBody() {
    std::uint8_t length[4];
    if (!ReadFully(reinterpret_cast<char*>(length), sizeof length)) {
        return std::nullopt;
    }
    ByteReader reader(length, "answer length");
    const std::uint32_t size = reader.U32();
    if (size > 1024 * 1024) {
        throw std::runtime_error("the host announced an answer of " + std::to_string(size) + " bytes");
    }
    std::string body(size, '\0');
    if (!ReadFully(body.data(), body.size())) {
        throw std::runtime_error("the host's answer ended early");
    }
    return body;
}

Json HostConnection::ReadAnswer() {
    const std::optional<std::string> body = ReadAnswerBody();
    return body ? Json::parse(*body) : Json();
}

Json HostConnection::Ask(std::string_view body) {
    if (!SendFrame(body)) {
        return Json();
    }
    return ReadAnswer();
}

void HostConnection::CloseInput() { toHost_.Close(); }

std::optional<DWORD> HostConnection::WaitForExit(DWORD milliseconds) {
    if (WaitForSingleObject(process_.Process(), milliseconds) != WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD code = 0;
    GetExitCodeProcess(process_.Process(), &code);
    return code;
}

bool HostConnection::HasEnded() { return WaitForSingleObject(process_.Process(), 0) == WAIT_OBJECT_0; }

std::string HostPath() { return WindowsPath(KESTRAND_TEST_HOST); }
std::string RestoolPath() { return WindowsPath(KESTRAND_TEST_RESTOOL); }
std::string FixturePath(const std::string& name) { return WindowsPath(KESTRAND_TEST_FIXTURES) + "\\" + name; }

DWORD RunRestool(const std::vector<std::string>& arguments) {
    std::string commandLine = Quoted(RestoolPath());
    for (const std::string& argument : arguments) {
        commandLine += " " + Quoted(argument);
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessA(RestoolPath().c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &started)) {
        throw std::runtime_error("cannot start restool: error " + std::to_string(GetLastError()));
    }
    const ProcessHandles restool(started);
    if (WaitForSingleObject(restool.Process(), 60000) != WAIT_OBJECT_0) {
        TerminateProcess(restool.Process(), 1);
        throw std::runtime_error("restool did not end");
    }
    DWORD code = 1;
    GetExitCodeProcess(restool.Process(), &code);
    return code;
}

}  // namespace kestrand::hosttest
