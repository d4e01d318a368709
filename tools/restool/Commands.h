// The sub-commands of restool. To add one: write its Run function (its own file is fine),
// declare it here and add a row to the table in CommandTable.cpp.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>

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

// Helpers for commands.
// Raises UsageError unless exactly `count` arguments were given.
void RequireArguments(std::span<const std::string> arguments, std::size_t count);
// A list index given on the command line; raises UsageError unless it is decimal digits.
std::size_t IndexArgument(const std::string& text);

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
