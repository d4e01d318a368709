// The portable backend against the system's own resource functions (run under Wine): rewritten
// files open as data modules, and both writers give the same resource set.
#include <gtest/gtest.h>

#include <windows.h>
#include <imagehlp.h>

#include <filesystem>

#include "Errors.h"
#include "OwnedHandles.h"
#include "PeImage.h"
#include "PeWriter.h"
#include "PeTestSupport.h"

using namespace kestrand;
using namespace kestrand::test;
namespace fs = std::filesystem;

namespace {

// The system passes a numeric id as a pointer whose value is the number itself, so it must not be
// dereferenced. Text is copied into an own string; wchar_t is 16 bits wide on Windows, which makes
// the char16_t view fit.
TResourceId IdFrom(LPCWSTR id) {
    if (IS_INTRESOURCE(id)) return TResourceId(static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(id)));
    return TResourceId(std::u16string(reinterpret_cast<const char16_t*>(id)));
}

// Travels through the nested enumerations as their LONG_PTR parameter. OnType and OnName record
// the current type and name here, and OnLanguage combines them with the language into one finished
// resource.
struct Enumeration {
    HMODULE module;
    std::vector<RawResource> list;
    TResourceId type;
    TResourceId name;
};

BOOL CALLBACK OnLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR param) {
    auto* state = reinterpret_cast<Enumeration*>(param);
    HRSRC found = FindResourceExW(state->module, reinterpret_cast<LPCWSTR>(state->type.WidePointer()),
                                  reinterpret_cast<LPCWSTR>(state->name.WidePointer()), language);
    if (found == nullptr) RaiseLastSystemError();
    DWORD size = SizeofResource(state->module, found);
    // The pointer leads into the mapped module, so the bytes are copied into the resource while
    // the module is still loaded.
    const auto* bytes = static_cast<const std::uint8_t*>(LockResource(LoadResource(state->module, found)));
    RawResource resource{state->type, state->name, language, {}};
    // An empty resource keeps an empty vector and its pointer is not touched.
    if (size != 0) resource.data.assign(bytes, bytes + size);
    state->list.push_back(std::move(resource));
    return TRUE;
}

BOOL CALLBACK OnName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param) {
    auto* state = reinterpret_cast<Enumeration*>(param);
    // Has to be set before the languages are enumerated, since OnLanguage looks the resource up by
    // the stored ids.
    state->name = IdFrom(name);
    EnumResourceLanguagesW(module, type, name, OnLanguage, param);
    return TRUE;
}

BOOL CALLBACK OnType(HMODULE module, LPWSTR type, LONG_PTR param) {
    auto* state = reinterpret_cast<Enumeration*>(param);
    state->type = IdFrom(type);
    EnumResourceNamesW(module, type, OnName, param);
    return TRUE;
}

// The module's resources as the system's enumeration lists them.
std::vector<RawResource> ListWithSystem(const fs::path& file) {
    // Loading as a data file runs no module code and resolves no imports, so the 32-bit fixture
    // can be opened by a 64-bit process too.
    const ModuleHandle module(LoadLibraryExA(file.string().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!module.Valid()) RaiseLastSystemError();
    Enumeration state{module.Get(), {}, {}, {}};
    EnumResourceTypesW(module.Get(), OnType, reinterpret_cast<LONG_PTR>(&state));
    return state.list;
}

// The system's update functions replacing the whole resource set.
void WriteWithSystem(const fs::path& file, const std::vector<RawResource>& list) {
    // TRUE drops the resources the file already has; the result then depends on the list alone.
    HANDLE update = BeginUpdateResourceA(file.string().c_str(), TRUE);
    if (update == nullptr) RaiseLastSystemError();
    for (const auto& r : list) {
        // UpdateResourceW takes null data with size 0 as a removal. The cast is needed because its
        // data parameter is not const.
        void* data = r.data.empty() ? nullptr : const_cast<std::uint8_t*>(r.data.data());
        if (!UpdateResourceW(update, reinterpret_cast<LPCWSTR>(r.type.WidePointer()),
                             reinterpret_cast<LPCWSTR>(r.name.WidePointer()), r.language, data,
                             static_cast<DWORD>(r.data.size()))) {
            // The code is saved first because EndUpdateResourceA, called here to discard the
            // update, may overwrite the thread's last error.
            DWORD error = GetLastError();
            EndUpdateResourceA(update, TRUE);
            RaiseSystemError(error);
        }
    }
    // The queued changes reach the file here, so a failure at this point means nothing was
    // confirmed as written.
    if (!EndUpdateResourceA(update, FALSE)) RaiseLastSystemError();
}

// The fixtures come first and are required; the corpus adds up to six modules where its folder
// exists.
std::vector<fs::path> SampleModules() {
    std::vector<fs::path> files = {FixturePath("fixture64.dll"), FixturePath("fixture64.exe"),
                                   FixturePath("fixture32.dll")};
    auto corpus = CorpusFiles(KESTRAND_WINE_CORPUS64, 6);
    if (corpus.empty()) std::printf("corpus folder %s is absent: fixtures only\n", KESTRAND_WINE_CORPUS64);
    files.insert(files.end(), corpus.begin(), corpus.end());
    return files;
}

}  // namespace

TEST(PeWindows, RewrittenFilesOpenAsDataModulesWithTheSameList) {
    ScratchFolder folder("pe-win");
    for (const auto& source : SampleModules()) {
        SCOPED_TRACE(source.string());
        fs::path copy = folder.Path() / source.filename();
        fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
        std::vector<RawResource> list = ReadPeFileResources(copy.string());
        // A named type makes the list cover text ids as well as numbers.
        list.push_back(RawResource{TResourceId(std::u16string(u"added")), 1, 1031, Text("added by the test")});
        WritePeFileResources(copy.string(), list);
        // Compared with the portable reader's view of the copy, not with `list`: the writer
        // upper-cases "added" and sorts the entries. The count below shows that nothing was lost.
        EXPECT_EQ(ListWithSystem(copy), ReadPeFileResources(copy.string()));
        EXPECT_EQ(ReadPeFileResources(copy.string()).size(), list.size());
    }
}

TEST(PeWindows, ChecksumMatchesTheSystemsComputation) {
    ScratchFolder folder("pe-sum");
    fs::path copy = folder.Path() / "summed.dll";
    std::vector<std::uint8_t> image = FileBytes(FixturePath("fixture64.dll"));
    // A stored checksum asks the writer for a fresh one.
    Write32(image, ParsePeHeaders(image).optionalOffset + pefield::kCheckSum, 1);
    WriteBytes(copy, image);
    WritePeFileResources(copy.string(), {RawResource{10, 1, 0, Text("sum me")}});
    DWORD stored = 0;
    DWORD computed = 0;
    // Returns both the header's value and the system's own sum, so a leftover 1 from above would
    // show up as a difference.
    ASSERT_EQ(MapFileAndCheckSumA(copy.string().c_str(), &stored, &computed), CHECKSUM_SUCCESS);
    EXPECT_EQ(stored, computed);
}

TEST(PeWindows, BothWritersGiveTheSameResourceSet) {
    ScratchFolder folder("pe-diff");
    for (const auto& source : SampleModules()) {
        SCOPED_TRACE(source.string());
        std::vector<RawResource> list = ReadPeFileResources(source.string());
        // The update functions' rules: later duplicates win, no bytes removes, names upper-cased,
        // "#123" is a number.
        list.push_back(
            RawResource{TResourceId(std::u16string(u"lower")), TResourceId(std::u16string(u"#321")), 1033, Text("a")});
        list.push_back(
            RawResource{TResourceId(std::u16string(u"lower")), TResourceId(std::u16string(u"name")), 1033, Text("b")});
        // Same type, name and language as the entry before, so "c" should survive and "b" should
        // not.
        list.push_back(
            RawResource{TResourceId(std::u16string(u"lower")), TResourceId(std::u16string(u"name")), 1033, Text("c")});
        // Three entries were just added, so more than three means the source had resources of its
        // own and list[0] is one of them. The empty data asks for its removal.
        if (list.size() > 3) list.push_back(RawResource{list[0].type, list[0].name, list[0].language, {}});
        fs::path bySystem = folder.Path() / ("system-" + source.filename().string());
        fs::path byUs = folder.Path() / ("portable-" + source.filename().string());
        fs::copy_file(source, bySystem, fs::copy_options::overwrite_existing);
        fs::copy_file(source, byUs, fs::copy_options::overwrite_existing);
        WriteWithSystem(bySystem, list);
        WritePeFileResources(byUs.string(), list);
        // The system writing and the system reading give the reference. The first check below then
        // tests the portable reader, the second the portable writer, and the third both together.
        std::vector<RawResource> expected = ListWithSystem(bySystem);
        EXPECT_EQ(ReadPeFileResources(bySystem.string()), expected) << Listing(ReadPeFileResources(bySystem.string()));
        EXPECT_EQ(ListWithSystem(byUs), expected) << Listing(ListWithSystem(byUs)) << "---\n" << Listing(expected);
        EXPECT_EQ(ReadPeFileResources(byUs.string()), expected);
    }
}
