// The sub-commands of restool. To add one: write its Run function (its own file is fine),
// declare it here and add a row to the table in CommandTable.cpp.
#pragma once

#include <iostream>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Errors.h"
#include "FileLock.h"
#include "MappingGuard.h"
#include "ResourceModule.h"
#include "WholeFile.h"

namespace kestrand::restool {

// Raised for a command line that does not fit the command; main prints the usage with it.
struct UsageError {
    std::string message;
};

// What the whole command line says about writing, besides the command's own arguments.
struct WriteOptions {
    // A signed module may be written, losing its signature (any change invalidates it).
    bool dropSignature = false;
    // A save may drop, merge or rename resources besides the command's own change (SaveNotes);
    // without it such a save is refused, as a build script would read a warning as success.
    bool acceptSideChanges = false;
    // A file whose owner and group the user cannot keep may be written: it becomes the user's,
    // without its set-id bits.
    bool dropOwner = false;
};
// Takes the options of WriteOptions out of the command line (they may stand anywhere).
WriteOptions TakeWriteOptions(std::vector<std::string>& arguments);

struct Command {
    std::string_view name;
    std::string_view arguments;  // as shown in the help, e.g. "FILE"
    std::string_view summary;
    // Runs with the arguments after the command's name; returns the exit code. Errors are
    // raised as exceptions (kestrand::Error for the engine's, UsageError for the command line).
    int (*run)(std::span<const std::string> arguments, std::ostream& out, const WriteOptions& options);
};

std::span<const Command> Commands();
// Options, output forms and examples of a command for `restool help COMMAND`; empty when it has none.
std::string_view CommandDetails(std::string_view name);

// Helpers for commands.
// Raises UsageError unless exactly `count` arguments were given.
void RequireArguments(std::span<const std::string> arguments, std::size_t count);
// A list index given on the command line; raises UsageError unless it is decimal digits.
std::size_t IndexArgument(const std::string& text);

// What a save of the module's list drops (resources without bytes), merges (entries of one
// type, name and language: the last one is written) and renames (names stored upper case, "#12"
// as the number 12), one line each.
std::vector<std::string> SaveNotes(const TResourceModule& module);

// Taken before a command that writes FILE reads it, held until the write is done: the lock makes
// two runs on one file take turns. A signed module is refused here, before any work, unless the
// options allow dropping the signature: a module that silently lost its signature looks tampered
// with. A path that names no regular file gets no lock (opening it reports what it is).
std::optional<FileLock> PrepareToWrite(const std::string& path, const WriteOptions& options);

// A module opened for a change and one save, with PrepareToWrite's lock held throughout.
class WritableModule {
public:
    WritableModule(const std::string& path, const WriteOptions& options);
    TResourceModule& Module() { return module_; }
    // Saves as SaveAndReport does.
    void Save();
    // Saves when `changed`; otherwise writes nothing and says so on `out`. Returns 0.
    int SaveIfChanged(bool changed, std::ostream& out);

private:
    WriteOptions options_;
    std::optional<FileLock> lock_;
    TResourceModule module_;
};
// Saves a module. A save that would change more than the command asked for (SaveNotes) is refused
// with the notes, writing nothing, unless the options accept it; then the notes go to the error
// output, one line each. A file whose owner cannot be kept is refused, saying which option writes
// it all the same, unless the options allow it.
void SaveAndReport(TResourceModule& module, const WriteOptions& options);

// Sets the module's FileName after checking what a path names: an empty path is a usage error, and
// anything but a regular file (a folder, a pipe, a device) is refused before it is opened, so that
// nothing blocks on it and the reason says what it is.
void OpenModule(TResourceModule& module, const std::string& path);
// Refuses a path that names something other than a regular file, as OpenModule does; a path that
// names nothing passes (the open then says so).
void RequireRegularFile(const std::string& path);

// Runs `work`; an error it raises leaves with "FILE: " in front of its reason unless the reason
// names the file already, so every refusal says which file it is about. Where another program
// shortened a mapped file meanwhile (what was read past its new end came as zeros), that is the
// refusal, whatever `work` made of the zeros.
template <class Work>
auto ForFile(const std::string& file, Work work) {
    const std::uint64_t losses = MappingLossCount();
    const auto requireNoLoss = [&] {
        if (MappingLossCount() != losses) RaiseShortenedWhileRead(file);
    };
    try {
        auto result = work();
        requireNoLoss();
        return result;
    } catch (const UsageError&) {
        throw;
    } catch (const Error& error) {
        requireNoLoss();
        if (error.Message().find(file) != std::string::npos) throw;
        throw Error(file + ": " + error.Message());
    }
}

int RunList(std::span<const std::string> arguments, std::ostream& out, const WriteOptions& options = {});
int RunResave(std::span<const std::string> arguments, std::ostream& out, const WriteOptions& options = {});
int RunVersion(std::span<const std::string> arguments, std::ostream& out, const WriteOptions& options = {});
int RunSetVersion(std::span<const std::string> arguments, std::ostream& out, const WriteOptions& options = {});
int RunExport(std::span<const std::string> arguments, std::ostream& out, const WriteOptions& options = {});
int RunSnippet(std::span<const std::string> arguments, std::ostream& out, const WriteOptions& options = {});
int RunImport(std::span<const std::string> arguments, std::ostream& out, const WriteOptions& options = {});
int RunDeclare(std::span<const std::string> arguments, std::ostream& out, const WriteOptions& options = {});
int RunPut(std::span<const std::string> arguments, std::ostream& out, const WriteOptions& options = {});
int RunDelete(std::span<const std::string> arguments, std::ostream& out, const WriteOptions& options = {});
int RunExtract(std::span<const std::string> arguments, std::ostream& out, const WriteOptions& options = {});
int RunIcon(std::span<const std::string> arguments, std::ostream& out, const WriteOptions& options = {});
int RunManifest(std::span<const std::string> arguments, std::ostream& out, const WriteOptions& options = {});
int RunEdit(std::span<const std::string> arguments, std::ostream& out, const WriteOptions& options = {});
int RunString(std::span<const std::string> arguments, std::ostream& out, const WriteOptions& options = {});

}  // namespace kestrand::restool
