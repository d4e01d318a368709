// The block tree of a version information resource, kept whole: every block with its key, type,
// value bytes and children, so that an edit changes the blocks it means and carries every other
// one over (several string tables, several languages, blocks of other writers). The engine's
// version kind holds one string table; restool edits through this tree instead.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kestrand::restool {

struct VersionBlock {
    std::u16string key;
    std::uint16_t type = 0;         // wType: 1 for a text value
    std::uint16_t valueLength = 0;  // wValueLength as stored: text units for type 1, else bytes
    std::vector<std::uint8_t> value;
    std::vector<VersionBlock> children;

    VersionBlock* Child(std::u16string_view childKey);
    std::vector<VersionBlock*> Children(std::u16string_view childKey);
    // A text value up to its first null (a String's value).
    std::string Text() const;
    std::u16string WideText() const;
    void SetText(const std::string& text);
};

// Decodes the whole tree; raises FormatError for lengths that lead outside the bytes or outside a
// parent block, and for a tree nested deeper than any version resource is.
VersionBlock DecodeVersionTree(std::span<const std::uint8_t> bytes);
// Encodes the tree, every length computed anew; raises Error when a block would exceed 65535 bytes.
std::vector<std::uint8_t> EncodeVersionTree(const VersionBlock& root);

// The four version numbers of the fixed-information record (FileVersion or ProductVersion).
using VersionNumbers = std::array<std::uint16_t, 4>;

// A dotted version of one to four numbers 0..65535 ("9.8" is 9.8.0.0); none for anything else.
std::optional<VersionNumbers> ParseDottedVersion(std::string_view text);
std::string DottedVersion(const VersionNumbers& numbers);

// The fixed-information record (the root's value), read and changed field by field.
class FixedRecord {
public:
    static constexpr std::size_t kSize = 52;
    // Raises Error unless the root carries a record with the signature.
    explicit FixedRecord(VersionBlock& root);

    VersionNumbers FileVersion() const { return Numbers(8); }
    VersionNumbers ProductVersion() const { return Numbers(16); }
    void SetFileVersion(const VersionNumbers& numbers) { SetNumbers(8, numbers); }
    void SetProductVersion(const VersionNumbers& numbers) { SetNumbers(16, numbers); }
    std::uint32_t Field(std::size_t offset) const;

    // A new record: signature, structure version 1.0, no flags, a 32-bit Windows file of `fileType`.
    static std::vector<std::uint8_t> Blank(std::uint32_t fileType);

    // Field offsets of the record.
    static constexpr std::size_t kFileFlagsMask = 24, kFileFlags = 28, kFileOs = 32, kFileType = 36, kFileSubtype = 40,
                                 kFileDateMs = 44, kFileDateLs = 48;

private:
    VersionNumbers Numbers(std::size_t offset) const;
    void SetNumbers(std::size_t offset, const VersionNumbers& numbers);
    void SetField(std::size_t offset, std::uint32_t value);

    VersionBlock& root_;
};

}  // namespace kestrand::restool

namespace kestrand::restool {

// The string tables of every StringFileInfo block of the root, in the order of the bytes.
std::vector<VersionBlock*> StringTables(VersionBlock& root);
// The values of every Translation block: language in the low half, code page in the high half.
std::vector<std::uint32_t> TranslationValues(VersionBlock& root);

}  // namespace kestrand::restool
