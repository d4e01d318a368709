/*
 * Builds small PE images in memory and picks sample files for the PE tests. BuildPe sizes a zeroed
 * header block, fills its fields in place, then appends the padded sections and the overlay, so
 * the buffer's size at that moment is the file offset of what comes next. Totals and the checksum
 * wait until the data they depend on is there. CorpusFiles selects real modules by parsing them,
 * and Listing turns a resource list into text for failure messages.
 */
#include "PeTestSupport.h"

#include <algorithm>

#include "ByteReader.h"
#include "ByteWriter.h"
#include "Errors.h"
#include "PeImage.h"

namespace kestrand::test {

std::filesystem::path FixturePath(const std::string& name) {
    return std::filesystem::path(KESTRAND_PE_FIXTURES) / name;
}

// A "$" marks an id that is a name, so a textual id cannot be mistaken for a number. Data appears
// by size alone: lists that differ just in content print the same text.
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
    // The error_code overload makes an absent folder yield an empty result instead of an
    // exception.
    if (!std::filesystem::is_directory(folder, error)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Small files keep the regular tests quick; the whole corpus is pe_corpus_check's job.
        if (entry.is_regular_file() && entry.file_size() <= 256 * 1024) files.push_back(entry.path());
    }
    // Directory iteration has no defined order; sorting before the limit is applied makes repeated
    // runs choose the same files.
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
// Rounds up: 0x201 with alignment 0x200 gives 0x400, while 0 and exact multiples stay as they are.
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
    using namespace pefield;
    constexpr std::uint16_t kMachineI386 = 0x14C;
    constexpr std::uint16_t kMachineAmd64 = 0x8664;
    constexpr std::uint16_t kDllCharacteristics = 0x2102;  // executable, 32-bit words, DLL
    constexpr std::uint32_t kDirectoryCount = 16;
    const std::size_t peOffset = kDosHeaderSize;
    const std::size_t coff = peOffset + kPeSignatureSize;
    const std::size_t optional = coff + kCoffHeaderSize;
    // The directories start later in PE32+ because several optional header fields are 8 bytes wide
    // there.
    const std::size_t directories = optional + (layout.is64 ? kDataDirectories64 : kDataDirectories32);
    const std::size_t sectionTable = directories + kDirectoryEntrySize * kDirectoryCount;
    const std::size_t headersSize =
        Align(sectionTable + kSectionHeaderSize * layout.sections.size(), layout.fileAlignment);

    std::vector<std::uint8_t> image(headersSize, 0);
    auto put16 = [&](std::size_t at, std::uint16_t v) { ByteWriter(image).U16At(at, v); };
    image[0] = 'M';
    image[1] = 'Z';
    Write32(image, kPeHeaderOffset, static_cast<std::uint32_t>(peOffset));
    Write32(image, peOffset, kPeSignature);
    put16(coff + kMachine, layout.is64 ? kMachineAmd64 : kMachineI386);
    put16(coff + kNumberOfSections, static_cast<std::uint16_t>(layout.sections.size()));
    // Readers find the section table through this size, so it has to span the fixed fields and the
    // 16 directory entries.
    put16(coff + kSizeOfOptionalHeader, static_cast<std::uint16_t>(sectionTable - optional));
    put16(coff + kCharacteristics, kDllCharacteristics);
    put16(optional + kMagic, layout.is64 ? kMagicPe32Plus : kMagicPe32);
    Write32(image, optional + kSectionAlignment, layout.sectionAlignment);
    Write32(image, optional + kFileAlignment, layout.fileAlignment);
    Write32(image, optional + kSizeOfHeaders, static_cast<std::uint32_t>(headersSize));
    Write32(image, optional + (layout.is64 ? kNumberOfRvaAndSizes64 : kNumberOfRvaAndSizes32), kDirectoryCount);
    for (const auto& [index, directory] : layout.directories) {
        const std::size_t entry = directories + kDirectoryEntrySize * index;
        Write32(image, entry + kDirectoryRva, directory.rva);
        Write32(image, entry + kDirectorySize, directory.size);
    }

    std::uint32_t initialized = 0;
    // The headers take the first alignment unit, so an image without sections still reports one
    // unit as its size.
    std::size_t imageEnd = layout.sectionAlignment;
    for (std::size_t i = 0; i < layout.sections.size(); ++i) {
        const TestSection& section = layout.sections[i];
        const std::size_t header = sectionTable + kSectionHeaderSize * i;
        const std::size_t raw = Align(section.data.size(), layout.fileAlignment);
        const std::uint32_t virtualSize =
            section.virtualSize ? section.virtualSize : static_cast<std::uint32_t>(section.data.size());
        // Names longer than eight bytes are cut. Shorter ones are zero-padded by the zeroed
        // buffer, and one of exactly eight has no terminator.
        std::copy_n(section.name.begin(), std::min(kSectionNameSize, section.name.size()),
                    image.begin() + static_cast<std::ptrdiff_t>(header + kSectionName));
        Write32(image, header + kSectionVirtualSize, virtualSize);
        Write32(image, header + kSectionVirtualAddress, section.virtualAddress);
        Write32(image, header + kSectionSizeOfRawData, static_cast<std::uint32_t>(raw));
        // Must be read before the data is appended below. The offset is aligned because the
        // headers and the earlier sections were all padded to fileAlignment.
        Write32(image, header + kSectionPointerToRawData, static_cast<std::uint32_t>(image.size()));
        Write32(image, header + kSectionCharacteristics, section.characteristics);
        if (section.characteristics & kSectionInitializedData) initialized += static_cast<std::uint32_t>(raw);
        // Taking the maximum lets sections be listed in an order other than that of their
        // addresses.
        imageEnd = std::max<std::size_t>(imageEnd, section.virtualAddress + virtualSize);
        std::vector<std::uint8_t> padded = section.data;
        padded.resize(raw, 0);
        image.insert(image.end(), padded.begin(), padded.end());
    }
    Write32(image, optional + kSizeOfInitializedData, initialized);
    Write32(image, optional + kSizeOfImage, static_cast<std::uint32_t>(Align(imageEnd, layout.sectionAlignment)));
    image.insert(image.end(), layout.overlay.begin(), layout.overlay.end());
    // Comes last because the sum covers the whole file, overlay included. A test that patches the
    // image afterwards has to compute it again.
    if (layout.withCheckSum) Write32(image, optional + kCheckSum, ComputePeCheckSum(image, optional + kCheckSum));
    return image;
}

}  // namespace kestrand::test
