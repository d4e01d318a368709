/*
 * Prepares input for the engine tests and turns a module back into text they can compare. Fixtures
 * are copied into a scratch folder, so a test can save over its file without touching the
 * original. Resource files grow in a byte vector: ResFileStart gives the opening entry, and
 * AppendResEntry adds the rest behind it.
 */
#include "EngineTestSupport.h"

#include <algorithm>
#include <sstream>

#include "ByteWriter.h"

namespace kestrand::test {

std::filesystem::path FixturePath(const std::string& name) {
    return std::filesystem::path(KESTRAND_ENGINE_FIXTURES) / name;
}

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::string CopyFixture(const ScratchFolder& folder, const std::string& fixture, const std::string& as) {
    const auto target = folder.Path() / as;
    std::filesystem::copy_file(FixturePath(fixture), target, std::filesystem::copy_options::overwrite_existing);
    return target.string();
}

namespace {
// A number is written as the marker 0xFFFF and its value, a name as UTF-16 units with a closing
// zero.
void PutId(ByteAppender& out, const TResourceId& id) {
    if (id.IsNumber()) {
        out.U16(0xFFFF);
        out.U16(id.Number());
        return;
    }
    out.Utf16(id.Name());
    out.U16(0);
}
}  // namespace

std::size_t AppendResEntry(std::vector<std::uint8_t>& file, const ResEntrySpec& entry) {
    ByteAppender(file).Align(4);
    const std::size_t start = file.size();
    // Built apart from the file because its length is known only once the ids are written: two
    // numeric ids give 32 bytes, a longer name more.
    std::vector<std::uint8_t> header;
    ByteAppender out(header);
    out.U32(static_cast<std::uint32_t>(entry.data.size()));
    out.U32(0);  // HeaderSize, filled in below
    PutId(out, entry.type);
    PutId(out, entry.name);
    out.Align(4);
    out.U32(0x11223344);  // DataVersion
    out.U16(0x1030);      // MemoryFlags
    out.U16(entry.language);
    out.U32(0x55667788);  // Version
    out.U32(0x99AABBCC);  // Characteristics
    const std::uint32_t headerSize = entry.headerSize ? entry.headerSize : static_cast<std::uint32_t>(header.size());
    // A stated size above the true one pads with zeros, a smaller one cuts the header below. The
    // vector itself never shrinks, so the write at offset 4 stays in range.
    header.resize(std::max<std::size_t>(header.size(), headerSize), 0);
    ByteWriter(header).U32At(4, headerSize);
    file.insert(file.end(), header.begin(), header.begin() + std::min<std::size_t>(header.size(), headerSize));
    // No padding follows the data; the next call aligns before its own entry.
    file.insert(file.end(), entry.data.begin(), entry.data.end());
    return start;
}

std::vector<std::uint8_t> ResFileStart() {
    std::vector<std::uint8_t> file;
    AppendResEntry(file, {TResourceId(std::uint16_t{0}), TResourceId(std::uint16_t{0}), {}, 0});
    return file;
}

std::string Listing(const TResourceModule& module) {
    std::ostringstream out;
    for (std::size_t i = 0; i < module.ResourceCount(); ++i) {
        const TResource& r = module.ResourceAt(i);
        out << r.ResourceType().ToNarrow() << '/' << r.ResourceName().ToNarrow() << '/' << r.LanguageId() << ':'
            << r.Data()->Size() << '\n';
    }
    return out.str();
}

}  // namespace kestrand::test
