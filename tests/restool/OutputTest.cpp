// restool's plain output: one row a line whatever a file holds. A resource name or a value with a
// line break or a tab would otherwise print rows that are not there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "Commands.h"
#include "PlainText.h"
#include "RawResourceEdit.h"
#include "ResourceModule.h"
#include "ScratchFolder.h"
#include "TextConvert.h"
#include "VersionEdit.h"

namespace kestrand::restool {
namespace {

namespace fs = std::filesystem;

TEST(PlainField, EscapesWhatWouldBreakARowOrAColumn) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain text", "plain text"},
        {"A\nB\tC", "A\\nB\\tC"},
        {"line\r\n", "line\\r\\n"},
        {"C:\\dir", "C:\\\\dir"},
        {"\\n", "\\\\n"},  // a backslash and an n stay two characters
        {std::string("nul\0bell\a", 9), "nul\\x00bell\\x07"},
        {"esc\x1B[2Jdel\x7F", "esc\\x1B[2Jdel\\x7F"},
        {"nel\xC2\x85"
         "csi\xC2\x9B",
         "nel\\u0085csi\\u009B"},
        {"\xC3\xA4\xE6\xA0\xAA", "\xC3\xA4\xE6\xA0\xAA"},  // other text stays as it is
    };
    for (const auto& [text, escaped] : cases) EXPECT_EQ(PlainField(text), escaped) << escaped;
}

std::string Output(int (*command)(std::span<const std::string>, std::ostream&, const WriteOptions&),
                   std::vector<std::string> arguments) {
    std::ostringstream out;
    EXPECT_EQ(command(arguments, out, {}), 0);
    return out.str();
}

TEST(PlainOutput, ListAndVersionKeepOneRowPerResourceAndValue) {
    test::ScratchFolder scratch("restool-output");
    const std::string file = (scratch.Path() / "multi.dll").string();
    fs::copy_file(fs::path(KESTRAND_RESTOOL_FIXTURES) / "multi.dll", file);
    {
        TResourceModule module;
        module.SetFileName(file);
        const std::vector<std::uint8_t> data{'x'};
        PutResource(module, {TResourceId::FromNarrow("A\nB\tC"), TResourceId::FromNarrow("N\nM"), std::nullopt}, data);
        ApplyVersionEdits(module, ParseVersionEdits(std::vector<std::string>{"Comments", "two\nlines\tand a tab"}));
        module.SaveResources();
    }
    const std::string list = Output(RunList, {file});
    EXPECT_EQ(std::ranges::count(list, '\n'), 3) << list;
    EXPECT_NE(list.find("\tA\\nB\\tC\tN\\nM\t1033\t1\tA\\nB\\tC\n"), std::string::npos) << list;
    // The type's name stands last, where no class name of the engine shows.
    EXPECT_NE(list.find("\t10\t1\t1033\t10\tRCDATA\n"), std::string::npos) << list;
    EXPECT_NE(list.find("\t16\t1\t1033\t"), std::string::npos) << list;
    EXPECT_EQ(list.find("Resource"), std::string::npos) << list;
    for (std::size_t start = 0; start < list.size(); start = list.find('\n', start) + 1) {
        const std::string row = list.substr(start, list.find('\n', start) - start);
        EXPECT_EQ(std::ranges::count(row, '\t'), 5) << row;
    }

    const std::string version = Output(RunVersion, {file});
    EXPECT_NE(version.find("Comments\ttwo\\nlines\\tand a tab\n"), std::string::npos) << version;
}

}  // namespace
}  // namespace kestrand::restool
