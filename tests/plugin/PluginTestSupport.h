// What the plug-in's Wine tests share: the files under test, the registry key the hand-off uses
// (saved and put back), and the download manager stand-in, copied into a folder of its own.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "OwnedHandles.h"
#include "ScratchFolder.h"

namespace kestrand::plugintest {

// The plug-in DLL and the stand-in program of this build, as Windows paths.
std::string PluginPath();
std::string ManagerStandInPath();

inline constexpr char kConsoleKey[] = "Software\\Brannwick\\Kestrand\\Console";

// Saves "KestrandPath", "Parameter", "Plug-In" and which keys of the path exist; puts it all back.
class ConsoleKeyGuard {
public:
    ConsoleKeyGuard();
    ~ConsoleKeyGuard();
    ConsoleKeyGuard(const ConsoleKeyGuard&) = delete;
    ConsoleKeyGuard& operator=(const ConsoleKeyGuard&) = delete;

private:
    struct SavedValue {
        bool present = false;
        DWORD type = REG_SZ;
        std::string bytes;
    };
    std::optional<std::string> firstMissingKey_;
    SavedValue managerPath_;
    SavedValue handOffText_;
    SavedValue pluginPath_;
};

// While it lives, the console key cannot be opened for writing, for real: its security denies
// everyone the setting of values and the creating of subkeys, as an administrator may lock it.
// Reading and deleting stay allowed. Makes the key when it is missing; puts its former security
// back at the end (before a ConsoleKeyGuard made earlier restores the values).
class ConsoleKeyWritesDenied {
public:
    ConsoleKeyWritesDenied();
    ~ConsoleKeyWritesDenied();
    ConsoleKeyWritesDenied(const ConsoleKeyWritesDenied&) = delete;
    ConsoleKeyWritesDenied& operator=(const ConsoleKeyWritesDenied&) = delete;

private:
    std::vector<BYTE> savedSecurity_;
};

void SetManagerPath(const std::string& path);
void SetHandOffText(const std::string& bytes);
void DeleteManagerPath();
// "Plug-In", the plug-in that PlugTuner remembers.
void SetRememberedPlugin(const std::string& path);
void DeleteRememberedPlugin();
void DeleteConsoleKey();
bool ConsoleKeyExists();
// The exact bytes of "Parameter", or nothing when it is missing.
std::optional<std::string> HandOffTextBytes();

using test::ScratchFolder;

// A copy of the download manager stand-in at a path of the test's choosing.
class ManagerCopy {
public:
    explicit ManagerCopy(const std::string& path);
    const std::string& path() const { return path_; }
    // The lines it recorded so far (none when it never ran).
    std::vector<std::string> Record() const;
    bool HasRun() const;
    // Waits until a started copy has recorded "ended"; false after the timeout.
    bool WaitUntilEnded(DWORD milliseconds = 20000) const;

private:
    std::string path_;
};

// The download manager stand-in running with its window, from start to WM_CLOSE.
class RunningManager {
public:
    explicit RunningManager(const ManagerCopy& copy);
    ~RunningManager();
    RunningManager(const RunningManager&) = delete;
    RunningManager& operator=(const RunningManager&) = delete;
    // Closes the window and waits for the program to end; true when it ended.
    bool Stop();

private:
    ProcessHandles process_;
    bool stopped_ = false;
};

// No window of the download manager's class exists.
bool ManagerWindowExists();

// "Parameter" as a reader gets it. The hand-off stores it with the size of the text alone; the
// system (Windows NT does the same) counts the terminating zero that follows the text in memory.
std::string Stored(const std::string& text);
// What the manager stand-in records when it ran with its window and got one message for `text`.
std::vector<std::string> OneMessageRecord(const std::string& text);
// What it records when started with `commandLine`, which Windows split into `arguments`.
std::vector<std::string> StartRecord(const std::string& commandLine, const std::vector<std::string>& arguments);

}  // namespace kestrand::plugintest
