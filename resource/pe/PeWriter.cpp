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

#include "ByteReader.h"
#include "ByteWriter.h"
#include "Errors.h"
#include "PeFile.h"
#include "PeHeaders.h"
#include "PeImage.h"

namespace kestrand {

namespace {

constexpr std::uint32_t kHighBit = 0x80000000u;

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
        const bool follows = resource.source == source_ && start >= end_ && start - end_ < 8;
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

    void Flush() noexcept {
        if (source_ != nullptr) source_->Release({reinterpret_cast<const std::uint8_t*>(start_), end_ - start_});
        source_ = nullptr;
        start_ = end_ = 0;
    }

    const ByteSource* source_ = nullptr;
    std::uintptr_t start_ = 0;
    std::uintptr_t end_ = 0;
};

// Lays out the resource section: every directory table (root, name tables, language tables),
// then the name strings, then the data entries (4-aligned), then the data (each 8-aligned).
class ResourceSectionBuilder {
public:
    explicit ResourceSectionBuilder(const ResourceTree& tree) : types_(tree.Types()) { Plan(); }

    std::size_t Size() const { return size_; }

    // Writes the section as it lies at `sectionRva`: the directory, built in memory, then each
    // resource's bytes straight from where they are.
    void WriteTo(pefile::ByteSink& sink, std::uint32_t sectionRva) const {
        sink.Append(Directory(sectionRva));
        std::size_t written = dataStart_;
        SourceRelease release;
        for (const auto& [type, names] : types_) {
            for (const auto& [name, languages] : names) {
                for (const auto& leaf : languages) {
                    const ResourceToWrite* resource = leaf.resource;
                    const auto data = resource->data;
                    sink.AppendFrom(resource->source, data);
                    release.Written(*resource);
                    std::size_t padded = AlignUp(written + data.size(), 8);
                    sink.AppendZeros(padded - written - data.size());
                    written = padded;
                }
            }
        }
    }

private:
    // Everything before the data: the tables, the name strings and the data entries.
    std::vector<std::uint8_t> Directory(std::uint32_t sectionRva) const {
        std::vector<std::uint8_t> bytes(dataStart_, 0);
        ByteWriter out(bytes);
        std::size_t nameTable = rootSize_;
        std::size_t languageTable = rootSize_ + nameTablesSize_;
        std::size_t stringAt = stringsStart_;
        std::size_t entryAt = entriesStart_;
        std::size_t dataAt = dataStart_;

        auto writeId = [&](std::size_t at, const TResourceId& id) {
            if (id.IsNumber()) {
                out.U32At(at, id.Number());
                return;
            }
            out.U32At(at, kHighBit | static_cast<std::uint32_t>(stringAt));
            out.U16At(stringAt, static_cast<std::uint16_t>(id.Name().size()));
            for (std::size_t i = 0; i < id.Name().size(); ++i) out.U16At(stringAt + 2 + 2 * i, id.Name()[i]);
            stringAt += 2 + 2 * id.Name().size();
        };

        using namespace pefield;
        WriteTableHeader(out, 0, types_, [](const TypeNode& node) { return node.type->IsName(); });
        std::size_t typeEntry = kTableHeaderSize;
        for (const auto& [type, names] : types_) {
            writeId(typeEntry, *type);
            out.U32At(typeEntry + 4, kHighBit | static_cast<std::uint32_t>(nameTable));
            typeEntry += kTableEntrySize;
            WriteTableHeader(out, nameTable, names, [](const NameNode& node) { return node.name->IsName(); });
            std::size_t nameEntry = nameTable + kTableHeaderSize;
            nameTable += kTableHeaderSize + kTableEntrySize * names.size();
            for (const auto& [name, languages] : names) {
                writeId(nameEntry, *name);
                out.U32At(nameEntry + 4, kHighBit | static_cast<std::uint32_t>(languageTable));
                nameEntry += kTableEntrySize;
                WriteTableHeader(out, languageTable, languages, [](const ResourceLeaf&) { return false; });
                std::size_t languageEntry = languageTable + kTableHeaderSize;
                languageTable += kTableHeaderSize + kTableEntrySize * languages.size();
                for (const auto& leaf : languages) {
                    const auto data = leaf.resource->data;
                    out.U32At(languageEntry, leaf.language);
                    out.U32At(languageEntry + 4, static_cast<std::uint32_t>(entryAt));
                    languageEntry += kTableEntrySize;
                    out.U32At(entryAt, static_cast<std::uint32_t>(sectionRva + dataAt));
                    out.U32At(entryAt + 4, static_cast<std::uint32_t>(data.size()));
                    entryAt += kDataEntrySize;
                    dataAt = AlignUp(dataAt + data.size(), 8);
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
        std::size_t strings = 0;
        std::size_t dataEntries = 0;
        std::size_t dataBytes = 0;
        auto countName = [&](const TResourceId& id) {
            if (id.IsName()) {
                if (id.Name().size() > 0xFFFF) throw FormatError("A resource name is too long");
                strings += 2 + 2 * id.Name().size();
            }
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
                for (const auto& leaf : languages) dataBytes = AlignUp(dataBytes + leaf.resource->data.size(), 8);
            }
        }
        stringsStart_ = rootSize_ + nameTablesSize_ + languageTablesSize_;
        entriesStart_ = AlignUp(stringsStart_ + strings, 4);
        dataStart_ = AlignUp(entriesStart_ + kDataEntrySize * dataEntries, 8);
        size_ = dataStart_ + dataBytes;
        Checked32(size_, "the resources exceed 4 GB");
    }

    const std::vector<TypeNode>& types_;
    std::size_t rootSize_ = 0;
    std::size_t nameTablesSize_ = 0;
    std::size_t languageTablesSize_ = 0;
    std::size_t stringsStart_ = 0;
    std::size_t entriesStart_ = 0;
    std::size_t dataStart_ = 0;
    std::size_t size_ = 0;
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

// Where the new resource section goes (the safest known rule): grow in place when it is the last
// section or followed only by the relocations (nothing refers into those but their directory
// entry, so they may move); otherwise reuse the old section when the new data fits; otherwise
// append a section and leave the old bytes unreferenced. Moving any other section would break
// the code and data that refer into it.
enum class Placement { GrowInPlace, Reuse, Append };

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
    void Rewrite(pefile::ByteSink& sink) {
        Plan();
        if (headers_.checkSum == 0) {
            Emit(sink);
            return;
        }
        std::size_t field = headers_.optionalOffset + pefield::kCheckSum;
        CheckSummingSink summing(sink, field);
        Emit(summing);
        std::array<std::uint8_t, 4> checkSum{};
        ByteWriter(checkSum).U32At(0, summing.CheckSum());
        sink.Overwrite(field, checkSum);
    }

private:
    // A stretch of the new file.
    struct Piece {
        enum class Kind { Input, Zeros, Resources } kind;
        std::size_t from = 0;    // Input: offset in the old file
        std::size_t length = 0;  // Input, Zeros
    };

    void AddInput(std::size_t from, std::size_t to) {
        if (to > from) AddPiece({Piece::Kind::Input, from, to - from});
    }
    void AddZeros(std::size_t count) {
        if (count > 0) AddPiece({Piece::Kind::Zeros, 0, count});
    }
    void AddResources() { AddPiece({Piece::Kind::Resources, 0, builder_.Size()}); }
    void AddPiece(const Piece& piece) {
        pieces_.push_back(piece);
        newSize_ += piece.length;
    }

    void Plan() {
        std::size_t newSize = builder_.Size();
        Placement placement = ChoosePlacement(newSize);
        FindCertificateInTail();
        std::uint32_t initializedDelta = 0;
        const std::size_t fileAlignment = headers_.fileAlignment;

        if (placement == Placement::Reuse) {
            PeSection& section = headers_.sections[*resourceIndex_];
            AddInput(0, section.pointerToRawData);
            AddResources();
            AddZeros(section.sizeOfRawData - newSize);
            AddInput(std::size_t{section.pointerToRawData} + section.sizeOfRawData, tailStart_);
            section.virtualSize = static_cast<std::uint32_t>(newSize);
            resourceRva_ = section.virtualAddress;
            WriteSectionHeader(section);
        } else if (placement == Placement::GrowInPlace) {
            PeSection& section = headers_.sections[*resourceIndex_];
            std::uint32_t oldRaw = section.sizeOfRawData;
            section.virtualSize = static_cast<std::uint32_t>(newSize);
            section.sizeOfRawData = Checked32(AlignUp(newSize, fileAlignment), "resource section");
            AddInput(0, section.pointerToRawData);
            AddResources();
            AddZeros(section.sizeOfRawData - newSize);
            if (section.characteristics & kSectionInitializedData) initializedDelta = section.sizeOfRawData - oldRaw;
            resourceRva_ = section.virtualAddress;
            WriteSectionHeader(section);
            if (relocationIndex_ && *relocationIndex_ == *resourceIndex_ + 1) MoveRelocations(section);
        } else {
            PeSection section = AppendedSection(newSize);
            AddInput(0, tailStart_);
            AddZeros(section.pointerToRawData - tailStart_);
            AddResources();
            AddZeros(section.sizeOfRawData - newSize);
            if (resourceIndex_) RenameOldResourceSection();
            WriteSectionHeader(section);
            SetField16(headers_.coffOffset + pefield::kNumberOfSections,
                       static_cast<std::uint16_t>(headers_.sections.size() + 1));
            headers_.sections.push_back(section);
            initializedDelta = section.sizeOfRawData;
            resourceRva_ = section.virtualAddress;
        }
        const PeSection& resources =
            placement == Placement::Append ? headers_.sections.back() : headers_.sections[*resourceIndex_];
        SetDirectory(kResourceDirectory, {resources.virtualAddress, resources.virtualSize});

        newTailStart_ = newSize_;
        if (cutSize_ != 0) {
            AddInput(tailStart_, cutStart_);
            AddInput(cutStart_ + cutSize_, image_.size());
        } else {
            AddInput(tailStart_, image_.size());
        }

        if (headers_.Directory(kCertificateDirectory).size != 0) SetDirectory(kCertificateDirectory, {0, 0});
        UpdateSizes(initializedDelta);
        FixFileOffsets();
    }

    // Writes the pieces; the changed header fields replace the input's bytes where they lie.
    void Emit(pefile::ByteSink& sink) const {
        std::size_t at = 0;  // offset in the new file
        std::size_t fieldsWritten = 0;
        for (const Piece& piece : pieces_) {
            switch (piece.kind) {
            case Piece::Kind::Input: fieldsWritten += EmitInput(sink, at, piece.from, piece.length); break;
            case Piece::Kind::Zeros: sink.AppendZeros(piece.length); break;
            case Piece::Kind::Resources: builder_.WriteTo(sink, resourceRva_); break;
            }
            at += piece.length;
        }
        // A field outside the kept ranges would be lost: only a damaged file can place one so.
        if (fieldsWritten != fields_.size())
            throw FormatError("Not a valid module file: its headers lie outside the file");
    }

    // Returns the number of changed fields written in place of input bytes.
    std::size_t EmitInput(pefile::ByteSink& sink, std::size_t at, std::size_t from, std::size_t length) const {
        std::span<const std::uint8_t> input = image_.subspan(from, length);
        std::size_t done = 0;
        std::size_t written = 0;
        for (auto field = fields_.lower_bound(at); field != fields_.end() && field->first < at + length; ++field) {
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

    // Changed fields live at offsets that keep their place in the new file (the headers and the
    // sections before the moved ones).
    void SetField(std::size_t offset, std::span<const std::uint8_t> bytes) {
        fields_[offset].assign(bytes.begin(), bytes.end());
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
        if (!resourceIndex_) return Placement::Append;
        const std::size_t index = *resourceIndex_;
        const PeSection& section = headers_.sections[index];
        const std::size_t count = headers_.sections.size();
        // Rewriting in place must never touch the headers or another section's raw data
        // (a damaged file may claim either).
        if (section.sizeOfRawData == 0 || section.pointerToRawData % headers_.fileAlignment != 0 ||
            section.pointerToRawData < headersEnd_ || SharesRawData(index))
            return Placement::Append;
        bool onlyRelocationsFollow =
            index + 1 == count || (index + 2 == count && relocationIndex_ && *relocationIndex_ == index + 1);
        if (onlyRelocationsFollow && RawDataEndsWithResources()) return Placement::GrowInPlace;
        std::size_t room = index + 1 < count ? headers_.sections[index + 1].virtualAddress - section.virtualAddress
                                             : std::numeric_limits<std::size_t>::max();
        if (newSize <= section.sizeOfRawData && newSize <= room &&
            section.pointerToRawData + std::size_t{section.sizeOfRawData} <= tailStart_)
            return Placement::Reuse;
        return Placement::Append;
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

    // Growing in place moves the raw data behind the resource section: allowed only when that is
    // nothing but the relocations (and the overlay).
    bool RawDataEndsWithResources() const {
        const PeSection& resources = headers_.sections[*resourceIndex_];
        std::size_t resourceEnd = std::size_t{resources.pointerToRawData} + resources.sizeOfRawData;
        if (resourceEnd > image_.size()) return false;
        for (std::size_t i = 0; i < headers_.sections.size(); ++i) {
            const PeSection& other = headers_.sections[i];
            if (i == *resourceIndex_ || other.sizeOfRawData == 0) continue;
            bool isMovedRelocations = relocationIndex_ && i == *relocationIndex_ && i == *resourceIndex_ + 1;
            if (isMovedRelocations) {
                if (other.pointerToRawData < resourceEnd ||
                    std::size_t{other.pointerToRawData} + other.sizeOfRawData > image_.size())
                    return false;
            } else if (std::size_t{other.pointerToRawData} + other.sizeOfRawData > resources.pointerToRawData) {
                return false;
            }
        }
        return true;
    }

    void MoveRelocations(const PeSection& resources) {
        PeSection& relocations = headers_.sections[*relocationIndex_];
        std::uint32_t newAddress =
            Checked32(AlignUp(std::size_t{resources.virtualAddress} + resources.virtualSize, headers_.sectionAlignment),
                      "image size");
        std::uint32_t shift = newAddress - relocations.virtualAddress;
        std::size_t from = relocations.pointerToRawData;
        relocations.pointerToRawData = Checked32(newSize_, "file size");
        relocations.virtualAddress = newAddress;
        AddInput(from, from + relocations.sizeOfRawData);
        WriteSectionHeader(relocations);
        PeDataDirectory directory = headers_.Directory(kRelocationDirectory);
        SetDirectory(kRelocationDirectory, {directory.rva + shift, directory.size});
    }

    PeSection AppendedSection(std::size_t newSize) const {
        std::size_t slot = headers_.sectionTableOffset + headers_.sections.size() * kSectionHeaderSize;
        std::size_t firstRaw = headers_.sizeOfHeaders;
        for (const auto& section : headers_.sections) {
            if (section.sizeOfRawData != 0) firstRaw = std::min<std::size_t>(firstRaw, section.pointerToRawData);
        }
        bool free = slot + kSectionHeaderSize <= firstRaw && slot + kSectionHeaderSize <= image_.size() &&
                    std::all_of(image_.begin() + static_cast<std::ptrdiff_t>(slot),
                                image_.begin() + static_cast<std::ptrdiff_t>(slot + kSectionHeaderSize),
                                [](std::uint8_t b) { return b == 0; });
        if (!free)
            throw FormatError("The module has no room for another section header; its resources cannot be written");
        if (headers_.sections.size() >= 96)
            throw FormatError("The module has too many sections to add a resource section");
        PeSection section;
        section.headerOffset = slot;
        std::copy_n(".rsrc\0\0\0", 8, section.name);
        std::size_t end = headers_.sizeOfHeaders;
        for (const auto& other : headers_.sections)
            end = std::max<std::size_t>(end, other.virtualAddress + other.MappedExtent(headers_.sectionAlignment));
        section.virtualAddress = Checked32(AlignUp(end, headers_.sectionAlignment), "image size");
        section.virtualSize = static_cast<std::uint32_t>(newSize);
        section.sizeOfRawData = Checked32(AlignUp(newSize, headers_.fileAlignment), "resource section");
        section.pointerToRawData = Checked32(AlignUp(tailStart_, headers_.fileAlignment), "file size");
        section.characteristics = kSectionInitializedData | kSectionMemoryRead;
        return section;
    }

    // The old section stays (code may refer into it) but no longer holds the resources; a new
    // name keeps tools that look for the resources by name from taking it.
    void RenameOldResourceSection() {
        PeSection& old = headers_.sections[*resourceIndex_];
        std::copy_n(".oldrsrc", 8, old.name);
        WriteSectionHeader(old);
    }

    void WriteSectionHeader(const PeSection& section) {
        std::size_t at = section.headerOffset;
        SetField(at, std::span(reinterpret_cast<const std::uint8_t*>(section.name), 8));
        SetField32(at + pefield::kSectionVirtualSize, section.virtualSize);
        SetField32(at + pefield::kSectionVirtualAddress, section.virtualAddress);
        SetField32(at + pefield::kSectionSizeOfRawData, section.sizeOfRawData);
        SetField32(at + pefield::kSectionPointerToRawData, section.pointerToRawData);
        SetField32(at + pefield::kSectionCharacteristics, section.characteristics);
    }

    void SetDirectory(std::size_t index, PeDataDirectory directory) {
        std::size_t at = headers_.dataDirectoryOffset + 8 * index;
        SetField32(at, directory.rva);
        SetField32(at + 4, directory.size);
        headers_.directories[index] = directory;
    }

    // The bytes after the last section are kept, minus a certificate table lying there (a
    // signature cannot survive the change, and a broken one is worse than none).
    void FindCertificateInTail() {
        PeDataDirectory certificate = headers_.Directory(kCertificateDirectory);
        if (certificate.size != 0 && certificate.rva >= tailStart_ &&
            std::size_t{certificate.rva} + certificate.size <= image_.size()) {
            cutStart_ = certificate.rva;
            cutSize_ = certificate.size;
        }
    }

    // Where an old file offset into the overlay lies in the new file.
    std::optional<std::uint32_t> MovedTailOffset(std::uint32_t offset) const {
        if (offset < tailStart_ || offset > image_.size()) return std::nullopt;
        std::size_t inTail = offset - tailStart_;
        if (cutSize_ != 0 && offset >= cutStart_) {
            if (offset < cutStart_ + cutSize_) return std::nullopt;  // pointed into the dropped signature
            inTail -= cutSize_;
        }
        return Checked32(newTailStart_ + inTail, "file size");
    }

    void UpdateSizes(std::uint32_t initializedDelta) {
        std::size_t end = 0;
        for (const auto& section : headers_.sections)
            end = std::max<std::size_t>(end, std::size_t{section.virtualAddress} + section.MappedSize());
        SetField32(headers_.optionalOffset + pefield::kSizeOfImage,
                   Checked32(AlignUp(end, headers_.sectionAlignment), "image size"));
        SetField32(headers_.optionalOffset + pefield::kSizeOfInitializedData,
                   headers_.sizeOfInitializedData + initializedDelta);
    }

    // File offsets that pointed into the overlay follow it: the COFF symbol table and the debug
    // directory's raw data (real files keep debug data there).
    void FixFileOffsets() {
        if (headers_.pointerToSymbolTable != 0) {
            if (auto moved = MovedTailOffset(headers_.pointerToSymbolTable))
                SetField32(headers_.coffOffset + pefield::kPointerToSymbolTable, *moved);
        }
        PeDataDirectory debug = headers_.Directory(kDebugDirectory);
        if (debug.rva == 0 || debug.size == 0) return;
        const PeSection* section = headers_.SectionOfRva(debug.rva);
        if (section == nullptr) return;
        bool moved = resourceIndex_ && section == &headers_.sections[*resourceIndex_];
        moved = moved || (relocationIndex_ && section == &headers_.sections[*relocationIndex_]);
        if (moved) return;  // the directory itself was rewritten or moved: nothing of ours to fix
        std::size_t offsetInSection = debug.rva - section->virtualAddress;
        using pefield::kDebugEntrySize;
        ByteReader input(image_, "module file");
        for (std::size_t at = 0; at + kDebugEntrySize <= debug.size; at += kDebugEntrySize) {
            std::size_t entry = std::size_t{section->pointerToRawData} + offsetInSection + at;
            if (offsetInSection + at + kDebugEntrySize > section->sizeOfRawData || entry + kDebugEntrySize > tailStart_)
                break;
            input.Seek(entry + pefield::kDebugPointerToRawData);
            std::uint32_t pointer = input.U32();
            if (auto movedPointer = MovedTailOffset(pointer))
                SetField32(entry + pefield::kDebugPointerToRawData, *movedPointer);
        }
    }

    std::span<const std::uint8_t> image_;
    const ByteSource* source_;  // holds the image's bytes, when it is an opened file
    PeHeaders headers_;
    ResourceSectionBuilder builder_;
    std::size_t headersEnd_ = 0;
    std::size_t tailStart_ = 0;
    std::size_t newTailStart_ = 0;
    std::size_t cutStart_ = 0;
    std::size_t cutSize_ = 0;
    std::uint32_t resourceRva_ = 0;
    std::vector<Piece> pieces_;
    std::size_t newSize_ = 0;                                  // the new file's length so far
    std::map<std::size_t, std::vector<std::uint8_t>> fields_;  // changed bytes by file offset
    std::optional<std::size_t> resourceIndex_;
    std::optional<std::size_t> relocationIndex_;
};

}  // namespace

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

void WritePeFileResources(const std::string& path, std::span<const ResourceToWrite> resources) {
    WritePeFileResourcesWithSeam(path, resources, {});
}

void WritePeFileResourcesWithSeam(const std::string& path, const std::vector<RawResource>& resources,
                                  const std::function<void(const std::string& tempPath)>& afterTempWritten) {
    WritePeFileResourcesWithSeam(path, ResourcesToWrite(resources), afterTempWritten);
}

void WritePeFileResourcesWithSeam(const std::string& path, std::span<const ResourceToWrite> resources,
                                  const std::function<void(const std::string& tempPath)>& afterTempWritten) {
    pefile::ReplaceFileAtomically(
        path,
        [&](pefile::ByteSink& sink) {
            // Mapped only once the file is known to be writable, and released before the rename:
            // Windows refuses to open for writing, or to replace, a file that is mapped.
            std::shared_ptr<const pefile::MappedFile> input = pefile::MappedFile::Open(path);
            ReplacePeResources(input->Bytes(), resources, sink, input.get());
        },
        afterTempWritten);
}

}  // namespace kestrand
