#include "EngineTestSupport.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

namespace kestrand::test {

std::filesystem::path FixturePath(const std::string& name) {
    return std::filesystem::path(KESTRAND_ENGINE_FIXTURES) / name;
}

std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

ScratchFolder::ScratchFolder() {
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0;; ++attempt) {
        path_ = base / ("engine-test-" + std::to_string(random()));
        if (std::filesystem::create_directory(path_)) break;
        if (attempt > 100) throw std::runtime_error("cannot make a scratch folder");
    }
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::Copy(const std::string& fixture, const std::string& as) {
    const auto target = path_ / as;
    std::filesystem::copy_file(FixturePath(fixture), target, std::filesystem::copy_options::overwrite_existing);
    return target.string();
}

namespace {
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    PutU16(out, static_cast<std::uint16_t>(value & 0xFFFF));
    PutU16(out, static_cast<std::uint16_t>(value >> 16));
}
void PutId(std::vector<std::uint8_t>& out, const TResourceId& id) {
    if (id.IsNumber()) {
        PutU16(out, 0xFFFF);
        PutU16(out, id.Number());
        return;
    }
    for (char16_t unit : id.Name()) PutU16(out, unit);
    PutU16(out, 0);
}
void AlignTo4(std::vector<std::uint8_t>& out) {
    while (out.size() % 4 != 0) out.push_back(0);
}
}  // namespace

std::size_t AppendResEntry(std::vector<std::uint8_t>& file, const ResEntrySpec& entry) {
    AlignTo4(file);
    const std::size_t start = file.size();
    std::vector<std::uint8_t> header;
    PutU32(header, static_cast<std::uint32_t>(entry.data.size()));
    PutU32(header, 0);  // HeaderSize, filled in below
    PutId(header, entry.type);
    PutId(header, entry.name);
    AlignTo4(header);
    PutU32(header, 0x11223344);  // DataVersion
    PutU16(header, 0x1030);      // MemoryFlags
    PutU16(header, entry.language);
    PutU32(header, 0x55667788);  // Version
    PutU32(header, 0x99AABBCC);  // Characteristics
    const std::uint32_t headerSize = entry.headerSize ? entry.headerSize : static_cast<std::uint32_t>(header.size());
    header.resize(std::max<std::size_t>(header.size(), headerSize), 0);
    for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<std::uint8_t>(headerSize >> (8 * i));
    file.insert(file.end(), header.begin(), header.begin() + std::min<std::size_t>(header.size(), headerSize));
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
