// Module files through the Windows resource API: the module is loaded as a data file (no code
// of it runs) and enumerated; the update functions rewrite it.
#include <windows.h>

#include <exception>
#include <set>
#include <string>

#include "Errors.h"
#include "ModuleFileAccess.h"
#include "OwnedHandles.h"
#include "TextConvert.h"

namespace kestrand {

namespace {

// ----- update functions, looked up by name once at program start ------------------------------

using BeginUpdateResourceAFn = HANDLE(WINAPI*)(LPCSTR, BOOL);
using UpdateResourceWFn = BOOL(WINAPI*)(HANDLE, LPCWSTR, LPCWSTR, WORD, LPVOID, DWORD);
using EndUpdateResourceAFn = BOOL(WINAPI*)(HANDLE, BOOL);

struct UpdateFunctions {
    BeginUpdateResourceAFn begin = nullptr;
    UpdateResourceWFn update = nullptr;
    EndUpdateResourceAFn end = nullptr;
    bool available = false;
};

template <class Fn>
Fn Lookup(HMODULE library, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

UpdateFunctions LookUpUpdateFunctions() {
    UpdateFunctions functions;
    // Loaded by name and kept for the life of the process.
    HMODULE kernel = LoadLibraryA("kernel32.dll");
    if (kernel == nullptr) return functions;
    functions.begin = Lookup<BeginUpdateResourceAFn>(kernel, "BeginUpdateResourceA");
    functions.update = Lookup<UpdateResourceWFn>(kernel, "UpdateResourceW");
    functions.end = Lookup<EndUpdateResourceAFn>(kernel, "EndUpdateResourceA");
    functions.available = functions.begin && functions.update && functions.end;
    return functions;
}

const UpdateFunctions kUpdateFunctions = LookUpUpdateFunctions();

// ----- reading -------------------------------------------------------------------------------

// The module loaded as a data file: its resources can be read, none of its code runs.
ModuleHandle LoadDataModule(const std::string& path) {
    ModuleHandle module(LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!module.Valid()) RaiseLastSystemError("Cannot open " + path, path);
    return module;
}

// Exceptions must not cross the system's enumeration frames: the callbacks park the first one
// here and stop; the enumeration raises it afterwards.
struct Enumeration {
    HMODULE module;
    const ModuleResourceSink* sink;
    std::exception_ptr error;
    // The narrow names handed out so far: types, and names of the current type. Two that read
    // the same stand for names the code page cannot tell apart.
    std::set<std::string> typesSeen;
    std::set<std::string> namesSeen;

    void Park(std::exception_ptr raised) {
        if (!error) error = std::move(raised);
    }
};

TResourceId IdFromEnumeration(LPCSTR id) {
    if (IS_INTRESOURCE(id)) return TResourceId(static_cast<std::uint16_t>(reinterpret_cast<ULONG_PTR>(id)));
    return TResourceId(NarrowToWide(id));
}

// A type or name as the A-enumeration gives it: a number in decimal, a name in quotes.
std::string ShownId(LPCSTR id) {
    if (IS_INTRESOURCE(id)) return std::to_string(reinterpret_cast<ULONG_PTR>(id));
    return std::string("\"") + id + "\"";
}

// Where a resource cannot be reached by the name the enumeration gave, the likely cause is a
// character the ANSI code page lacks: the A-calls hand such a name out with '?' or a look-alike
// ("O" for an Omega) in its place, and that name then finds nothing.
std::string UnreadableContext(LPCSTR type, LPCSTR name) {
    std::string context = name == nullptr ? "Cannot read the resources of type " + ShownId(type)
                                          : "Cannot read the resource " + ShownId(name) + " of type " + ShownId(type);
    if (!IS_INTRESOURCE(type) || (name != nullptr && !IS_INTRESOURCE(name))) {
        context +=
            " (its name may hold characters that the system's code page cannot show, which are given here as "
            "'?' or a look-alike)";
    }
    return context;
}

[[noreturn]] void RaiseUnreadable(LPCSTR type, LPCSTR name) {
    DWORD code = GetLastError();
    if (code == ERROR_SUCCESS) code = ERROR_GEN_FAILURE;
    throw SystemError(code, UnreadableContext(type, name));
}

// A second name that reads like an earlier one: reading on would take one resource for another
// and lose the other on a save.
void RefuseRepeatedName(std::set<std::string>& seen, LPCSTR type, LPCSTR name) {
    LPCSTR id = name == nullptr ? type : name;
    if (IS_INTRESOURCE(id) || seen.insert(id).second) return;
    throw Error(UnreadableContext(type, name) + ": two names read the same in the system's code page");
}

void ReadOneResource(Enumeration& enumeration, LPCSTR type, LPCSTR name, WORD language) {
    HRSRC found = FindResourceExA(enumeration.module, type, name, language);
    if (found == nullptr) RaiseUnreadable(type, name);
    const DWORD size = SizeofResource(enumeration.module, found);
    const LoadedResource loaded(LoadResource(enumeration.module, found));
    if (!loaded.Valid()) RaiseUnreadable(type, name);
    const auto* bytes = static_cast<const std::uint8_t*>(LockResource(loaded.Get()));
    if (bytes == nullptr && size != 0) RaiseUnreadable(type, name);
    (*enumeration.sink)(IdFromEnumeration(type), IdFromEnumeration(name), language,
                        ResourceBytes(std::span<const std::uint8_t>(bytes, bytes ? size : 0)));
}

BOOL CALLBACK LanguageFound(HMODULE, LPCSTR type, LPCSTR name, WORD language, LONG_PTR context) {
    auto& enumeration = *reinterpret_cast<Enumeration*>(context);
    try {
        ReadOneResource(enumeration, type, name, language);
        return TRUE;
    } catch (...) {
        enumeration.Park(std::current_exception());
        return FALSE;
    }
}

BOOL CALLBACK NameFound(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR context) {
    auto& enumeration = *reinterpret_cast<Enumeration*>(context);
    try {
        RefuseRepeatedName(enumeration.namesSeen, type, name);
        if (!EnumResourceLanguagesA(module, type, name, LanguageFound, context) && !enumeration.error) {
            RaiseUnreadable(type, name);
        }
    } catch (...) {
        enumeration.Park(std::current_exception());
    }
    return enumeration.error ? FALSE : TRUE;
}

// A type whose names cannot be enumerated would otherwise be missing from the list without a
// word, and a save of that list would delete it from the file.
BOOL CALLBACK TypeFound(HMODULE module, LPSTR type, LONG_PTR context) {
    auto& enumeration = *reinterpret_cast<Enumeration*>(context);
    try {
        RefuseRepeatedName(enumeration.typesSeen, type, nullptr);
        enumeration.namesSeen.clear();
        if (!EnumResourceNamesA(module, type, NameFound, context) && !enumeration.error) {
            RaiseUnreadable(type, nullptr);
        }
    } catch (...) {
        enumeration.Park(std::current_exception());
    }
    return enumeration.error ? FALSE : TRUE;
}

// The cause of a failed update. The update functions may clear the error they met on their way
// out (Wine's EndUpdateResource does, freeing its state): then the cause is asked of the file, as
// the update opens it to write (exclusively).
DWORD UpdateFailure(const std::string& path) {
    DWORD code = GetLastError();
    if (code != ERROR_SUCCESS) return code;
    const FileHandle probe(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    code = probe.Valid() ? ERROR_SUCCESS : GetLastError();
    return code != ERROR_SUCCESS ? code : ERROR_WRITE_FAULT;
}

}  // namespace

OpenedModuleFile ReadModuleResources(const std::string& path, const ModuleResourceSink& sink) {
    OpenedModuleFile opened{IdentityOfPath(path), nullptr};
    const ModuleHandle module = LoadDataModule(path);
    Enumeration enumeration{module.Get(), &sink, nullptr, {}, {}};
    // A module without resources makes this call fail; that is an empty list, not an error.
    EnumResourceTypesA(module.Get(), TypeFound, reinterpret_cast<LONG_PTR>(&enumeration));
    if (enumeration.error) std::rethrow_exception(enumeration.error);
    return opened;
}

void WriteModuleResources(const std::string& path, std::span<const ResourceToWrite> resources, OpenedModuleFile* opened,
                          OwnerChange) {
    const UpdateFunctions& api = kUpdateFunctions;
    // The update functions open the path anew: not when another program replaced the file read.
    if (opened != nullptr) RequireSameFile(path, opened->identity);
    // The user must learn which file could not be written, not only why.
    const std::string context = "Cannot write " + path;
    HANDLE update = api.begin(path.c_str(), TRUE);
    if (update == nullptr) throw SystemError(UpdateFailure(path), context, path);
    DWORD failure = ERROR_SUCCESS;
    for (const ResourceToWrite& resource : resources) {
        auto* bytes = resource.data.empty() ? nullptr : const_cast<std::uint8_t*>(resource.data.data());
        if (!api.update(update, reinterpret_cast<LPCWSTR>(resource.type->WidePointer()),
                        reinterpret_cast<LPCWSTR>(resource.name->WidePointer()), resource.language, bytes,
                        static_cast<DWORD>(resource.data.size()))) {
            failure = GetLastError();
            if (failure == ERROR_SUCCESS) failure = ERROR_GEN_FAILURE;
            break;
        }
    }
    // Discarding after a failed update leaves the file as it was.
    if (!api.end(update, failure != ERROR_SUCCESS ? TRUE : FALSE)) throw SystemError(UpdateFailure(path), context, path);
    if (failure != ERROR_SUCCESS) throw SystemError(failure, context, path);
    if (opened != nullptr) opened->identity = IdentityOfPath(path);
}

bool SystemUpdateFunctionsFound() { return kUpdateFunctions.available; }

}  // namespace kestrand
