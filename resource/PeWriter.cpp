// Replacing the resource set of a PE image: a new resource section is laid out from the list
// and put where it breaks nothing; every header field that depends on it is brought up to date
// and every other byte of the file is kept (other sections, overlay, debug data).
#include <algorithm>
#include <limits>
#include <map>

#include "Errors.h"
#include "PeFile.h"
#include "PeHeaders.h"
#include "PeImage.h"

namespace kestrand {

namespace {

// In a resource directory entry this bit marks an offset rather than a value: on the first word a
// name string instead of a number, on the second a further table instead of a data entry.
constexpr std::uint32_t kHighBit = 0x80000000u;
constexpr std::size_t kDebugEntrySize = 28;

using LanguageMap = std::map<std::uint16_t, const std::vector<std::uint8_t>*>;
using NameMap = std::map<TResourceId, LanguageMap>;
using TypeMap = std::map<TResourceId, NameMap>;

[[noreturn]] void InvalidName(const std::u16string& name) {
#ifdef _WIN32
    constexpr std::uint32_t kInvalidParameter = 87;  // ERROR_INVALID_PARAMETER
#else
    constexpr std::uint32_t kInvalidParameter = 22;  // EINVAL
#endif
    throw SystemError(kInvalidParameter, "Invalid resource name \"" + TResourceId(name).ToNarrow() + "\"");
}

char16_t UpperCase(char16_t c) {
    // Latin letters (with Latin-1 and Latin Extended-A), Greek and Cyrillic: the letters
    // resource names use in practice; the loader upper-cases what it is asked for the same way.
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
        // In these two stretches the capitals have odd codes, elsewhere in the block even ones:
        // 0x13A is even, so lower, and gives 0x139, while 0x101 is odd and gives 0x100.
        bool oddPairs = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        bool lower = oddPairs ? (c % 2 == 0) : (c % 2 == 1);
        return lower ? static_cast<char16_t>(c - 1) : c;
    }
    if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return static_cast<char16_t>(c - 0x20);
    if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
    if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
    return c;
}

// As the system's update functions store identifiers: "#123" is the number 123, other names upper case.
TResourceId NormalizeId(const TResourceId& id) {
    if (id.IsNumber()) return id;
    const std::u16string& name = id.Name();
    // The number is decimal and limited to 16 bits: "#10" gives 10, while "#" alone, "#1a" and
    // "#70000" raise.
    if (!name.empty() && name[0] == u'#') {
        std::uint32_t value = 0;
        if (name.size() < 2) InvalidName(name);
        for (std::size_t i = 1; i < name.size(); ++i) {
            if (name[i] < u'0' || name[i] > u'9') InvalidName(name);
            value = value * 10 + (name[i] - u'0');
            // Checked after each digit, so value stays below 655360 and cannot wrap however many
            // digits follow.
            if (value > 0xFFFF) InvalidName(name);
        }
        return TResourceId(static_cast<std::uint16_t>(value));
    }
    std::u16string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(), UpperCase);
    return TResourceId(std::move(upper));
}

// The set the file ends up holding: later entries replace earlier ones, empty ones remove them.
TypeMap ResourceTree(const std::vector<RawResource>& resources) {
    // The maps keep pointers to the caller's data vectors, not copies, so resources must outlive
    // the tree. Map order later becomes the order of the directory entries, which the PE format
    // wants sorted with names before numbers.
    TypeMap tree;
    for (const auto& resource : resources) {
        TResourceId type = NormalizeId(resource.type);
        TResourceId name = NormalizeId(resource.name);
        if (!resource.data.empty()) {
            tree[type][name][resource.language] = &resource.data;
            continue;
        }
        // An empty entry takes away only what came before it in the list; the same resource listed
        // again afterwards is added anew. Emptied name and type nodes go too, or the section would
        // hold tables without entries.
        auto typeIt = tree.find(type);
        if (typeIt == tree.end()) continue;
        auto nameIt = typeIt->second.find(name);
        if (nameIt == typeIt->second.end()) continue;
        nameIt->second.erase(resource.language);
        if (nameIt->second.empty()) typeIt->second.erase(nameIt);
        if (typeIt->second.empty()) tree.erase(typeIt);
    }
    return tree;
}

// Works for a nonzero alignment that need not be a power of two: AlignUp(0x1234, 0x200) is 0x1400,
// and a multiple stays as it is.
std::size_t AlignUp(std::size_t value, std::size_t alignment) { return (value + alignment - 1) / alignment * alignment; }

std::uint32_t Checked32(std::size_t value, const char* what) {
    if (value > std::numeric_limits<std::uint32_t>::max()) throw FormatError(std::string("The module would grow too large: ") + what);
    return static_cast<std::uint32_t>(value);
}

void Put16(std::span<std::uint8_t> out, std::size_t at, std::uint16_t value) {
    out[at] = static_cast<std::uint8_t>(value);
    out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::span<std::uint8_t> out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t Get32(std::span<const std::uint8_t> bytes, std::size_t at) {
    // The top byte is widened before its shift, because a byte of 0x80 or more moved up 24 bits
    // does not fit the int that shifts promote to.
    return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16) |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Lays out the resource section: every directory table (root, name tables, language tables),
// then the name strings, then the data entries (4-aligned), then the data (each 8-aligned).
class ResourceSectionBuilder {
public:
    // Sizes are planned once, before a placement is chosen, and BuildInto takes its starting
    // offsets from them. The tree is held by reference and must neither change nor go away in
    // between.
    explicit ResourceSectionBuilder(const TypeMap& tree) : tree_(tree) { Plan(); }

    std::size_t Size() const { return size_; }

    // Fills `out` (Size() bytes, zeroed) with the section as it lies at `sectionRva`; written in
    // place so that a large module is not copied once more.
    void BuildInto(std::span<std::uint8_t> out, std::uint32_t sectionRva) const {
        // Five cursors run through the areas Plan measured, so one walk over the tree can write
        // each parent entry with the offset its child is about to get. Offsets count from the
        // start of the section; the data entries alone hold an RVA.
        std::size_t nameTable = rootSize_;
        std::size_t languageTable = rootSize_ + nameTablesSize_;
        std::size_t stringAt = stringsStart_;
        std::size_t entryAt = entriesStart_;
        std::size_t dataAt = dataStart_;

        auto writeId = [&](std::size_t at, const TResourceId& id) {
            if (id.IsNumber()) {
                Put32(out, at, id.Number());
                return;
            }
            // A name is stored as a 16-bit length and its UTF-16 units with no terminator: "AB"
            // takes 2 + 2 * 2 = 6 bytes. Moving stringAt on afterwards keeps the next name clear
            // of it.
            Put32(out, at, kHighBit | static_cast<std::uint32_t>(stringAt));
            Put16(out, stringAt, static_cast<std::uint16_t>(id.Name().size()));
            for (std::size_t i = 0; i < id.Name().size(); ++i) Put16(out, stringAt + 2 + 2 * i, id.Name()[i]);
            stringAt += 2 + 2 * id.Name().size();
        };

        WriteTableHeader(out, 0, tree_);
        std::size_t typeEntry = 16;
        for (const auto& [type, names] : tree_) {
            writeId(typeEntry, type);
            Put32(out, typeEntry + 4, kHighBit | static_cast<std::uint32_t>(nameTable));
            typeEntry += 8;
            WriteTableHeader(out, nameTable, names);
            std::size_t nameEntry = nameTable + 16;
            // An entry is 8 bytes behind a 16-byte header, so a table with 3 names takes 16 + 8 *
            // 3 = 40 bytes and the next type's table starts right after.
            nameTable += 16 + 8 * names.size();
            for (const auto& [name, languages] : names) {
                writeId(nameEntry, name);
                Put32(out, nameEntry + 4, kHighBit | static_cast<std::uint32_t>(languageTable));
                nameEntry += 8;
                WriteTableHeader(out, languageTable, languages);
                std::size_t languageEntry = languageTable + 16;
                languageTable += 16 + 8 * languages.size();
                for (const auto& [language, data] : languages) {
                    Put32(out, languageEntry, language);
                    Put32(out, languageEntry + 4, static_cast<std::uint32_t>(entryAt));
                    languageEntry += 8;
                    // The loader wants the data's address in the image here, not its offset in the
                    // section: with the section at 0x5000 and data at offset 0x58 the field holds
                    // 0x5058. That ties the built bytes to sectionRva, so moving the section means
                    // building again.
                    Put32(out, entryAt, static_cast<std::uint32_t>(sectionRva + dataAt));
                    Put32(out, entryAt + 4, static_cast<std::uint32_t>(data->size()));
                    entryAt += 16;
                    std::copy(data->begin(), data->end(), out.begin() + static_cast<std::ptrdiff_t>(dataAt));
                    // The same rounding as in Plan; a difference would carry the last data past
                    // Size().
                    dataAt = AlignUp(dataAt + data->size(), 8);
                }
            }
        }
    }

private:
    template <typename Map>
    static void WriteTableHeader(std::span<std::uint8_t> out, std::size_t at, const Map& entries) {
        // Languages are numbers, so their tables count no names. The first 12 header bytes (flags,
        // time stamp, version) are left alone and stay zero only because the buffer came zeroed.
        std::size_t named = 0;
        for (const auto& entry : entries) {
            if constexpr (std::is_same_v<typename Map::key_type, TResourceId>) {
                if (entry.first.IsName()) ++named;
            }
        }
        Put16(out, at + 12, static_cast<std::uint16_t>(named));
        Put16(out, at + 14, static_cast<std::uint16_t>(entries.size() - named));
    }

    // Measures the areas in the order they lie. One numbered type with one numbered name, one
    // language and 10 bytes of data: three tables of 24 bytes end at 72, there are no strings, the
    // entry runs to 88, and the data rounded to 16 gives a size of 104. An empty tree still gives
    // a 16-byte root table.
    void Plan() {
        std::size_t strings = 0;
        std::size_t dataEntries = 0;
        std::size_t dataBytes = 0;
        auto countName = [&](const TResourceId& id) {
            if (id.IsName()) {
                if (id.Name().size() > 0xFFFF) throw FormatError("A resource name is too long");
                strings += 2 + 2 * id.Name().size();
            }
        };
        if (tree_.size() > 0xFFFF) throw FormatError("Too many resource types");
        rootSize_ = 16 + 8 * tree_.size();
        for (const auto& [type, names] : tree_) {
            countName(type);
            if (names.size() > 0xFFFF) throw FormatError("Too many resources of one type");
            nameTablesSize_ += 16 + 8 * names.size();
            for (const auto& [name, languages] : names) {
                countName(name);
                languageTablesSize_ += 16 + 8 * languages.size();
                dataEntries += languages.size();
                for (const auto& language : languages) dataBytes = AlignUp(dataBytes + language.second->size(), 8);
            }
        }
        stringsStart_ = rootSize_ + nameTablesSize_ + languageTablesSize_;
        entriesStart_ = AlignUp(stringsStart_ + strings, 4);
        dataStart_ = AlignUp(entriesStart_ + 16 * dataEntries, 8);
        size_ = dataStart_ + dataBytes;
        // Called for its check alone; BuildInto and Rewrite cast this size and the offsets within
        // it to 32 bits without looking again.
        Checked32(size_, "the resources exceed 4 GB");
    }

    const TypeMap& tree_;
    std::size_t rootSize_ = 0;
    std::size_t nameTablesSize_ = 0;
    std::size_t languageTablesSize_ = 0;
    std::size_t stringsStart_ = 0;
    std::size_t entriesStart_ = 0;
    std::size_t dataStart_ = 0;
    std::size_t size_ = 0;
};

// Where the new resource section goes (the safest known rule): grow in place when it is the last
// section or followed only by the relocations (nothing refers into those but their directory
// entry, so they may move); otherwise reuse the old section when the new data fits; otherwise
// append a section and leave the old bytes unreferenced. Moving any other section would break
// the code and data that refer into it.
enum class Placement { GrowInPlace, Reuse, Append };

// Parses and checks the image, picks a placement and builds the new file. headers_ starts as the
// old state and is changed along with the output bytes, so the later steps see the new layout;
// this also makes Rewrite a one-time call on an object. image_ stays the source for the bytes that
// are moved.
class ImageRewriter {
public:
    ImageRewriter(std::span<const std::uint8_t> image, const TypeMap& tree)
        : image_(image), headers_(ParsePeHeaders(image)), builder_(tree) {
        if (headers_.directories.size() <= kResourceDirectory)
            throw FormatError("Not a valid module file: it has no resource directory entry");
        // The loader wants the sections in address order, none overlapping the next; placing a
        // resource section safely relies on the same.
        for (std::size_t i = 1; i < headers_.sections.size(); ++i) {
            const PeSection& previous = headers_.sections[i - 1];
            if (previous.virtualAddress + previous.MappedExtent(headers_.sectionAlignment) > headers_.sections[i].virtualAddress)
                throw FormatError("Not a valid module file: its sections overlap or are not in address order");
        }
        // The stated header size can fall short of the section table, so the larger end counts as
        // the boundary raw data must not cross.
        headersEnd_ = std::max<std::size_t>(headers_.sizeOfHeaders,
                                            headers_.sectionTableOffset + headers_.sections.size() * kSectionHeaderSize);
        // The overlay starts after the last raw data, yet not inside the headers, and not past the
        // file when a section claims more bytes than exist.
        tailStart_ = std::min(std::max(headers_.EndOfSectionData(), headersEnd_), image_.size());
        FindSections();
    }

    bool HasResourceDirectory() const {
        PeDataDirectory directory = headers_.Directory(kResourceDirectory);
        return directory.rva != 0 && directory.size != 0;
    }

    std::vector<std::uint8_t> Rewrite() {
        std::size_t newSize = builder_.Size();
        Placement placement = ChoosePlacement(newSize);
        // Has to run before FixFileOffsets, since it records the cut that MovedTailOffset
        // subtracts.
        std::vector<std::uint8_t> tail = TailWithoutCertificate();
        std::vector<std::uint8_t> out;
        std::uint32_t initializedDelta = 0;
        const std::size_t fileAlignment = headers_.fileAlignment;

        if (placement == Placement::Reuse) {
            PeSection& section = headers_.sections[*resourceIndex_];
            out.reserve(tailStart_ + tail.size());
            out.assign(image_.begin(), image_.begin() + static_cast<std::ptrdiff_t>(tailStart_));
            // Clears the whole old raw area: BuildInto relies on zeros, and a smaller set would
            // otherwise leave old resource bytes behind it. The raw size is kept, so no other
            // section moves.
            std::fill_n(out.begin() + section.pointerToRawData, section.sizeOfRawData, 0);
            builder_.BuildInto(std::span(out).subspan(section.pointerToRawData, newSize), section.virtualAddress);
            section.virtualSize = static_cast<std::uint32_t>(newSize);
            WriteSectionHeader(out, section);
            newTailStart_ = out.size();
            out.insert(out.end(), tail.begin(), tail.end());
            SetDirectory(out, kResourceDirectory, {section.virtualAddress, section.virtualSize});
        } else if (placement == Placement::GrowInPlace) {
            PeSection& section = headers_.sections[*resourceIndex_];
            std::uint32_t oldRaw = section.sizeOfRawData;
            section.virtualSize = static_cast<std::uint32_t>(newSize);
            section.sizeOfRawData = Checked32(AlignUp(newSize, fileAlignment), "resource section");
            out.reserve(std::size_t{section.pointerToRawData} + section.sizeOfRawData + image_.size() - section.pointerToRawData);
            out.assign(image_.begin(), image_.begin() + section.pointerToRawData);
            out.resize(section.pointerToRawData + std::size_t{section.sizeOfRawData}, 0);
            builder_.BuildInto(std::span(out).subspan(section.pointerToRawData, newSize), section.virtualAddress);
            // A shrinking section makes this difference wrap, and the unsigned sum in UpdateSizes
            // wraps it back: 0x200 - 0x600 is 0xFFFFFC00, and added to 0x2000 that gives 0x1C00.
            if (section.characteristics & kSectionInitializedData) initializedDelta = section.sizeOfRawData - oldRaw;
            WriteSectionHeader(out, section);
            // Comes after the section's bytes are in out, because the relocations go at its
            // current end, and before newTailStart_ is taken, because the overlay follows them.
            if (relocationIndex_ && *relocationIndex_ == *resourceIndex_ + 1) MoveRelocations(out, section);
            newTailStart_ = out.size();
            out.insert(out.end(), tail.begin(), tail.end());
            SetDirectory(out, kResourceDirectory, {section.virtualAddress, section.virtualSize});
        } else {
            PeSection section = AppendedSection(newSize);
            out.reserve(std::size_t{section.pointerToRawData} + section.sizeOfRawData + tail.size());
            out.assign(image_.begin(), image_.begin() + static_cast<std::ptrdiff_t>(tailStart_));
            out.resize(section.pointerToRawData + std::size_t{section.sizeOfRawData}, 0);
            builder_.BuildInto(std::span(out).subspan(section.pointerToRawData, newSize), section.virtualAddress);
            if (resourceIndex_) RenameOldResourceSection(out);
            WriteSectionHeader(out, section);
            Put16(out, headers_.coffOffset + 2, static_cast<std::uint16_t>(headers_.sections.size() + 1));
            // Added only now: the header slot and the count above were worked out from the old
            // number of sections, while UpdateSizes needs the new section in the list.
            headers_.sections.push_back(section);
            initializedDelta = section.sizeOfRawData;
            newTailStart_ = out.size();
            out.insert(out.end(), tail.begin(), tail.end());
            SetDirectory(out, kResourceDirectory, {section.virtualAddress, section.virtualSize});
        }

        // Cleared even when no bytes were cut from the tail, for a signature over the old content
        // no longer matches.
        if (headers_.Directory(kCertificateDirectory).size != 0) SetDirectory(out, kCertificateDirectory, {0, 0});
        UpdateSizes(out, initializedDelta);
        FixFileOffsets(out);
        // Last of all, since the sum covers the whole finished file, headers included. A file that
        // carried 0 here keeps 0.
        if (headers_.checkSum != 0) {
            std::size_t field = headers_.optionalOffset + PeHeaders::kCheckSumField;
            Put32(out, field, ComputePeCheckSum(out, field));
        }
        return out;
    }

private:
    // Indexes are kept, not pointers, because adding a section may move the vector's elements. A
    // directory that starts in the middle of a section sets no index, and for the resources that
    // leads to Append.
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
        // Address space up to the next section: 0x2000 for a section at 0x5000 followed by one at
        // 0x7000. Raw size alone is no proof of fit, as the mapped bytes must also stay below the
        // neighbour.
        std::size_t room = index + 1 < count ? headers_.sections[index + 1].virtualAddress - section.virtualAddress
                                             : std::numeric_limits<std::size_t>::max();
        // Reuse writes into a copy of the file that ends at tailStart_, so the old raw area has to
        // lie wholly before it.
        if (newSize <= section.sizeOfRawData && newSize <= room && section.pointerToRawData + std::size_t{section.sizeOfRawData} <= tailStart_)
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
            // Only a relocation section right behind the resources in the table may lie after them
            // in the file; MoveRelocations copies it, so its bytes must exist and must not begin
            // inside the resource data.
            bool isMovedRelocations = relocationIndex_ && i == *relocationIndex_ && i == *resourceIndex_ + 1;
            if (isMovedRelocations) {
                if (other.pointerToRawData < resourceEnd ||
                    std::size_t{other.pointerToRawData} + other.sizeOfRawData > image_.size())
                    return false;
            } else if (std::size_t{other.pointerToRawData} + other.sizeOfRawData > resources.pointerToRawData) {
                // Growing would lose these bytes, as the output keeps the old content only up to
                // the resource section's start and then adds the overlay.
                return false;
            }
        }
        return true;
    }

    void MoveRelocations(std::vector<std::uint8_t>& out, const PeSection& resources) {
        PeSection& relocations = headers_.sections[*relocationIndex_];
        auto first = image_.begin() + relocations.pointerToRawData;
        // With resources at 0x5000 growing to 0x1234 bytes and 0x1000 alignment the relocations
        // land at 0x7000; if they were at 0x6000 the shift is 0x1000. The same shift is applied to
        // the directory, and the unsigned sum also comes out right when the move is downward.
        std::uint32_t newAddress = Checked32(
            AlignUp(std::size_t{resources.virtualAddress} + resources.virtualSize, headers_.sectionAlignment), "image size");
        std::uint32_t shift = newAddress - relocations.virtualAddress;
        // out ends on a file alignment boundary here, because the resource section starts on one
        // and its raw size was rounded up.
        relocations.pointerToRawData = static_cast<std::uint32_t>(out.size());
        relocations.virtualAddress = newAddress;
        out.insert(out.end(), first, first + relocations.sizeOfRawData);
        WriteSectionHeader(out, relocations);
        PeDataDirectory directory = headers_.Directory(kRelocationDirectory);
        SetDirectory(out, kRelocationDirectory, {directory.rva + shift, directory.size});
    }

    PeSection AppendedSection(std::size_t newSize) const {
        std::size_t slot = headers_.sectionTableOffset + headers_.sections.size() * kSectionHeaderSize;
        std::size_t firstRaw = headers_.sizeOfHeaders;
        for (const auto& section : headers_.sections) {
            if (section.sizeOfRawData != 0) firstRaw = std::min<std::size_t>(firstRaw, section.pointerToRawData);
        }
        // The slot must be zero and lie before the first raw data, or another header would
        // overwrite bytes something else uses. Zeros also give the header fields that
        // WriteSectionHeader does not set their proper value.
        bool free = slot + kSectionHeaderSize <= firstRaw && slot + kSectionHeaderSize <= image_.size() &&
                    std::all_of(image_.begin() + static_cast<std::ptrdiff_t>(slot),
                                image_.begin() + static_cast<std::ptrdiff_t>(slot + kSectionHeaderSize),
                                [](std::uint8_t b) { return b == 0; });
        if (!free) throw FormatError("The module has no room for another section header; its resources cannot be written");
        if (headers_.sections.size() >= 96) throw FormatError("The module has too many sections to add a resource section");
        PeSection section;
        section.headerOffset = slot;
        std::copy_n(".rsrc\0\0\0", 8, section.name);
        std::size_t end = headers_.sizeOfHeaders;
        for (const auto& other : headers_.sections)
            end = std::max<std::size_t>(end, other.virtualAddress + other.MappedExtent(headers_.sectionAlignment));
        section.virtualAddress = Checked32(AlignUp(end, headers_.sectionAlignment), "image size");
        section.virtualSize = static_cast<std::uint32_t>(newSize);
        section.sizeOfRawData = Checked32(AlignUp(newSize, headers_.fileAlignment), "resource section");
        // Raw data goes where the overlay began, rounded up: 0x3A10 with 0x200 alignment becomes
        // 0x3C00. The resize in Rewrite fills the gap with zeros, and the overlay follows the new
        // section.
        section.pointerToRawData = Checked32(AlignUp(tailStart_, headers_.fileAlignment), "file size");
        section.characteristics = kSectionInitializedData | kSectionMemoryRead;
        return section;
    }

    // The old section stays (code may refer into it) but no longer holds the resources; a new
    // name keeps tools that look for the resources by name from taking it.
    void RenameOldResourceSection(std::vector<std::uint8_t>& out) {
        PeSection& old = headers_.sections[*resourceIndex_];
        std::copy_n(".oldrsrc", 8, old.name);
        WriteSectionHeader(out, old);
    }

    // Offsets 24 to 35, the section's relocation and line number fields, are skipped, so an
    // existing header keeps what it had there.
    static void WriteSectionHeader(std::vector<std::uint8_t>& out, const PeSection& section) {
        std::size_t at = section.headerOffset;
        std::copy_n(section.name, 8, out.begin() + static_cast<std::ptrdiff_t>(at));
        Put32(out, at + 8, section.virtualSize);
        Put32(out, at + 12, section.virtualAddress);
        Put32(out, at + 16, section.sizeOfRawData);
        Put32(out, at + 20, section.pointerToRawData);
        Put32(out, at + 36, section.characteristics);
    }

    // Writes the file and headers_ together, so that later Directory calls return the new value.
    // The index must be below directories.size().
    void SetDirectory(std::vector<std::uint8_t>& out, std::size_t index, PeDataDirectory directory) {
        std::size_t at = headers_.dataDirectoryOffset + 8 * index;
        Put32(out, at, directory.rva);
        Put32(out, at + 4, directory.size);
        headers_.directories[index] = directory;
    }

    // The bytes after the last section: kept, minus a certificate table lying there (a signature
    // cannot survive the change, and a broken one is worse than none).
    std::vector<std::uint8_t> TailWithoutCertificate() {
        std::vector<std::uint8_t> tail(image_.begin() + static_cast<std::ptrdiff_t>(tailStart_), image_.end());
        // For the certificate directory the rva field is a file offset, unlike the other
        // directories, so it can be compared with tailStart_ directly.
        PeDataDirectory certificate = headers_.Directory(kCertificateDirectory);
        if (certificate.size != 0 && certificate.rva >= tailStart_ &&
            std::size_t{certificate.rva} + certificate.size <= image_.size()) {
            auto first = tail.begin() + static_cast<std::ptrdiff_t>(certificate.rva - tailStart_);
            tail.erase(first, first + certificate.size);
            cutStart_ = certificate.rva;
            cutSize_ = certificate.size;
        }
        return tail;
    }

    // Where an old file offset into the overlay lies in the new file.
    std::optional<std::uint32_t> MovedTailOffset(std::uint32_t offset) const {
        // With a tail moved from 0x3000 to 0x3400 and 0x200 bytes cut at 0x3100, offset 0x3500
        // becomes 0x3400 + 0x500 - 0x200 = 0x3700. An offset ahead of the tail gives nothing, and
        // the callers then leave the field as it is.
        if (offset < tailStart_ || offset > image_.size()) return std::nullopt;
        std::size_t inTail = offset - tailStart_;
        if (cutSize_ != 0 && offset >= cutStart_) {
            if (offset < cutStart_ + cutSize_) return std::nullopt;  // pointed into the dropped signature
            inTail -= cutSize_;
        }
        return Checked32(newTailStart_ + inTail, "file size");
    }

    void UpdateSizes(std::vector<std::uint8_t>& out, std::uint32_t initializedDelta) {
        // Takes the end from headers_, so moved or added sections must be recorded there first. A
        // last section at 0x7000 with 0x234 mapped bytes and 0x1000 alignment gives an image size
        // of 0x8000.
        std::size_t end = 0;
        for (const auto& section : headers_.sections)
            end = std::max<std::size_t>(end, std::size_t{section.virtualAddress} + section.MappedSize());
        Put32(out, headers_.optionalOffset + PeHeaders::kSizeOfImageField,
              Checked32(AlignUp(end, headers_.sectionAlignment), "image size"));
        Put32(out, headers_.optionalOffset + PeHeaders::kSizeOfInitializedDataField,
              headers_.sizeOfInitializedData + initializedDelta);
    }

    // File offsets that pointed into the overlay follow it: the COFF symbol table and the debug
    // directory's raw data (real files keep debug data there).
    void FixFileOffsets(std::vector<std::uint8_t>& out) {
        if (headers_.pointerToSymbolTable != 0) {
            if (auto moved = MovedTailOffset(headers_.pointerToSymbolTable)) Put32(out, headers_.coffOffset + 8, *moved);
        }
        PeDataDirectory debug = headers_.Directory(kDebugDirectory);
        if (debug.rva == 0 || debug.size == 0) return;
        const PeSection* section = headers_.SectionOfRva(debug.rva);
        if (section == nullptr) return;
        bool moved = resourceIndex_ && section == &headers_.sections[*resourceIndex_];
        moved = moved || (relocationIndex_ && section == &headers_.sections[*relocationIndex_]);
        if (moved) return;  // the directory itself was rewritten or moved: nothing of ours to fix
        std::size_t offsetInSection = debug.rva - section->virtualAddress;
        for (std::size_t at = 0; at + kDebugEntrySize <= debug.size; at += kDebugEntrySize) {
            std::size_t entry = std::size_t{section->pointerToRawData} + offsetInSection + at;
            // The directory size comes from the file, so each entry is checked against its
            // section's raw data and the kept part of the file before it is read.
            if (offsetInSection + at + kDebugEntrySize > section->sizeOfRawData || entry + kDebugEntrySize > tailStart_) break;
            std::uint32_t pointer = Get32(out, entry + 24);
            if (auto movedPointer = MovedTailOffset(pointer)) Put32(out, entry + 24, *movedPointer);
        }
    }

    std::span<const std::uint8_t> image_;
    PeHeaders headers_;
    ResourceSectionBuilder builder_;
    std::size_t headersEnd_ = 0;
    std::size_t tailStart_ = 0;
    std::size_t newTailStart_ = 0;
    std::size_t cutStart_ = 0;
    std::size_t cutSize_ = 0;
    std::optional<std::size_t> resourceIndex_;
    std::optional<std::size_t> relocationIndex_;
};

}  // namespace

std::vector<std::uint8_t> ReplacePeResources(std::span<const std::uint8_t> image,
                                             const std::vector<RawResource>& resources) {
    // tree points into resources and the rewriter's builder refers to tree, so both have to live
    // until Rewrite returns.
    TypeMap tree = ResourceTree(resources);
    ImageRewriter rewriter(image, tree);
    // Nothing to take away and nothing to add: the file stays as it is, a signature included.
    if (tree.empty() && !rewriter.HasResourceDirectory()) return std::vector<std::uint8_t>(image.begin(), image.end());
    // An empty tree over an existing directory also comes this way; the result then holds a bare
    // root table with no entries.
    return rewriter.Rewrite();
}

void WritePeFileResources(const std::string& path, const std::vector<RawResource>& resources) {
    WritePeFileResourcesWithSeam(path, resources, {});
}

void WritePeFileResourcesWithSeam(const std::string& path, const std::vector<RawResource>& resources,
                                  const std::function<void(const std::string& tempPath)>& afterTempWritten) {
    std::vector<std::uint8_t> image = pefile::ReadWholeFile(path);
    // Runs before anything is written, so an image that is refused leaves the file untouched.
    std::vector<std::uint8_t> rewritten = ReplacePeResources(image, resources);
    pefile::ReplaceFileAtomically(path, rewritten, afterTempWritten);
}

}  // namespace kestrand
