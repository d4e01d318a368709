// Builds version-resource bytes block by block, with every field under the test's control, so a
// test can make the shapes no resource compiler writes (empty values without bytes, wType 1 on
// containers, lower-case table keys, several tables, damaged lengths).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ByteReader.h"
#include "ByteWriter.h"
#include "VersionCodec.h"

namespace kestrand::test {

struct Block {
    std::u16string key;
    std::uint16_t type = 0;
    std::vector<std::uint8_t> value;
    // wValueLength as written; by default bytes (type 0) or UTF-16 units (type 1).
    std::optional<std::uint16_t> valueLength;
    std::vector<Block> children;
    // wLength as written instead of the true one.
    std::optional<std::uint16_t> length;
};

inline void Write(std::vector<std::uint8_t>& bytes, const Block& block) {
    ByteAppender out(bytes);
    out.Align(4);
    std::size_t start = out.Size();
    out.U16(0);
    std::uint16_t valueLength = block.valueLength.value_or(
        static_cast<std::uint16_t>(block.type == 1 ? block.value.size() / 2 : block.value.size()));
    out.U16(valueLength);
    out.U16(block.type);
    out.Utf16(block.key);
    out.U16(0);
    out.Align(4);
    out.Bytes(block.value);
    for (const auto& child : block.children) Write(bytes, child);
    std::uint16_t length = block.length.value_or(static_cast<std::uint16_t>(out.Size() - start));
    out.At().U16At(start, length);
}

inline std::vector<std::uint8_t> Utf16Value(std::u16string_view text, bool terminated = true) {
    std::vector<std::uint8_t> bytes;
    ByteAppender out(bytes);
    out.Utf16(text);
    if (terminated) out.U16(0);
    return bytes;
}

inline Block MakeBlock(std::u16string key, std::uint16_t type, std::vector<std::uint8_t> value = {},
                       std::vector<Block> children = {}) {
    Block block;
    block.key = std::move(key);
    block.type = type;
    block.value = std::move(value);
    block.children = std::move(children);
    return block;
}

inline Block String(std::u16string key, std::u16string_view value) {
    return MakeBlock(std::move(key), 1, Utf16Value(value));
}

// A String with an empty value and no value bytes (wValueLength 0).
inline Block EmptyString(std::u16string key) { return MakeBlock(std::move(key), 1); }

inline Block Table(std::u16string key, std::vector<Block> strings, std::uint16_t type = 0) {
    return MakeBlock(std::move(key), type, {}, std::move(strings));
}

inline Block StringFileInfo(std::vector<Block> tables, std::uint16_t type = 0) {
    return MakeBlock(u"StringFileInfo", type, {}, std::move(tables));
}

inline Block Var(std::vector<std::uint32_t> values) {
    std::vector<std::uint8_t> bytes;
    ByteAppender out(bytes);
    for (auto v : values) out.U32(v);
    return MakeBlock(u"Translation", 0, std::move(bytes));
}

inline Block VarFileInfo(std::vector<Block> vars, std::uint16_t type = 0) {
    return MakeBlock(u"VarFileInfo", type, {}, std::move(vars));
}

inline FixedFileInfo SampleFixedInfo() {
    FixedFileInfo fixed{};
    fixed[0] = 0xBD, fixed[1] = 0x04, fixed[2] = 0xEF, fixed[3] = 0xFE;
    for (std::size_t i = 4; i < fixed.size(); ++i) fixed[i] = static_cast<std::uint8_t>(i * 7);
    return fixed;
}

inline Block Root(std::vector<Block> children, bool withFixedInfo = true) {
    Block root = MakeBlock(u"VS_VERSION_INFO", 0, {}, std::move(children));
    if (withFixedInfo) {
        FixedFileInfo fixed = SampleFixedInfo();
        root.value.assign(fixed.begin(), fixed.end());
    }
    return root;
}

inline std::vector<std::uint8_t> Bytes(const Block& root) {
    std::vector<std::uint8_t> out;
    Write(out, root);
    return out;
}

inline std::uint16_t Read16(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    ByteReader reader(bytes);
    reader.Seek(offset);
    return reader.U16();
}

}  // namespace kestrand::test
