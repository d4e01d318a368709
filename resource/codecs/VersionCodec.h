// The byte layout of a version information resource (VS_VERSIONINFO): the bounded decoder
// and the encoder behind TVersionInfoResource. Pure functions over bytes and a plain model.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kestrand {

// The fixed-information record (VS_FIXEDFILEINFO), carried as opaque bytes.
using FixedFileInfo = std::array<std::uint8_t, 52>;
inline constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;

// The largest length a version block can state: every length field is 16 bits wide.
inline constexpr std::size_t kMaxVersionBlockLength = 0xFFFF;

struct VersionStringPair {
    std::string key;
    std::string value;
    // False when the decoder's narrow text could not hold the bytes' text exactly: written
    // back, it would differ from what the bytes hold.
    bool keyExact = true;
    bool valueExact = true;
    bool operator==(const VersionStringPair&) const = default;
};

struct VersionTableKey {
    std::uint16_t language = 0;
    std::uint16_t codePage = 0;
    bool operator==(const VersionTableKey&) const = default;
};

// What the decoder found: one string table (the last one) and one Var block (the last one).
struct VersionInfoModel {
    std::optional<FixedFileInfo> fixedInfo;
    std::vector<VersionStringPair> pairs;
    std::vector<std::uint32_t> translations;
    // Set only when a string table was decoded.
    std::optional<VersionTableKey> tableKey;
    // Not empty when the bytes hold blocks the model cannot carry (a second string table, a
    // second Var block, an unknown child of the root): names them, for the encoder's refusal.
    std::string unkeptBlocks;
    bool operator==(const VersionInfoModel&) const = default;
};

// Decodes the bytes. Raises FormatError for bytes whose lengths, alignment or missing
// terminators would lead outside them, and Error("Invalid version info resource") when the root
// has a value that does not start with the fixed-information signature.
VersionInfoModel DecodeVersionInfo(std::span<const std::uint8_t> bytes);

// What the encoder writes: the fixed-information record, the string table under its key, the
// translation values. Empty pairs leave out the StringFileInfo, empty translations the VarFileInfo.
struct VersionEncodeInput {
    const FixedFileInfo& fixedInfo;
    const std::vector<VersionStringPair>& pairs;
    const std::vector<std::uint32_t>& translations;
    VersionTableKey tableKey;
};

// Encodes a whole resource. Raises Error when a length would exceed 65535 bytes.
std::vector<std::uint8_t> EncodeVersionInfo(const VersionEncodeInput& input);

// The string table's key: language then code page, each as at least four upper-case hex digits.
std::string VersionTableKeyText(VersionTableKey key);

}  // namespace kestrand
