// A test-only seam that lives entirely in the test host: it replaces, in a loaded module's import
// address table, the address of one function that the module imports, and puts it back when it
// ends. The plug-in calls every system function through that table, so the replacement sees
// exactly the plug-in's calls and no one else's.
//
// Used only where Wine cannot be made to fail a call for real: Wine has no limit on a thread's
// posted messages, so PostMessageA to the window FindWindowA just found does not fail; and once
// RegCreateKeyExA has opened the key with all access, RegSetValueExA does not fail either (a
// write that fails for real, through the key's security, is tested without this seam). The
// shipped DLL carries no seam of its own: nothing in it can be switched by a browser or a page.
#pragma once

#include <windows.h>

namespace kestrand::standin {

class ImportInterception {
public:
    // Throws std::runtime_error when the module does not import function from dll (by name).
    ImportInterception(HMODULE module, const char* dll, const char* function, void* replacement);
    ~ImportInterception();
    ImportInterception(const ImportInterception&) = delete;
    ImportInterception& operator=(const ImportInterception&) = delete;

    // The address the module called before.
    void* original() const { return original_; }

private:
    void** slot_ = nullptr;
    void* original_ = nullptr;
};

}  // namespace kestrand::standin
