// The programs' errors: one base carrying the message text shown to the user.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace kestrand {

// Base of every error the programs raise; carries the text shown to the user.
class Error : public std::exception {
public:
    explicit Error(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const noexcept { return message_; }

private:
    std::string message_;
};

// A failing system call: the error code and the system's own text for it.
class SystemError : public Error {
public:
    explicit SystemError(std::uint32_t code);
    SystemError(std::uint32_t code, const std::string& context);
    std::uint32_t Code() const noexcept { return code_; }

    // The system's text for an error code (FormatMessage on Windows, strerror elsewhere).
    static std::string SystemText(std::uint32_t code);

private:
    std::uint32_t code_;
};

// Bytes that do not hold what their format promises (a length running past the end and so on).
class FormatError : public Error {
public:
    using Error::Error;
};

// Raises the calling thread's last system error (GetLastError on Windows, errno elsewhere).
[[noreturn]] void RaiseLastSystemError();
// The same, led by what was being done ("Cannot open " + path), so the user learns which file.
[[noreturn]] void RaiseLastSystemError(const std::string& context);
// Raises a given system error code.
[[noreturn]] void RaiseSystemError(std::uint32_t code);

}  // namespace kestrand
