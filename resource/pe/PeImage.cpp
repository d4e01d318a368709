// Reading the resource directory of a PE image: three levels (type, name, language), each
// level's entries in stored order, which the format keeps sorted.
#include "PeImage.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ByteReader.h"
#include "Errors.h"
#include "PeFile.h"
#include "PeHeaders.h"

namespace kestrand {

namespace {

constexpr std::uint32_t kHighBit = 0x80000000u;

// The directory tables seen so far, by offset: open addressing in one array, as a module may
// hold tens of thousands of tables and a node each would cost more than reading them.
class TableOffsets {
public:
    // False when `offset` was there already.
    bool Insert(std::uint32_t offset) {
        if ((count_ + 1) * 2 > slots_.size()) Grow();
        if (!Place(slots_, offset)) return false;
        ++count_;
        return true;
    }

private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;  // no table offset has the high bit

    // Tables lie at multiples of 8 or 16: the product's high bits spread them over the slots.
    static bool Place(std::vector<std::uint32_t>& slots, std::uint32_t offset) {
        const std::size_t mask = slots.size() - 1;
        const std::uint64_t spread = (offset * 0x9E3779B97F4A7C15ull) >> 32;
        for (std::size_t slot = static_cast<std::size_t>(spread) & mask;; slot = (slot + 1) & mask) {
            if (slots[slot] == offset) return false;
            if (slots[slot] == kEmpty) {
                slots[slot] = offset;
                return true;
            }
        }
    }

    void Grow() {
        std::vector<std::uint32_t> larger(slots_.empty() ? 64 : slots_.size() * 2, kEmpty);
        for (std::uint32_t offset : slots_) {
            if (offset != kEmpty) Place(larger, offset);
        }
        slots_ = std::move(larger);
    }

    std::vector<std::uint32_t> slots_;
    std::size_t count_ = 0;
};

class ResourceDirectoryReader {
public:
    ResourceDirectoryReader(std::span<const std::uint8_t> image, const PeHeaders& headers,
                            std::span<const std::uint8_t> directory)
        : image_(image), headers_(headers), directory_(directory, "resource directory") {}

    void VisitAll(const PeResourceVisitor& visit) {
        for (const auto& typeEntry : Entries(0)) {
            RequireSubdirectory(typeEntry, "a type");
            for (const auto& nameEntry : Entries(typeEntry.target)) {
                RequireSubdirectory(nameEntry, "a name");
                for (const auto& languageEntry : Entries(nameEntry.target)) {
                    if (languageEntry.isDirectory) directory_.Fail("a language entry points to a fourth level");
                    if (!languageEntry.id.IsNumber()) directory_.Fail("a language entry carries a name");
                    visit(typeEntry.id, nameEntry.id, languageEntry.id.Number(), ViewData(languageEntry.target));
                }
            }
        }
    }

private:
    struct Entry {
        TResourceId id;
        bool isDirectory = false;
        std::uint32_t target = 0;  // offset in the directory of a subdirectory or data entry
    };

    void RequireSubdirectory(const Entry& entry, const char* level) {
        if (!entry.isDirectory) directory_.Fail(std::string(level) + " entry points to data instead of a directory");
    }

    // The entries of the directory table at `offset`. A table seen before means a loop (or a
    // shared table): either would repeat resources without end, so it is refused.
    std::vector<Entry> Entries(std::uint32_t offset) {
        if (!visited_.Insert(offset)) directory_.Fail("a directory table is reached twice (a loop)");
        directory_.Seek(offset);
        directory_.Skip(pefield::kTableNamedCount);  // characteristics, time stamp, version
        std::size_t count = std::size_t{directory_.U16()} + directory_.U16();
        if (count > directory_.Remaining() / pefield::kTableEntrySize)
            directory_.Fail("a directory table runs past the end");
        std::vector<Entry> entries;
        entries.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            std::uint32_t nameField = directory_.U32();
            std::uint32_t targetField = directory_.U32();
            std::size_t next = directory_.Position();
            Entry entry;
            if (nameField & kHighBit) {
                directory_.Seek(nameField & ~kHighBit);
                std::uint16_t length = directory_.U16();
                entry.id = TResourceId(directory_.Utf16(length));
            } else {
                entry.id = TResourceId(static_cast<std::uint16_t>(nameField & 0xFFFF));
            }
            entry.isDirectory = (targetField & kHighBit) != 0;
            entry.target = targetField & ~kHighBit;
            entries.push_back(std::move(entry));
            directory_.Seek(next);
        }
        return entries;
    }

    std::span<const std::uint8_t> ViewData(std::uint32_t offset) {
        directory_.Seek(offset);
        std::uint32_t rva = directory_.U32();
        std::uint32_t size = directory_.U32();
        // Mapped zeros could make a resource larger than the file; none is in practice, and
        // the bound keeps a damaged size from claiming gigabytes.
        if (size > image_.size()) directory_.Fail("a resource is larger than the whole file");
        // The bytes may lie in any section (some linkers put them outside the resource section).
        return ViewAtRva(image_, headers_, rva, size, "resource data", scratch_);
    }

    std::span<const std::uint8_t> image_;
    const PeHeaders& headers_;
    ByteReader directory_;
    TableOffsets visited_;
    std::vector<std::uint8_t> scratch_;  // a resource's bytes where the file holds only part of them
};

}  // namespace

void ForEachPeResource(std::span<const std::uint8_t> image, const PeResourceVisitor& visit) {
    PeHeaders headers = ParsePeHeaders(image);
    PeDataDirectory resourceDirectory = headers.Directory(kResourceDirectory);
    if (resourceDirectory.rva == 0 || resourceDirectory.size == 0) return;
    const PeSection* section = headers.SectionOfRva(resourceDirectory.rva);
    if (section == nullptr) throw FormatError("Damaged module file: the resource directory lies outside every section");
    // Offsets inside the directory count from its start and may reach to the end of its
    // section's raw data (a directory in the zero-filled rest of a section would be empty).
    std::uint32_t offset = resourceDirectory.rva - section->virtualAddress;
    std::uint64_t inFile = image.size() > section->pointerToRawData ? image.size() - section->pointerToRawData : 0;
    std::uint64_t backed =
        std::min({std::uint64_t{section->sizeOfRawData}, section->MappedExtent(headers.sectionAlignment), inFile});
    std::uint32_t length = backed > offset ? static_cast<std::uint32_t>(backed - offset) : 0;
    std::vector<std::uint8_t> scratch;
    auto directory = ViewAtRva(image, headers, resourceDirectory.rva, length, "resource directory", scratch);
    if (directory.size() < pefield::kTableHeaderSize)
        throw FormatError("Damaged module file: the resource directory is too short");
    ResourceDirectoryReader(image, headers, directory).VisitAll(visit);
}

std::vector<RawResource> ReadPeResources(std::span<const std::uint8_t> image) {
    std::vector<RawResource> resources;
    ForEachPeResource(image, [&](const TResourceId& type, const TResourceId& name, std::uint16_t language,
                                 std::span<const std::uint8_t> data) {
        resources.push_back(RawResource{type, name, language, {data.begin(), data.end()}});
    });
    return resources;
}

std::vector<RawResource> ReadPeFileResources(const std::string& path) {
    auto file = pefile::MappedFile::Open(path);
    return ReadPeResources(file->Bytes());
}

}  // namespace kestrand
