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

// A failing system call: the error code and the system's own text for it. Where the system's
// text has a place for a name ("%1 is not a valid Win32 application"), it gets `subject` (the file
// the call was about), or "the file" when none is given.
class SystemError : public Error {
public:
    explicit SystemError(std::uint32_t code);
    SystemError(std::uint32_t code, const std::string& context, const std::string& subject = {});
    std::uint32_t Code() const noexcept { return code_; }

    // The system's text for an error code (FormatMessage on Windows, strerror elsewhere), its
    // inserts filled with `subject`.
    static std::string SystemText(std::uint32_t code, const std::string& subject = {});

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
// The same for a call about one file: the system's text names it too.
[[noreturn]] void RaiseLastSystemError(const std::string& context, const std::string& subject);
// Raises a given system error code.
[[noreturn]] void RaiseSystemError(std::uint32_t code);

}  // namespace kestrand
