#include "PeTestSupport.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "ByteReader.h"
#include "ByteWriter.h"
#include "Errors.h"
#include "PeImage.h"

namespace kestrand::test {

std::filesystem::path FixturePath(const std::string& name) {
    return std::filesystem::path(KESTRAND_PE_FIXTURES) / name;
}

std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string Listing(const std::vector<RawResource>& resources) {
    std::string text;
    for (const auto& resource : resources) {
        text += resource.type.ToNarrow() + (resource.type.IsName() ? "$" : "") + "/" + resource.name.ToNarrow() +
                (resource.name.IsName() ? "$" : "") + "/" + std::to_string(resource.language) + ":" +
                std::to_string(resource.data.size()) + "\n";
    }
    return text;
}

std::vector<std::filesystem::path> CorpusFiles(const std::filesystem::path& folder, std::size_t limit) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Small files keep the regular tests quick; the whole corpus is pe_corpus_check's job.
        if (entry.is_regular_file() && entry.file_size() <= 256 * 1024) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::vector<std::filesystem::path> chosen;
    for (const auto& file : files) {
        if (chosen.size() >= limit) break;
        try {
            if (!ReadPeResources(FileBytes(file)).empty()) chosen.push_back(file);
        } catch (const FormatError&) {
            // not a PE file (Wine's folders hold a few others)
        }
    }
    return chosen;
}

}  // namespace kestrand::test

namespace kestrand::test {

namespace {
std::size_t Align(std::size_t value, std::size_t alignment) { return (value + alignment - 1) / alignment * alignment; }
}  // namespace

std::vector<std::uint8_t> Text(const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

std::uint32_t Read32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    ByteReader reader(bytes);
    reader.Seek(at);
    return reader.U32();
}

void Write32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    ByteWriter(bytes).U32At(at, value);
}

std::vector<std::uint8_t> BuildPe(const TestPe& layout) {
    const std::size_t peOffset = 0x40;
    const std::size_t optionalSize = layout.is64 ? 240 : 224;
    const std::size_t optional = peOffset + 24;
    const std::size_t sectionTable = optional + optionalSize;
    const std::size_t headersSize = Align(sectionTable + 40 * layout.sections.size(), layout.fileAlignment);

    std::vector<std::uint8_t> image(headersSize, 0);
    auto put16 = [&](std::size_t at, std::uint16_t v) { ByteWriter(image).U16At(at, v); };
    image[0] = 'M';
    image[1] = 'Z';
    Write32(image, 0x3C, peOffset);
    Write32(image, peOffset, 0x00004550);
    put16(peOffset + 4, layout.is64 ? 0x8664 : 0x14C);
    put16(peOffset + 6, static_cast<std::uint16_t>(layout.sections.size()));
    put16(peOffset + 20, static_cast<std::uint16_t>(optionalSize));
    put16(peOffset + 22, 0x2102);
    put16(optional, layout.is64 ? 0x20B : 0x10B);
    Write32(image, optional + 32, layout.sectionAlignment);
    Write32(image, optional + 36, layout.fileAlignment);
    Write32(image, optional + 60, static_cast<std::uint32_t>(headersSize));
    Write32(image, optional + (layout.is64 ? 108 : 92), 16);
    const std::size_t directories = optional + (layout.is64 ? 112 : 96);
    for (const auto& [index, directory] : layout.directories) {
        Write32(image, directories + 8 * index, directory.rva);
        Write32(image, directories + 8 * index + 4, directory.size);
    }

    std::uint32_t initialized = 0;
    std::size_t imageEnd = layout.sectionAlignment;
    for (std::size_t i = 0; i < layout.sections.size(); ++i) {
        const TestSection& section = layout.sections[i];
        const std::size_t header = sectionTable + 40 * i;
        const std::size_t raw = Align(section.data.size(), layout.fileAlignment);
        const std::uint32_t virtualSize =
            section.virtualSize ? section.virtualSize : static_cast<std::uint32_t>(section.data.size());
        std::copy_n(section.name.begin(), std::min<std::size_t>(8, section.name.size()),
                    image.begin() + static_cast<std::ptrdiff_t>(header));
        Write32(image, header + 8, virtualSize);
        Write32(image, header + 12, section.virtualAddress);
        Write32(image, header + 16, static_cast<std::uint32_t>(raw));
        Write32(image, header + 20, static_cast<std::uint32_t>(image.size()));
        Write32(image, header + 36, section.characteristics);
        if (section.characteristics & 0x40) initialized += static_cast<std::uint32_t>(raw);
        imageEnd = std::max<std::size_t>(imageEnd, section.virtualAddress + virtualSize);
        std::vector<std::uint8_t> padded = section.data;
        padded.resize(raw, 0);
        image.insert(image.end(), padded.begin(), padded.end());
    }
    Write32(image, optional + 8, initialized);
    Write32(image, optional + 56, static_cast<std::uint32_t>(Align(imageEnd, layout.sectionAlignment)));
    image.insert(image.end(), layout.overlay.begin(), layout.overlay.end());
    if (layout.withCheckSum) Write32(image, optional + 64, ComputePeCheckSum(image, optional + 64));
    return image;
}

}  // namespace kestrand::test
