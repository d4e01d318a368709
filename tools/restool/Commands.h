// The sub-commands of restool. To add one: write its Run function (its own file is fine),
// declare it here and add a row to the table in CommandTable.cpp.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "Errors.h"

namespace kestrand {
class TResourceModule;
}

namespace kestrand::restool {

// Raised for a command line that does not fit the command; main prints the usage with it.
struct UsageError {
    std::string message;
};

struct Command {
    std::string_view name;
    std::string_view arguments;  // as shown in the help, e.g. "FILE"
    std::string_view summary;
    // Runs with the arguments after the command's name; returns the exit code. Errors are
    // raised as exceptions (kestrand::Error for the engine's, UsageError for the command line).
    int (*run)(std::span<const std::string> arguments, std::ostream& out);
};

std::span<const Command> Commands();
// Options, output forms and examples of a command for `restool help COMMAND`; empty when it has none.
std::string_view CommandDetails(std::string_view name);

// Helpers for commands.
// Raises UsageError unless exactly `count` arguments were given.
void RequireArguments(std::span<const std::string> arguments, std::size_t count);
// A list index given on the command line; raises UsageError unless it is decimal digits.
std::size_t IndexArgument(const std::string& text);

// Sets the module's FileName after checking what a path names: an empty path is a usage error, and
// anything but a regular file (a folder, a pipe, a device) is refused before it is opened, so that
// nothing blocks on it and the reason says what it is.
void OpenModule(TResourceModule& module, const std::string& path);
// Refuses a path that names something other than a regular file, as OpenModule does; a path that
// names nothing passes (the open then says so).
void RequireRegularFile(const std::string& path);

// Runs `work`; an error it raises leaves with "FILE: " in front of its reason unless the reason
// names the file already, so every refusal says which file it is about.
template <class Work>
auto ForFile(const std::string& file, Work work) {
    try {
        return work();
    } catch (const UsageError&) {
        throw;
    } catch (const Error& error) {
        if (error.Message().find(file) != std::string::npos) throw;
        throw Error(file + ": " + error.Message());
    }
}

int RunList(std::span<const std::string> arguments, std::ostream& out);
int RunResave(std::span<const std::string> arguments, std::ostream& out);
int RunVersion(std::span<const std::string> arguments, std::ostream& out);
int RunSetVersion(std::span<const std::string> arguments, std::ostream& out);
int RunExport(std::span<const std::string> arguments, std::ostream& out);
int RunSnippet(std::span<const std::string> arguments, std::ostream& out);
int RunImport(std::span<const std::string> arguments, std::ostream& out);
int RunDeclare(std::span<const std::string> arguments, std::ostream& out);
int RunPut(std::span<const std::string> arguments, std::ostream& out);
int RunDelete(std::span<const std::string> arguments, std::ostream& out);
int RunExtract(std::span<const std::string> arguments, std::ostream& out);
int RunIcon(std::span<const std::string> arguments, std::ostream& out);
int RunManifest(std::span<const std::string> arguments, std::ostream& out);
int RunEdit(std::span<const std::string> arguments, std::ostream& out);

}  // namespace kestrand::restool
