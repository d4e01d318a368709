// The string and message tables of real modules (Wine's own Windows DLLs and programs): lines
// survive SetLines, and the resource-script snippet compiles back into the same strings and ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Errors.h"
#include "ResourceMessages.h"

using namespace kestrand;
namespace fs = std::filesystem;

namespace {

const fs::path kWineModules = KESTRAND_WINE_MODULES;

TStringList LinesOf(const TTextResource& resource) {
    TStringList lines;
    resource.GetLines(lines);
    return lines;
}

std::vector<fs::path> WineModules() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(kWineModules)) {
        auto extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".dll" || extension == ".exe")) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Every string of the module's string tables: (language, string id) -> text.
using StringMap = std::map<std::pair<std::uint16_t, std::int32_t>, std::string>;

StringMap StringsOf(const TResourceModule& module) {
    StringMap strings;
    for (std::size_t i = 0; i < module.ResourceCount(); ++i) {
        if (auto* table = dynamic_cast<const TStringsResource*>(&module.ResourceAt(i))) {
            TStringList lines = LinesOf(*table);
            for (const auto& line : lines.Lines()) strings[{table->LanguageId(), line.value}] = line.text;
        }
    }
    return strings;
}

std::string Snippets(const TResourceModule& module) {
    // Snippets of language 0 carry no LANGUAGE clause; the script's own statement sets it.
    std::string script = "LANGUAGE 0,0\r\n";
    for (std::size_t i = 0; i < module.ResourceCount(); ++i) {
        if (auto* table = dynamic_cast<TStringsResource*>(&module.ResourceAt(i))) {
            TMemoryStream snippet;
            table->ExportSnippet(snippet);
            script.append(snippet.Bytes().begin(), snippet.Bytes().end());
        }
    }
    return script;
}

}  // namespace

TEST(RealTables, SetLinesKeepsEveryTextAndIdOfWineModules) {
    std::size_t modules = 0, gapFree = 0, withGaps = 0, messageTables = 0, strings = 0, messages = 0;
    for (const auto& path : WineModules()) {
        TResourceModule module;
        try {
            module.SetFileName(path.string());
        } catch (const FormatError&) {
            continue;  // not a PE image (Wine also keeps a few stubs here)
        }
        ++modules;
        for (std::size_t i = 0; i < module.ResourceCount(); ++i) {
            auto* table = dynamic_cast<TTextResource*>(&module.ResourceAt(i));
            if (table == nullptr) continue;
            SCOPED_TRACE(path.filename().string() + " resource " + std::to_string(i));
            TStringList before = LinesOf(*table);
            table->SetLines(before);
            TStringList after = LinesOf(*table);
            if (auto* block = dynamic_cast<TStringsResource*>(table)) {
                strings += before.Count();
                bool closed = true;
                for (std::size_t k = 0; k < before.Count(); ++k) {
                    closed = closed && before.Value(k) == block->FirstStringId() + static_cast<std::int32_t>(k);
                }
                if (closed) {
                    ++gapFree;
                    EXPECT_EQ(after, before);
                } else {
                    // The gaps close: the texts stay in order, from the block's first id on.
                    ++withGaps;
                    ASSERT_EQ(after.Count(), before.Count());
                    for (std::size_t k = 0; k < before.Count(); ++k) {
                        EXPECT_EQ(after[k], before[k]);
                        EXPECT_EQ(after.Value(k), block->FirstStringId() + static_cast<std::int32_t>(k));
                    }
                }
            } else {
                ++messageTables;
                messages += before.Count();
                EXPECT_EQ(after, before);
            }
        }
    }
    std::printf(
        "%zu modules: %zu gap-free string tables, %zu with gaps (%zu strings); %zu message tables "
        "(%zu messages)\n",
        modules, gapFree, withGaps, strings, messageTables, messages);
    EXPECT_GT(modules, 100u);
    EXPECT_GT(gapFree, 100u);
    EXPECT_GT(messageTables, 0u);
}

namespace {
// Compiles the module's string tables as snippets with the resource compiler and reads them back.
StringMap CompiledBack(const TResourceModule& module, const fs::path& work, const std::string& name) {
    fs::path script = work / (name + ".rc");
    fs::path compiled = work / (name + ".res");
    std::ofstream(script, std::ios::binary) << Snippets(module);
    // The native build's narrow text is UTF-8: the compiler reads the script in that code page.
    std::string command = std::string("\"") + KESTRAND_WINDRES + "\" -c 65001 -J rc -O res -i \"" + script.string() +
                          "\" -o \"" + compiled.string() + "\"";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    TResourceModule back;
    back.SetFileName(compiled.string());
    return StringsOf(back);
}
}  // namespace

TEST(RealTables, SnippetsCompileBackIntoTheSameStringsAndIds) {
    const fs::path work = fs::temp_directory_path() / "kestrand-snippets";
    fs::create_directories(work);
    std::size_t compared = 0;
    for (const char* name : {"comdlg32.dll", "shell32.dll", "user32.dll", "cmd.exe", "wininet.dll", "winecfg.exe"}) {
        SCOPED_TRACE(name);
        TResourceModule module;
        module.SetFileName((kWineModules / name).string());
        StringMap original = StringsOf(module);
        ASSERT_FALSE(original.empty());
        EXPECT_EQ(CompiledBack(module, work, name), original);
        compared += original.size();
    }

    // Texts that are script syntax, in languages whose numbers differ between hex and decimal.
    TResourceModule made;
    for (auto [id, language] : {std::pair{0, 0x0C0A}, std::pair{16, 0x0410}, std::pair{32, 0}}) {
        auto* table =
            static_cast<TStringsResource*>(TWriteableResource::InsertNew(TStringsResource::CreateNew(&made, id)));
        table->SetLanguageId(static_cast<std::uint16_t>(language));
        TStringList lines;
        for (const char* text : {"say \"yes\"", "C:\\dir\\", "tab\there\r\nnext",
                                 "\x01"
                                 "7\x1B\x7F",
                                 "100% {}"}) {
            lines.Add(text);
        }
        table->SetLines(lines);
    }
    StringMap original = StringsOf(made);
    EXPECT_EQ(original.size(), 15u);
    EXPECT_EQ(CompiledBack(made, work, "syntax"), original);

    fs::remove_all(work);
    std::printf("%zu strings compared\n", compared + original.size());
}
