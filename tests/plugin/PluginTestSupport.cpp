#include "PluginTestSupport.h"

#include <sddl.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "RecordText.h"

namespace kestrand::plugintest {
namespace {

// The build gives Unix paths; under Wine the Unix root is drive Z:.
std::string WindowsPath(std::string unixPath) {
    for (char& c : unixPath) {
        if (c == '/') {
            c = '\\';
        }
    }
    return "Z:" + unixPath;
}

// The current user's key opened with the given access; none when it cannot be opened.
RegistryKeyHandle OpenKey(const char* subkey, REGSAM access) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, subkey, 0, access, &key) != ERROR_SUCCESS) {
        return {};
    }
    return RegistryKeyHandle(key);
}

// The console key, created when missing, with the given access; none when it cannot be.
RegistryKeyHandle CreateConsoleKey(REGSAM access) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kConsoleKey, 0, nullptr, 0, access, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        return {};
    }
    return RegistryKeyHandle(key);
}

bool KeyExists(const char* subkey) { return OpenKey(subkey, KEY_READ).Valid(); }

void WriteValue(const char* name, DWORD type, const std::string& bytes) {
    const RegistryKeyHandle key = CreateConsoleKey(KEY_ALL_ACCESS);
    if (!key.Valid()) {
        throw std::runtime_error("cannot create the console key");
    }
    RegSetValueExA(key.Get(), name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                   static_cast<DWORD>(bytes.size()));
}

void DeleteValue(const char* name) {
    if (const RegistryKeyHandle key = OpenKey(kConsoleKey, KEY_ALL_ACCESS); key.Valid()) {
        RegDeleteValueA(key.Get(), name);
    }
}

bool ReadValue(const char* name, DWORD& type, std::string& bytes) {
    const RegistryKeyHandle key = OpenKey(kConsoleKey, KEY_QUERY_VALUE);
    if (!key.Valid()) {
        return false;
    }
    DWORD size = 0;
    if (RegQueryValueExA(key.Get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
        return false;
    }
    bytes.assign(size, '\0');
    if (RegQueryValueExA(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size) !=
        ERROR_SUCCESS) {
        return false;
    }
    bytes.resize(size);
    return true;
}

}  // namespace

std::string PluginPath() { return WindowsPath(KESTRAND_TEST_PLUGIN); }
std::string ManagerStandInPath() { return WindowsPath(KESTRAND_TEST_MANAGER); }

ConsoleKeyGuard::ConsoleKeyGuard() {
    for (const char* subkey : {"Software\\Brannwick", "Software\\Brannwick\\Kestrand", kConsoleKey}) {
        if (!KeyExists(subkey)) {
            firstMissingKey_ = subkey;
            break;
        }
    }
    managerPath_.present = ReadValue("KestrandPath", managerPath_.type, managerPath_.bytes);
    handOffText_.present = ReadValue("Parameter", handOffText_.type, handOffText_.bytes);
    pluginPath_.present = ReadValue("Plug-In", pluginPath_.type, pluginPath_.bytes);
}

ConsoleKeyGuard::~ConsoleKeyGuard() {
    if (firstMissingKey_) {
        RegDeleteTreeA(HKEY_CURRENT_USER, firstMissingKey_->c_str());
        return;
    }
    try {
        for (auto [name, saved] : {std::pair{"KestrandPath", &managerPath_}, std::pair{"Parameter", &handOffText_},
                                   std::pair{"Plug-In", &pluginPath_}}) {
            if (saved->present) {
                WriteValue(name, saved->type, saved->bytes);
            } else {
                DeleteValue(name);
            }
        }
    } catch (...) {
        // A destructor cannot report; the next guard sees what is left.
    }
}

ConsoleKeyWritesDenied::ConsoleKeyWritesDenied() {
    const RegistryKeyHandle key = CreateConsoleKey(READ_CONTROL | WRITE_DAC);
    if (!key.Valid()) {
        throw std::runtime_error("cannot open the console key to change its security");
    }
    DWORD size = 0;
    RegGetKeySecurity(key.Get(), DACL_SECURITY_INFORMATION, nullptr, &size);
    savedSecurity_.resize(size);
    if (size == 0 ||
        RegGetKeySecurity(key.Get(), DACL_SECURITY_INFORMATION, savedSecurity_.data(), &size) != ERROR_SUCCESS) {
        throw std::runtime_error("cannot read the console key's security");
    }
    // Everyone: denied KEY_SET_VALUE and KEY_CREATE_SUB_KEY (0x6), allowed the rest of KEY_ALL_ACCESS.
    PSECURITY_DESCRIPTOR locked = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(D;;0x0006;;;WD)(A;;KA;;;WD)", SDDL_REVISION_1,
                                                              &locked, nullptr)) {
        throw std::runtime_error("cannot make the locked security descriptor");
    }
    const LocalMemory lockedOwner(locked);
    if (RegSetKeySecurity(key.Get(), DACL_SECURITY_INFORMATION, locked) != ERROR_SUCCESS) {
        throw std::runtime_error("cannot lock the console key");
    }
}

ConsoleKeyWritesDenied::~ConsoleKeyWritesDenied() {
    if (const RegistryKeyHandle key = OpenKey(kConsoleKey, WRITE_DAC); key.Valid()) {
        RegSetKeySecurity(key.Get(), DACL_SECURITY_INFORMATION, savedSecurity_.data());
    }
}

void SetManagerPath(const std::string& path) { WriteValue("KestrandPath", REG_SZ, path + '\0'); }
void SetHandOffText(const std::string& bytes) { WriteValue("Parameter", REG_SZ, bytes); }
void DeleteManagerPath() { DeleteValue("KestrandPath"); }
void SetRememberedPlugin(const std::string& path) { WriteValue("Plug-In", REG_SZ, path + '\0'); }
void DeleteRememberedPlugin() { DeleteValue("Plug-In"); }
void DeleteConsoleKey() { RegDeleteTreeA(HKEY_CURRENT_USER, kConsoleKey); }
bool ConsoleKeyExists() { return KeyExists(kConsoleKey); }

std::optional<std::string> HandOffTextBytes() {
    DWORD type = 0;
    std::string bytes;
    if (!ReadValue("Parameter", type, bytes)) {
        return std::nullopt;
    }
    return bytes;
}

ManagerCopy::ManagerCopy(const std::string& path) : path_(path) {
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path());
    if (!CopyFileA(ManagerStandInPath().c_str(), path_.c_str(), FALSE)) {
        throw std::runtime_error("cannot copy the download manager stand-in to " + path_);
    }
}

std::vector<std::string> ManagerCopy::Record() const {
    std::vector<std::string> lines;
    std::ifstream file(path_ + ".record", std::ios::binary);
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    return lines;
}

bool ManagerCopy::HasRun() const { return std::filesystem::exists(path_ + ".record"); }

bool ManagerCopy::WaitUntilEnded(DWORD milliseconds) const {
    for (DWORD waited = 0; waited < milliseconds; waited += 50) {
        const auto lines = Record();
        if (!lines.empty() && lines.back() == "ended") {
            return true;
        }
        Sleep(50);
    }
    return false;
}

RunningManager::RunningManager(const ManagerCopy& copy) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    std::string commandLine = "\"" + copy.path() + "\"";
    PROCESS_INFORMATION started{};
    if (!CreateProcessA(copy.path().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started)) {
        throw std::runtime_error("cannot start the download manager stand-in");
    }
    process_ = ProcessHandles(started);
    for (int tries = 0; tries < 400 && !ManagerWindowExists(); ++tries) {
        Sleep(50);
    }
    if (!ManagerWindowExists()) {
        Stop();
        throw std::runtime_error("the download manager stand-in shows no window");
    }
}

RunningManager::~RunningManager() { Stop(); }

bool RunningManager::Stop() {
    if (stopped_) {
        return true;
    }
    stopped_ = true;
    if (HWND window = FindWindowA("TfrmKSMain", nullptr)) {
        PostMessageA(window, WM_CLOSE, 0, 0);
    }
    if (WaitForSingleObject(process_.Process(), 20000) != WAIT_OBJECT_0) {
        TerminateProcess(process_.Process(), 1);
        return false;
    }
    return true;
}

bool ManagerWindowExists() { return FindWindowA("TfrmKSMain", nullptr) != nullptr; }

std::string Stored(const std::string& text) { return text + '\0'; }

std::vector<std::string> OneMessageRecord(const std::string& text) {
    using standin::Quoted;
    return {"running",
            "message 1038 wParam 246 lParam 0 Parameter " + Quoted(Stored(text)) + " (" +
                std::to_string(Stored(text).size()) + " bytes)",
            "stopped"};
}

std::vector<std::string> StartRecord(const std::string& commandLine, const std::vector<std::string>& arguments) {
    using standin::Quoted;
    std::vector<std::string> lines{"started " + Quoted(commandLine)};
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        lines.push_back("argument " + std::to_string(i) + " " + Quoted(arguments[i]));
    }
    lines.push_back("ended");
    return lines;
}

}  // namespace kestrand::plugintest
