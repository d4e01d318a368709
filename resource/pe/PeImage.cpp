// Reading the resource directory of a PE image: three levels (type, name, language), each
// level's entries in stored order, which the format keeps sorted.
#include "PeImage.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ByteReader.h"
#include "Errors.h"
#include "PeFile.h"
#include "PeHeaders.h"
#include "PeLayout.h"

namespace kestrand {

namespace {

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

// Bytes the file holds only in part, completed with the zeros the loader maps.
class AssembledBytes : public ByteSource {
public:
    explicit AssembledBytes(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::span<const std::uint8_t> Bytes() const noexcept { return bytes_; }
    void Release(std::span<const std::uint8_t>) const noexcept override {}

private:
    std::vector<std::uint8_t> bytes_;
};

// Every resource needs a language entry and a data entry of its own unless it shares one.
constexpr std::size_t kOwnEntriesSize = pefield::kTableEntrySize + pefield::kDataEntrySize;
// The bytes a list may hold beyond the file's own (assembled data, copied names), per file byte.
constexpr std::size_t kMaterialisedPerFileByte = 4;

class ResourceDirectoryReader {
public:
    ResourceDirectoryReader(std::span<const std::uint8_t> image, const PeHeaders& headers,
                            std::span<const std::uint8_t> directory)
        : image_(image),
          headers_(headers),
          directory_(directory, "resource directory"),
          materialisedBudget_(kMaterialisedPerFileByte * image.size()) {}

    void VisitAll(const PeResourceVisitor& visit) {
        for (const auto& typeEntry : Entries(0)) {
            RequireSubdirectory(typeEntry, "a type");
            for (const auto& nameEntry : Entries(typeEntry.target)) {
                RequireSubdirectory(nameEntry, "a name");
                const auto languages = Entries(nameEntry.target);
                // Counted before any of them is handed out: a table of tens of thousands of
                // entries sharing one data entry is refused before it costs anything.
                resources_ += languages.size();
                if (resources_ > directory_.Size() / kOwnEntriesSize)
                    directory_.Fail("more resources than it has room for (they share data entries)");
                for (const auto& languageEntry : languages) {
                    if (languageEntry.isDirectory) directory_.Fail("a language entry points to a fourth level");
                    if (!languageEntry.id.IsNumber()) directory_.Fail("a language entry carries a name");
                    // The list keeps its own copy of both identifiers for every resource.
                    Materialise(2 * (IdLength(typeEntry.id) + IdLength(nameEntry.id)));
                    auto [data, assembled] = ViewData(languageEntry.target);
                    visit(typeEntry.id, nameEntry.id, languageEntry.id.Number(), data, assembled);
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
            if (nameField & pefield::kEntryHighBit) {
                directory_.Seek(nameField & ~pefield::kEntryHighBit);
                std::uint16_t length = directory_.U16();
                entry.id = TResourceId(directory_.Utf16(length));
            } else {
                entry.id = TResourceId(static_cast<std::uint16_t>(nameField & 0xFFFF));
            }
            entry.isDirectory = (targetField & pefield::kEntryHighBit) != 0;
            entry.target = targetField & ~pefield::kEntryHighBit;
            entries.push_back(std::move(entry));
            directory_.Seek(next);
        }
        return entries;
    }

    static std::size_t IdLength(const TResourceId& id) { return id.IsName() ? id.Name().size() : 0; }

    void Materialise(std::size_t bytes) {
        materialised_ += bytes;
        if (materialised_ > materialisedBudget_)
            directory_.Fail("its resources would take more memory than the file's size allows");
    }

    std::pair<std::span<const std::uint8_t>, std::shared_ptr<const ByteSource>> ViewData(std::uint32_t offset) {
        directory_.Seek(offset);
        std::uint32_t rva = directory_.U32();
        std::uint32_t size = directory_.U32();
        // Mapped zeros could make a resource larger than the file; none is in practice, and
        // the bound keeps a damaged size from claiming gigabytes.
        if (size > image_.size()) directory_.Fail("a resource is larger than the whole file");
        const std::uint64_t key = std::uint64_t{rva} << 32 | size;
        if (auto found = assembled_.find(key); found != assembled_.end())
            return {found->second->Bytes(), found->second};
        // The bytes may lie in any section (some linkers put them outside the resource section).
        std::vector<std::uint8_t> scratch;
        auto view = ViewAtRva(image_, headers_, rva, size, "resource data", scratch);
        if (view.data() != scratch.data() || scratch.empty()) return {view, nullptr};
        // Only the zeros cost memory: assembled once, however many entries name these bytes.
        Materialise(scratch.size());
        auto bytes = std::make_shared<const AssembledBytes>(std::move(scratch));
        assembled_.emplace(key, bytes);
        return {bytes->Bytes(), bytes};
    }

    std::span<const std::uint8_t> image_;
    const PeHeaders& headers_;
    ByteReader directory_;
    TableOffsets visited_;
    std::size_t resources_ = 0;
    std::size_t materialised_ = 0;
    const std::size_t materialisedBudget_;
    std::unordered_map<std::uint64_t, std::shared_ptr<const AssembledBytes>> assembled_;  // by RVA and size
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
    std::size_t copied = 0;
    ForEachPeResource(image, [&](const TResourceId& type, const TResourceId& name, std::uint16_t language,
                                 std::span<const std::uint8_t> data, const std::shared_ptr<const ByteSource>&) {
        // Shared bytes are copied once per resource here: bounded as the reader bounds what it shares.
        copied += data.size();
        if (copied > kMaterialisedPerFileByte * image.size())
            throw FormatError("Damaged module file: its resources would take more memory than the file's size allows");
        resources.push_back(RawResource{type, name, language, {data.begin(), data.end()}});
    });
    return resources;
}

std::vector<RawResource> ReadPeFileResources(const std::string& path) {
    auto file = pefile::MappedFile::Open(path);
    std::vector<RawResource> resources;
    file->ReadWhole([&](std::span<const std::uint8_t> image) { resources = ReadPeResources(image); });
    return resources;
}

bool PeFileHasCertificateTable(const std::string& path) {
    auto file = pefile::MappedFile::Open(path);
    bool hasTable = false;
    file->ReadWhole([&](std::span<const std::uint8_t> image) {
        try {
            hasTable = ParsePeHeaders(image).Directory(kCertificateDirectory).size != 0;
        } catch (const FormatError&) {
        }
    });
    return hasTable;
}

}  // namespace kestrand
