// Replacing the resource set of a PE image: a new resource section is laid out from the list
// and put where it breaks nothing; every header field that depends on it is brought up to date
// and every other byte of the file is kept (other sections, overlay, debug data).
//
// The whole layout is computed first (section headers, directory, moved offsets); then each
// piece of the new file is written once, front to back: kept ranges straight from the input
// with the changed header fields laid over them, the resources straight from their bytes.
#include <algorithm>
#include <array>
#include <limits>
#include <deque>
#include <map>
#include <string_view>
#include <unordered_map>

#include "ByteReader.h"
#include "ByteWriter.h"
#include "Errors.h"
#include "PeFile.h"
#include "PeHeaders.h"
#include "PeLayout.h"
#include "PeWriter.h"

namespace kestrand {

namespace {

// One resource of the set the file ends up holding, with its identifiers as the file stores them.
struct ResourceLeaf {
    const TResourceId* type;
    const TResourceId* name;
    std::uint16_t language;
    const ResourceToWrite* resource;
};

struct NameNode {
    const TResourceId* name;
    std::span<const ResourceLeaf> languages;
};

struct TypeNode {
    const TResourceId* type;
    std::vector<NameNode> names;
};

// The set the file ends up holding, in directory order (types, names, languages): later entries
// replace earlier ones, empty ones remove them. Flat and borrowed: a module of tens of thousands
// of resources makes no node and no identifier copy per resource.
class ResourceTree {
public:
    explicit ResourceTree(std::span<const ResourceToWrite> resources) {
        leaves_.reserve(resources.size());
        for (const auto& resource : resources)
            leaves_.push_back({Stored(*resource.type), Stored(*resource.name), resource.language, &resource});
        // A list read from a file comes in directory order already; stable, so that among equal
        // keys the list's order stays.
        if (!std::is_sorted(leaves_.begin(), leaves_.end(), KeyLess))
            std::stable_sort(leaves_.begin(), leaves_.end(), KeyLess);
        // Among equal keys the last entry decides: it stays when it has bytes, none when it has none.
        std::size_t kept = 0;
        for (std::size_t first = 0; first < leaves_.size();) {
            std::size_t last = first;
            while (last + 1 < leaves_.size() && !KeyLess(leaves_[last], leaves_[last + 1])) ++last;
            if (!leaves_[last].resource->data.empty()) leaves_[kept++] = leaves_[last];
            first = last + 1;
        }
        leaves_.resize(kept);
        for (std::size_t first = 0; first < leaves_.size();) {
            TypeNode& node = types_.emplace_back(TypeNode{leaves_[first].type, {}});
            while (first < leaves_.size() && *leaves_[first].type == *node.type) {
                std::size_t end = first + 1;
                while (end < leaves_.size() && *leaves_[end].type == *node.type &&
                       *leaves_[end].name == *leaves_[first].name)
                    ++end;
                node.names.push_back({leaves_[first].name, std::span(leaves_).subspan(first, end - first)});
                first = end;
            }
        }
    }
    ResourceTree(const ResourceTree&) = delete;
    ResourceTree& operator=(const ResourceTree&) = delete;

    const std::vector<TypeNode>& Types() const { return types_; }
    bool Empty() const { return types_.empty(); }

private:
    static bool KeyLess(const ResourceLeaf& a, const ResourceLeaf& b) {
        if (auto order = *a.type <=> *b.type; order != 0) return order < 0;
        if (auto order = *a.name <=> *b.name; order != 0) return order < 0;
        return a.language < b.language;
    }

    const TResourceId* Stored(const TResourceId& id) {
        if (IsStoredForm(id)) return &id;
        return &normalized_.emplace_back(StoredForm(id));
    }

    std::deque<TResourceId> normalized_;  // identifiers stored otherwise than given
    std::vector<ResourceLeaf> leaves_;
    std::vector<TypeNode> types_;
};

std::size_t AlignUp(std::size_t value, std::size_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

std::uint32_t Checked32(std::size_t value, const char* what) {
    if (value > std::numeric_limits<std::uint32_t>::max())
        throw FormatError(std::string("The module would grow too large: ") + what);
    return static_cast<std::uint32_t>(value);
}

// Hands the written bytes of an opened file back in runs of about a megabyte: a resave reads each
// once, and keeping them all would hold a second copy of a large module in memory.
class SourceRelease {
public:
    SourceRelease() = default;
    SourceRelease(const SourceRelease&) = delete;
    SourceRelease& operator=(const SourceRelease&) = delete;
    ~SourceRelease() { Flush(); }

    void Written(const ResourceToWrite& resource) {
        if (resource.source == nullptr || resource.data.empty()) return;
        const auto start = reinterpret_cast<std::uintptr_t>(resource.data.data());
        // The next resource follows the last one, past its padding: the run goes on.
        const bool follows = resource.source == source_ && start >= end_ && start - end_ < kWidestPadding;
        if (!follows) {
            Flush();
            source_ = resource.source;
            start_ = start;
        }
        end_ = start + resource.data.size();
        if (end_ - start_ >= kRun) Flush();
    }

private:
    static constexpr std::uintptr_t kRun = 1 << 20;
    // Linkers align resource data to 8 bytes at most (the Microsoft tools; others to 4).
    static constexpr std::uintptr_t kWidestPadding = 8;

    void Flush() noexcept {
        if (source_ != nullptr) source_->Release({reinterpret_cast<const std::uint8_t*>(start_), end_ - start_});
        source_ = nullptr;
        start_ = end_ = 0;
    }

    const ByteSource* source_ = nullptr;
    std::uintptr_t start_ = 0;
    std::uintptr_t end_ = 0;
};

// Lays out the resource section as tightly as the linkers that made real modules: every
// directory table (root, name tables, language tables), then each distinct name string once,
// then the data entries (4-aligned), then each distinct run of data bytes once (4-aligned).
//
// Four is the alignment the loader needs: it hands out a resource as a pointer into the mapped
// section, and no resource layout holds a field wider than 32 bits that it reads in place
// (version, dialog and menu templates, icons, tables are all DWORD-aligned at most). Wine's own
// modules and its update functions use 4; the Microsoft tools' 8 would make a rebuilt table
// larger than the one it replaces.
class ResourceSectionBuilder {
public:
    explicit ResourceSectionBuilder(const ResourceTree& tree) : types_(tree.Types()) { Plan(); }

    std::size_t Size() const { return size_; }

    // Writes the section as it lies at `sectionRva`: the directory, built in memory, then each
    // distinct run of resource bytes straight from where it is.
    void WriteTo(pefile::ByteSink& sink, std::uint32_t sectionRva) const {
        sink.Append(Directory(sectionRva));
        std::size_t written = dataStart_;
        SourceRelease release;
        for (const ResourceToWrite* resource : distinctData_) {
            const auto data = resource->data;
            sink.AppendFrom(resource->source, data);
            release.Written(*resource);
            std::size_t padded = AlignUp(written + data.size(), kDataAlignment);
            sink.AppendZeros(padded - written - data.size());
            written = padded;
        }
    }

private:
    static constexpr std::size_t kDataAlignment = 4;

    // Entries that point at the same bytes (the same view of a file, or of one shared buffer)
    // share one copy in the new section, as they shared one in the old.
    struct DataKey {
        const std::uint8_t* data;
        std::size_t size;
        bool operator==(const DataKey&) const = default;
    };
    struct DataKeyHash {
        std::size_t operator()(const DataKey& key) const noexcept {
            return std::hash<const void*>()(key.data) ^ (key.size * 0x9E3779B97F4A7C15ull);
        }
    };

    // Everything before the data: the tables, the name strings and the data entries.
    std::vector<std::uint8_t> Directory(std::uint32_t sectionRva) const {
        std::vector<std::uint8_t> bytes(dataStart_, 0);
        ByteWriter out(bytes);
        std::size_t nameTable = rootSize_;
        std::size_t languageTable = rootSize_ + nameTablesSize_;
        std::size_t entryAt = entriesStart_;
        std::size_t leafIndex = 0;

        using namespace pefield;
        for (const auto& [text, at] : stringOffsets_) {
            out.U16At(at, static_cast<std::uint16_t>(text.size()));
            for (std::size_t i = 0; i < text.size(); ++i) out.U16At(at + kNameStringUnits + 2 * i, text[i]);
        }
        auto idField = [&](const TResourceId& id) -> std::uint32_t {
            if (id.IsNumber()) return id.Number();
            return kEntryHighBit | static_cast<std::uint32_t>(stringOffsets_.at(id.Name()));
        };
        auto writeEntry = [&](std::size_t at, std::uint32_t name, std::uint32_t target) {
            out.U32At(at + kEntryName, name);
            out.U32At(at + kEntryTarget, target);
        };
        auto table = [](std::size_t at) { return kEntryHighBit | static_cast<std::uint32_t>(at); };

        WriteTableHeader(out, 0, types_, [](const TypeNode& node) { return node.type->IsName(); });
        std::size_t typeEntry = kTableHeaderSize;
        for (const auto& [type, names] : types_) {
            writeEntry(typeEntry, idField(*type), table(nameTable));
            typeEntry += kTableEntrySize;
            WriteTableHeader(out, nameTable, names, [](const NameNode& node) { return node.name->IsName(); });
            std::size_t nameEntry = nameTable + kTableHeaderSize;
            nameTable += kTableHeaderSize + kTableEntrySize * names.size();
            for (const auto& [name, languages] : names) {
                writeEntry(nameEntry, idField(*name), table(languageTable));
                nameEntry += kTableEntrySize;
                WriteTableHeader(out, languageTable, languages, [](const ResourceLeaf&) { return false; });
                std::size_t languageEntry = languageTable + kTableHeaderSize;
                languageTable += kTableHeaderSize + kTableEntrySize * languages.size();
                for (const auto& leaf : languages) {
                    writeEntry(languageEntry, leaf.language, static_cast<std::uint32_t>(entryAt));
                    languageEntry += kTableEntrySize;
                    out.U32At(entryAt + kDataEntryRva,
                              static_cast<std::uint32_t>(sectionRva + dataStart_ + dataOffsets_[leafIndex++]));
                    out.U32At(entryAt + kDataEntryDataSize, static_cast<std::uint32_t>(leaf.resource->data.size()));
                    entryAt += kDataEntrySize;
                }
            }
        }
        return bytes;
    }

    template <typename Entries, typename IsNamed>
    static void WriteTableHeader(ByteWriter& out, std::size_t at, const Entries& entries, IsNamed isNamed) {
        const auto named = static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), isNamed));
        out.U16At(at + pefield::kTableNamedCount, static_cast<std::uint16_t>(named));
        out.U16At(at + pefield::kTableIdCount, static_cast<std::uint16_t>(entries.size() - named));
    }

    void Plan() {
        using namespace pefield;
        std::vector<const std::u16string*> strings;  // in the order first used
        std::size_t dataEntries = 0;
        std::size_t dataBytes = 0;
        std::unordered_map<DataKey, std::size_t, DataKeyHash> dataAt;
        auto countName = [&](const TResourceId& id) {
            if (!id.IsName()) return;
            if (id.Name().size() > 0xFFFF) throw FormatError("A resource name is too long");
            if (stringOffsets_.emplace(id.Name(), 0).second) strings.push_back(&id.Name());
        };
        if (types_.size() > 0xFFFF) throw FormatError("Too many resource types");
        rootSize_ = kTableHeaderSize + kTableEntrySize * types_.size();
        for (const auto& [type, names] : types_) {
            countName(*type);
            if (names.size() > 0xFFFF) throw FormatError("Too many resources of one type");
            nameTablesSize_ += kTableHeaderSize + kTableEntrySize * names.size();
            for (const auto& [name, languages] : names) {
                countName(*name);
                languageTablesSize_ += kTableHeaderSize + kTableEntrySize * languages.size();
                dataEntries += languages.size();
                for (const auto& leaf : languages) {
                    const auto data = leaf.resource->data;
                    auto [found, added] = dataAt.emplace(DataKey{data.data(), data.size()}, dataBytes);
                    if (added) {
                        distinctData_.push_back(leaf.resource);
                        dataBytes = AlignUp(dataBytes + data.size(), kDataAlignment);
                    }
                    dataOffsets_.push_back(found->second);
                }
            }
        }
        std::size_t stringAt = rootSize_ + nameTablesSize_ + languageTablesSize_;
        for (const std::u16string* text : strings) {
            stringOffsets_[*text] = stringAt;
            stringAt += kNameStringUnits + 2 * text->size();
        }
        entriesStart_ = AlignUp(stringAt, kDataEntryAlignment);
        dataStart_ = AlignUp(entriesStart_ + kDataEntrySize * dataEntries, kDataAlignment);
        size_ = dataStart_ + dataBytes;
        Checked32(size_, "the resources exceed 4 GB");
    }

    const std::vector<TypeNode>& types_;
    std::size_t rootSize_ = 0;
    std::size_t nameTablesSize_ = 0;
    std::size_t languageTablesSize_ = 0;
    std::size_t entriesStart_ = 0;
    std::size_t dataStart_ = 0;
    std::size_t size_ = 0;
    std::unordered_map<std::u16string_view, std::size_t> stringOffsets_;  // each name string's offset
    std::vector<std::size_t> dataOffsets_;              // per resource in directory order, from dataStart_
    std::vector<const ResourceToWrite*> distinctData_;  // the bytes to write, in order
};

// Sums the bytes passing to the file as the PE checksum does (16-bit little-endian words, end-
// around carry, the checksum field's words skipped), so the sum needs no second pass.
class CheckSummingSink : public pefile::ByteSink {
public:
    CheckSummingSink(pefile::ByteSink& target, std::size_t checkSumOffset) : target_(target), field_(checkSumOffset) {}

    void Append(std::span<const std::uint8_t> bytes) override {
        target_.Append(bytes);
        Sum(bytes);
    }
    void AppendFrom(const ByteSource* source, std::span<const std::uint8_t> bytes) override {
        target_.AppendFrom(source, bytes);
        Sum(bytes);
    }
    void Overwrite(std::size_t offset, std::span<const std::uint8_t> bytes) override {
        target_.Overwrite(offset, bytes);
    }

    std::uint32_t CheckSum() const {
        std::uint64_t sum = sum_;
        if (size_ % 2 == 1 && !Skipped(size_ - 1)) sum += low_;
        while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
        return static_cast<std::uint32_t>(sum) + static_cast<std::uint32_t>(size_);
    }

private:
    void Sum(std::span<const std::uint8_t> bytes) {
        std::size_t i = 0;
        if (size_ % 2 == 1 && !bytes.empty()) {  // the high byte of a word the last piece began
            AddWord(size_ - 1, static_cast<std::uint32_t>(low_) | std::uint32_t{bytes[0]} << 8);
            ++size_;
            i = 1;
        }
        const std::size_t pieceStart = size_ - i;  // file offset of bytes[0]
        std::uint64_t sum = 0;
        for (; i + 1 < bytes.size(); i += 2)
            sum += static_cast<std::uint32_t>(bytes[i]) | std::uint32_t{bytes[i + 1]} << 8;
        // Take out the words of the checksum field that lay in this piece.
        for (std::size_t at = field_; at < field_ + 4; ++at) {
            if (at % 2 != 0 || at < size_ || at >= pieceStart + i) continue;
            std::size_t local = at - pieceStart;
            sum -= static_cast<std::uint32_t>(bytes[local]) | std::uint32_t{bytes[local + 1]} << 8;
        }
        sum_ += sum;
        size_ = pieceStart + i;
        if (i < bytes.size()) {
            low_ = bytes[i];
            ++size_;
        }
    }

    bool Skipped(std::size_t wordAt) const { return wordAt >= field_ && wordAt < field_ + 4; }
    void AddWord(std::size_t wordAt, std::uint32_t word) {
        if (!Skipped(wordAt)) sum_ += word;
    }

    pefile::ByteSink& target_;
    std::size_t field_;
    std::uint64_t sum_ = 0;
    std::uint8_t low_ = 0;
};

// Where the new resource section goes. Code and data refer to each other by RVA, so no section
// but the relocations (to which nothing refers but their directory entry) ever changes its
// address; file offsets are free to move, and the few that are stored (the symbol table, debug
// data, the certificate table) are moved along.
//  - In place: the section keeps its address and grows into the address room before the next
//    section (or without bound when it is the last); the raw data behind it moves down the file.
//    When only the relocations follow, they move up behind the grown section.
//  - Appended: without that room, a new section at the end of the image takes the resources. The
//    old one keeps its address range (something might refer into it) but gives up its raw data:
//    the loader maps zeros there, and the file carries no dead copy.
enum class Placement { InPlace, Append };

// Old file ranges that the new file replaces, in file order; nothing else of the input changes.
struct Replacement {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t zerosBefore = 0;  // then the resources, when `length` is not 0
    std::size_t length = 0;       // the resource section's raw size in the new file
};

// A stretch of the new file.
struct Piece {
    enum class Kind { Input, Zeros, Resources } kind;
    std::size_t from = 0;    // Input: offset in the old file
    std::size_t length = 0;  // Input, Zeros
};

// The new file as planned before a byte of it is written: its headers, the header fields whose
// bytes differ from the input's, the input ranges it replaces, and the pieces it is written in.
// Changed fields live at offsets that keep their place in the new file (the headers and the
// sections before the moved ones).
struct NewFileLayout {
    explicit NewFileLayout(const PeHeaders& input) : headers(input) {}

    PeHeaders headers;                                        // as the new file has them
    std::optional<std::size_t> appendedIndex;                 // the section added for the resources, if any
    std::uint32_t resourceRva = 0;                            // where the resource section lies
    std::map<std::size_t, std::vector<std::uint8_t>> fields;  // changed bytes by file offset
    std::vector<Replacement> replacements;                    // in file order
    std::vector<Piece> pieces;

    void SetField(std::size_t offset, std::span<const std::uint8_t> bytes) {
        fields[offset].assign(bytes.begin(), bytes.end());
    }
    void SetField16(std::size_t offset, std::uint16_t value) {
        std::array<std::uint8_t, 2> bytes{};
        ByteWriter(bytes).U16At(0, value);
        SetField(offset, bytes);
    }
    void SetField32(std::size_t offset, std::uint32_t value) {
        std::array<std::uint8_t, 4> bytes{};
        ByteWriter(bytes).U32At(0, value);
        SetField(offset, bytes);
    }

    // Records the section's header as the new file has it, at its place in the section table.
    void RecordSectionHeader(const PeSection& section) {
        using namespace pefield;
        const std::size_t at = section.headerOffset;
        SetField(at + kSectionName, std::span(reinterpret_cast<const std::uint8_t*>(section.name), kSectionNameSize));
        SetField32(at + kSectionVirtualSize, section.virtualSize);
        SetField32(at + kSectionVirtualAddress, section.virtualAddress);
        SetField32(at + kSectionSizeOfRawData, section.sizeOfRawData);
        SetField32(at + kSectionPointerToRawData, section.pointerToRawData);
        SetField32(at + kSectionCharacteristics, section.characteristics);
    }

    void SetDirectory(std::size_t index, PeDataDirectory directory) {
        const std::size_t at = headers.dataDirectoryOffset + pefield::kDirectoryEntrySize * index;
        SetField32(at + pefield::kDirectoryRva, directory.rva);
        SetField32(at + pefield::kDirectorySize, directory.size);
        headers.directories[index] = directory;
    }

    void Replace(std::size_t start, std::size_t oldLength, std::size_t newLength) {
        AddReplacement({start, start + oldLength, 0, newLength});
    }
    void Insert(std::size_t at, std::size_t zeros, std::size_t length) { AddReplacement({at, at, zeros, length}); }
    void Cut(std::size_t start, std::size_t length) { AddReplacement({start, start + length, 0, 0}); }

    // Where an old file offset lies in the new file; none for an offset inside a replaced range.
    std::optional<std::size_t> NewOffset(std::size_t offset) const {
        std::int64_t shift = 0;
        for (const Replacement& replacement : replacements) {
            if (offset < replacement.start) break;
            if (offset < replacement.end) return std::nullopt;
            shift += static_cast<std::int64_t>(replacement.zerosBefore + replacement.length) -
                     static_cast<std::int64_t>(replacement.end - replacement.start);
        }
        return static_cast<std::size_t>(static_cast<std::int64_t>(offset) + shift);
    }

private:
    void AddReplacement(const Replacement& replacement) {
        auto before = [](const Replacement& a, const Replacement& b) {
            return std::pair(a.start, a.end) < std::pair(b.start, b.end);
        };
        replacements.insert(std::upper_bound(replacements.begin(), replacements.end(), replacement, before),
                            replacement);
    }
};

class ImageRewriter {
public:
    ImageRewriter(std::span<const std::uint8_t> image, const ByteSource* source, const ResourceTree& tree)
        : image_(image), source_(source), headers_(ParsePeHeaders(image)), builder_(tree) {
        if (headers_.directories.size() <= kResourceDirectory)
            throw FormatError("Not a valid module file: it has no resource directory entry");
        // The loader wants the sections in address order, none overlapping the next; placing a
        // resource section safely relies on the same.
        for (std::size_t i = 1; i < headers_.sections.size(); ++i) {
            const PeSection& previous = headers_.sections[i - 1];
            if (previous.virtualAddress + previous.MappedExtent(headers_.sectionAlignment) >
                headers_.sections[i].virtualAddress)
                throw FormatError("Not a valid module file: its sections overlap or are not in address order");
        }
        headersEnd_ = std::max<std::size_t>(
            headers_.sizeOfHeaders, headers_.sectionTableOffset + headers_.sections.size() * kSectionHeaderSize);
        tailStart_ = std::min(std::max(headers_.EndOfSectionData(), headersEnd_), image_.size());
        FindSections();
    }

    bool HasResourceDirectory() const {
        PeDataDirectory directory = headers_.Directory(kResourceDirectory);
        return directory.rva != 0 && directory.size != 0;
    }

    // Lays the new file out, then writes it to `sink` front to back.
    void Rewrite(pefile::ByteSink& sink) const {
        const NewFileLayout layout = Plan();
        if (headers_.checkSum == 0) {
            Emit(sink, layout);
            return;
        }
        std::size_t field = headers_.optionalOffset + pefield::kCheckSum;
        CheckSummingSink summing(sink, field);
        Emit(summing, layout);
        std::array<std::uint8_t, 4> checkSum{};
        ByteWriter(checkSum).U32At(0, summing.CheckSum());
        sink.Overwrite(field, checkSum);
    }

private:
    NewFileLayout Plan() const {
        NewFileLayout layout(headers_);
        const std::size_t newSize = builder_.Size();
        const Placement placement = ChoosePlacement(newSize);
        std::int64_t initializedDelta = 0;
        auto isInitialized = [](const PeSection& section) {
            return (section.characteristics & kSectionInitializedData) != 0;
        };

        if (placement == Placement::InPlace) {
            PeSection& section = layout.headers.sections[*resourceIndex_];
            const std::size_t oldRaw = section.sizeOfRawData;
            // Never smaller than before: a resave that fits keeps the file's size to the byte.
            const std::size_t newRaw =
                newSize <= oldRaw ? oldRaw : oldRaw + AlignUp(newSize - oldRaw, headers_.fileAlignment);
            layout.Replace(section.pointerToRawData, oldRaw, newRaw);
            section.sizeOfRawData = Checked32(newRaw, "resource section");
            section.virtualSize = static_cast<std::uint32_t>(newSize);
            if (isInitialized(section)) initializedDelta += static_cast<std::int64_t>(newRaw - oldRaw);
            layout.resourceRva = section.virtualAddress;
            layout.RecordSectionHeader(section);
            if (!RoomAfterResources(newSize)) MoveRelocations(layout, section);
        } else {
            if (resourceIndex_) RetireOldResourceSection(layout, initializedDelta);
            PeSection section = AppendedSection(layout.headers.sections, newSize);
            // Behind the last section's raw data, before the overlay, at the file alignment.
            const std::size_t at = layout.NewOffset(tailStart_).value();
            const std::size_t padding = AlignUp(at, headers_.fileAlignment) - at;
            section.pointerToRawData = Checked32(at + padding, "file size");
            layout.Insert(tailStart_, padding, section.sizeOfRawData);
            layout.RecordSectionHeader(section);
            layout.SetField16(headers_.coffOffset + pefield::kNumberOfSections,
                              static_cast<std::uint16_t>(layout.headers.sections.size() + 1));
            layout.headers.sections.push_back(section);
            layout.appendedIndex = layout.headers.sections.size() - 1;
            initializedDelta += section.sizeOfRawData;
            layout.resourceRva = section.virtualAddress;
        }
        CutCertificateTable(layout);
        MoveRawData(layout);
        const PeSection& resources = layout.headers.sections[layout.appendedIndex.value_or(*resourceIndex_)];
        layout.SetDirectory(kResourceDirectory, {resources.virtualAddress, resources.virtualSize});
        if (headers_.Directory(kCertificateDirectory).size != 0) layout.SetDirectory(kCertificateDirectory, {0, 0});
        UpdateSizes(layout, initializedDelta);
        FixFileOffsets(layout);
        LayPieces(layout);
        return layout;
    }

    // The raw data of every other section follows the replaced ranges down (or up) the file.
    void MoveRawData(NewFileLayout& layout) const {
        for (std::size_t i = 0; i < layout.headers.sections.size(); ++i) {
            PeSection& section = layout.headers.sections[i];
            if (i == resourceIndex_ || i == layout.appendedIndex || section.sizeOfRawData == 0) continue;
            auto moved = layout.NewOffset(section.pointerToRawData);
            if (!moved || *moved == section.pointerToRawData) continue;
            section.pointerToRawData = Checked32(*moved, "file size");
            layout.RecordSectionHeader(section);
        }
    }

    void LayPieces(NewFileLayout& layout) const {
        auto add = [&](const Piece& piece) {
            if (piece.kind == Piece::Kind::Resources || piece.length > 0) layout.pieces.push_back(piece);
        };
        std::size_t done = 0;
        for (const Replacement& replacement : layout.replacements) {
            if (replacement.start > done) add({Piece::Kind::Input, done, replacement.start - done});
            add({Piece::Kind::Zeros, 0, replacement.zerosBefore});
            if (replacement.length != 0) {
                add({Piece::Kind::Resources, 0, builder_.Size()});
                add({Piece::Kind::Zeros, 0, replacement.length - builder_.Size()});
            }
            done = replacement.end;
        }
        if (image_.size() > done) add({Piece::Kind::Input, done, image_.size() - done});
    }

    // Writes the pieces; the changed header fields replace the input's bytes where they lie.
    void Emit(pefile::ByteSink& sink, const NewFileLayout& layout) const {
        std::size_t at = 0;  // offset in the new file
        std::size_t fieldsWritten = 0;
        for (const Piece& piece : layout.pieces) {
            switch (piece.kind) {
            case Piece::Kind::Input: fieldsWritten += EmitInput(sink, layout, at, piece.from, piece.length); break;
            case Piece::Kind::Zeros: sink.AppendZeros(piece.length); break;
            case Piece::Kind::Resources: builder_.WriteTo(sink, layout.resourceRva); break;
            }
            at += piece.length;
        }
        // A field outside the kept ranges would be lost: only a damaged file can place one so.
        if (fieldsWritten != layout.fields.size())
            throw FormatError("Not a valid module file: its headers lie outside the file");
    }

    // Returns the number of changed fields written in place of input bytes.
    std::size_t EmitInput(pefile::ByteSink& sink, const NewFileLayout& layout, std::size_t at, std::size_t from,
                          std::size_t length) const {
        std::span<const std::uint8_t> input = image_.subspan(from, length);
        std::size_t done = 0;
        std::size_t written = 0;
        for (auto field = layout.fields.lower_bound(at); field != layout.fields.end() && field->first < at + length;
             ++field) {
            std::size_t local = field->first - at;
            const auto& bytes = field->second;
            if (local + bytes.size() > length)
                throw FormatError("Not a valid module file: a header field straddles a section");
            sink.AppendFrom(source_, input.subspan(done, local - done));
            sink.Append(bytes);
            done = local + bytes.size();
            ++written;
        }
        sink.AppendFrom(source_, input.subspan(done));
        return written;
    }

    void FindSections() {
        PeDataDirectory resources = headers_.Directory(kResourceDirectory);
        PeDataDirectory relocations = headers_.Directory(kRelocationDirectory);
        for (std::size_t i = 0; i < headers_.sections.size(); ++i) {
            const PeSection& section = headers_.sections[i];
            // Found by the directory's address, not by the section's name.
            if (resources.size != 0 && section.virtualAddress == resources.rva) resourceIndex_ = i;
            if (relocations.size != 0 && section.virtualAddress == relocations.rva) relocationIndex_ = i;
        }
    }

    Placement ChoosePlacement(std::size_t newSize) const {
        if (!resourceIndex_ || !RawDataIsOwn()) return Placement::Append;
        if (RoomAfterResources(newSize)) return Placement::InPlace;
        const std::size_t index = *resourceIndex_;
        bool onlyRelocationsFollow = index + 2 == headers_.sections.size() && relocationIndex_ == index + 1;
        return onlyRelocationsFollow ? Placement::InPlace : Placement::Append;
    }

    // Whether the section's raw data may be rewritten and cut: aligned, inside the file, clear of
    // the headers and of every other section's raw data (a damaged file may claim any of these).
    bool RawDataIsOwn() const {
        const PeSection& section = headers_.sections[*resourceIndex_];
        return section.sizeOfRawData != 0 && section.pointerToRawData % headers_.fileAlignment == 0 &&
               section.pointerToRawData >= headersEnd_ &&
               std::size_t{section.pointerToRawData} + section.sizeOfRawData <= tailStart_ &&
               !SharesRawData(*resourceIndex_);
    }

    // Whether `newSize` bytes, mapped from the section's address, end before the next section.
    bool RoomAfterResources(std::size_t newSize) const {
        const std::size_t index = *resourceIndex_;
        if (index + 1 == headers_.sections.size()) return true;
        const std::size_t room = headers_.sections[index + 1].virtualAddress - headers_.sections[index].virtualAddress;
        return AlignUp(newSize, headers_.sectionAlignment) <= room;
    }

    bool SharesRawData(std::size_t index) const {
        const PeSection& section = headers_.sections[index];
        std::size_t start = section.pointerToRawData;
        std::size_t end = start + section.sizeOfRawData;
        for (std::size_t i = 0; i < headers_.sections.size(); ++i) {
            const PeSection& other = headers_.sections[i];
            if (i == index || other.sizeOfRawData == 0) continue;
            std::size_t otherStart = other.pointerToRawData;
            if (otherStart < end && start < otherStart + other.sizeOfRawData) return true;
        }
        return false;
    }

    // The relocations take the next address behind the grown resource section; their raw data
    // follows the file's other moves.
    void MoveRelocations(NewFileLayout& layout, const PeSection& resources) const {
        PeSection& relocations = layout.headers.sections[*relocationIndex_];
        std::uint32_t newAddress =
            Checked32(AlignUp(std::size_t{resources.virtualAddress} + resources.virtualSize, headers_.sectionAlignment),
                      "image size");
        std::uint32_t shift = newAddress - relocations.virtualAddress;
        relocations.virtualAddress = newAddress;
        layout.RecordSectionHeader(relocations);
        PeDataDirectory directory = headers_.Directory(kRelocationDirectory);
        layout.SetDirectory(kRelocationDirectory, {directory.rva + shift, directory.size});
    }

    // A header for a section behind every other of `sections`, holding `newSize` bytes of
    // resources; the caller places its raw data.
    PeSection AppendedSection(const std::vector<PeSection>& sections, std::size_t newSize) const {
        std::size_t slot = headers_.sectionTableOffset + sections.size() * kSectionHeaderSize;
        std::size_t firstRaw = headers_.sizeOfHeaders;
        for (const auto& section : sections) {
            if (section.sizeOfRawData != 0) firstRaw = std::min<std::size_t>(firstRaw, section.pointerToRawData);
        }
        bool free = slot + kSectionHeaderSize <= firstRaw && slot + kSectionHeaderSize <= image_.size() &&
                    std::all_of(image_.begin() + static_cast<std::ptrdiff_t>(slot),
                                image_.begin() + static_cast<std::ptrdiff_t>(slot + kSectionHeaderSize),
                                [](std::uint8_t b) { return b == 0; });
        if (!free)
            throw FormatError("The module has no room for another section header; its resources cannot be written");
        if (sections.size() >= kMaxSections)
            throw FormatError("The module has too many sections to add a resource section");
        PeSection section;
        section.headerOffset = slot;
        std::copy_n(".rsrc\0\0\0", pefield::kSectionNameSize, section.name);
        std::size_t end = headers_.sizeOfHeaders;
        for (const auto& other : sections)
            end = std::max<std::size_t>(end, other.virtualAddress + other.MappedExtent(headers_.sectionAlignment));
        section.virtualAddress = Checked32(AlignUp(end, headers_.sectionAlignment), "image size");
        section.virtualSize = static_cast<std::uint32_t>(newSize);
        section.sizeOfRawData = Checked32(AlignUp(newSize, headers_.fileAlignment), "resource section");
        section.characteristics = kSectionInitializedData | kSectionMemoryRead;
        return section;
    }

    // The old section keeps its address range, in case code refers into it, but no longer holds
    // the resources: a new name keeps tools that look for them by name from taking it, and its
    // raw data leaves the file (the loader maps zeros instead), unless it is not its own to cut.
    void RetireOldResourceSection(NewFileLayout& layout, std::int64_t& initializedDelta) const {
        PeSection& old = layout.headers.sections[*resourceIndex_];
        std::copy_n(".oldrsrc", pefield::kSectionNameSize, old.name);
        if (RawDataIsOwn()) {
            layout.Cut(old.pointerToRawData, old.sizeOfRawData);
            if (old.characteristics & kSectionInitializedData) initializedDelta -= old.sizeOfRawData;
            old.virtualSize = old.MappedSize();
            old.sizeOfRawData = 0;
            old.pointerToRawData = 0;
        }
        layout.RecordSectionHeader(old);
    }

    // The bytes after the last section are kept, minus a certificate table lying there (a
    // signature cannot survive the change, and a broken one is worse than none).
    void CutCertificateTable(NewFileLayout& layout) const {
        PeDataDirectory certificate = headers_.Directory(kCertificateDirectory);
        if (certificate.size != 0 && certificate.rva >= tailStart_ &&
            std::size_t{certificate.rva} + certificate.size <= image_.size())
            layout.Cut(certificate.rva, certificate.size);
    }

    void UpdateSizes(NewFileLayout& layout, std::int64_t initializedDelta) const {
        std::size_t end = 0;
        for (const auto& section : layout.headers.sections)
            end = std::max<std::size_t>(end, std::size_t{section.virtualAddress} + section.MappedSize());
        layout.SetField32(headers_.optionalOffset + pefield::kSizeOfImage,
                          Checked32(AlignUp(end, headers_.sectionAlignment), "image size"));
        layout.SetField32(headers_.optionalOffset + pefield::kSizeOfInitializedData,
                          static_cast<std::uint32_t>(headers_.sizeOfInitializedData + initializedDelta));
    }

    // The file offsets stored in the headers and the debug directory follow the bytes they point
    // at: the COFF symbol table, and the debug data (real files keep it in the overlay).
    void FixFileOffsets(NewFileLayout& layout) const {
        auto moved = [&](std::size_t offset) -> std::optional<std::uint32_t> {
            if (offset == 0 || offset > image_.size()) return std::nullopt;
            auto now = layout.NewOffset(offset);
            if (!now || *now == offset) return std::nullopt;
            return Checked32(*now, "file size");
        };
        if (auto symbols = moved(headers_.pointerToSymbolTable))
            layout.SetField32(headers_.coffOffset + pefield::kPointerToSymbolTable, *symbols);
        PeDataDirectory debug = headers_.Directory(kDebugDirectory);
        if (debug.rva == 0 || debug.size == 0) return;
        const PeSection* section = headers_.SectionOfRva(debug.rva);
        if (section == nullptr) return;
        const auto index = static_cast<std::size_t>(section - headers_.sections.data());
        // The directory itself was rewritten or moved: nothing of ours to fix.
        if (index == resourceIndex_ || index == relocationIndex_) return;
        std::size_t offsetInSection = debug.rva - section->virtualAddress;
        using pefield::kDebugEntrySize;
        ByteReader input(image_, "module file");
        for (std::size_t at = 0; at + kDebugEntrySize <= debug.size; at += kDebugEntrySize) {
            std::size_t entry = std::size_t{section->pointerToRawData} + offsetInSection + at;
            if (offsetInSection + at + kDebugEntrySize > section->sizeOfRawData || entry + kDebugEntrySize > tailStart_)
                break;
            input.Seek(entry + pefield::kDebugPointerToRawData);
            auto pointer = moved(input.U32());
            auto entryNow = layout.NewOffset(entry);
            if (pointer && entryNow) layout.SetField32(*entryNow + pefield::kDebugPointerToRawData, *pointer);
        }
    }

    std::span<const std::uint8_t> image_;
    const ByteSource* source_;  // holds the image's bytes, when it is an opened file
    const PeHeaders headers_;   // as the input has them
    ResourceSectionBuilder builder_;
    std::size_t headersEnd_ = 0;
    std::size_t tailStart_ = 0;
    std::optional<std::size_t> resourceIndex_;
    std::optional<std::size_t> relocationIndex_;
};

}  // namespace

TResourceId StoredResourceId(const TResourceId& id) { return StoredForm(id); }

void ReplacePeResources(std::span<const std::uint8_t> image, std::span<const ResourceToWrite> resources,
                        pefile::ByteSink& sink, const ByteSource* imageSource) {
    const ResourceTree tree(resources);
    ImageRewriter rewriter(image, imageSource, tree);
    // Nothing to take away and nothing to add: the file stays as it is, a signature included.
    if (tree.Empty() && !rewriter.HasResourceDirectory()) {
        sink.AppendFrom(imageSource, image);
        return;
    }
    rewriter.Rewrite(sink);
}

std::vector<std::uint8_t> ReplacePeResources(std::span<const std::uint8_t> image,
                                             const std::vector<RawResource>& resources) {
    pefile::VectorSink sink;
    ReplacePeResources(image, ResourcesToWrite(resources), sink);
    return sink.Take();
}

void WritePeFileResources(const std::string& path, const std::vector<RawResource>& resources) {
    WritePeFileResourcesWithSeam(path, resources, {});
}

void WritePeFileResources(const std::string& path, std::span<const ResourceToWrite> resources,
                          OwnerChange ownerChange) {
    WritePeFileResourcesWithSeam(path, resources, {}, ownerChange);
}

void WritePeFileResourcesWithSeam(const std::string& path, const std::vector<RawResource>& resources,
                                  const std::function<void(const std::string& tempPath)>& afterTempWritten) {
    WritePeFileResourcesWithSeam(path, ResourcesToWrite(resources), afterTempWritten);
}

void WritePeFileResourcesWithSeam(const std::string& path, std::span<const ResourceToWrite> resources,
                                  const std::function<void(const std::string& tempPath)>& afterTempWritten,
                                  OwnerChange ownerChange) {
    FileIdentity read;
    pefile::ReplaceFileAtomically(
        path,
        [&](pefile::ByteSink& sink) {
            // Mapped only once the file is known to be writable, and released before the rename:
            // Windows refuses to open for writing, or to replace, a file that is mapped.
            std::shared_ptr<const pefile::MappedFile> input = pefile::MappedFile::Open(path);
            read = input->Identity();
            input->ReadWhole(
                [&](std::span<const std::uint8_t> image) { ReplacePeResources(image, resources, sink, input.get()); });
        },
        afterTempWritten, &read, ownerChange);
}

FileIdentity WritePeFileResources(const pefile::MappedFile& image, const FileIdentity& expected,
                                  const std::string& path, std::span<const ResourceToWrite> resources,
                                  const std::function<void(const std::string& tempPath)>& afterTempWritten,
                                  OwnerChange ownerChange) {
    // Checked first as well, so that bytes another program wrote into the mapping meanwhile are
    // not taken for a damaged module; and last, just before the rename.
    RequireSameFile(path, expected);
    return pefile::ReplaceFileAtomically(
        path,
        [&](pefile::ByteSink& sink) {
            image.ReadWhole(
                [&](std::span<const std::uint8_t> bytes) { ReplacePeResources(bytes, resources, sink, &image); });
        },
        afterTempWritten, &expected, ownerChange);
}

}  // namespace kestrand
