// String tables and message tables: resources whose content is a list of texts
// with numeric ids. Both read Data afresh on every GetLines and rebuild all of it on every
// SetLines; they keep no decoded state. A damaged table raises FormatError from GetLines.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "ResourceModule.h"
#include "ResourceTypes.h"
#include "StringList.h"

namespace kestrand {

// A resource whose content is lines of text, each line's value carrying its id.
class TTextResource : public TWriteableResource {
public:
    using TWriteableResource::TWriteableResource;

    // The content as lines: empties `lines`, then fills it with the texts and their ids.
    virtual void GetLines(TStringList& lines) const = 0;
    // Sets the content from lines: rebuilds Data from `lines`, then Changed(). Makes no undo record.
    virtual void SetLines(const TStringList& lines) = 0;

    // The lines as ANSI text, each ended by CR LF; ids are not written.
    void Export(TMemoryStream& stream) override;
    std::string ExportFilter() const override;
};

// One block of a string table: ResourceName is the block number b (1 or more), which holds the
// strings with ids (b - 1) * 16 to (b - 1) * 16 + 15.
class TStringsResource : public TTextResource {
public:
    static constexpr std::uint16_t kKindType = kStringType;
    using TTextResource::TTextResource;

    // A new block for a string id (not a block number): the object is block id / 16 + 1. Raises
    // "String resources must have numeric IDs" for an id outside 0 .. 65535.
    static std::unique_ptr<TStringsResource> CreateNew(TResourceModule* module, std::int64_t id,
                                                       std::optional<TResourceId> type = std::nullopt);

    std::string TypeText() const override;
    // The block's first string id in decimal: block 1 gives "0", block 2 "16".
    std::string NameText() const override;
    std::uint16_t KindTypeId() const override { return kKindType; }
    bool NeedsNumericName() const override;
    // A STRINGTABLE statement of the resource script for the block.
    void ExportSnippet(TMemoryStream& stream) override;
    std::uint8_t ExportCapabilities() const override;

    void GetLines(TStringList& lines) const override;
    // Writes the lines into slots 0, 1, ... in list order; their ids are not used. Raises for more
    // than 16 lines or a line of more than 65535 UTF-16 code units, and when the block holds a
    // string the narrow text cannot hold (lines read from it carry it changed), leaving Data as
    // it was.
    void SetLines(const TStringList& lines) override;

    // A renaming text is a string id: it names the block that holds it.
    TResourceId NameForNumber(std::uint16_t number) const override;
    // FindResourceById compares the 0-based block number.
    std::optional<std::int32_t> SearchId() const override;

    // The id of the block's slot 0; a named block (not valid in a module) counts from 0.
    std::int32_t FirstStringId() const;

protected:
    void PrepareNew() override;
    // Reads the text file's lines in groups of 16: the first into this block, each further one into
    // a new block, the lowest that no string table of the module uses.
    void ReadImportFile(const std::string& fileName) override;
};

// A message table: blocks of consecutive ids, each entry an ANSI or UTF-16 text.
class TMessagesResource : public TTextResource {
public:
    static constexpr std::uint16_t kKindType = kMessageTableType;
    using TTextResource::TTextResource;

    static std::unique_ptr<TMessagesResource> CreateNew(TResourceModule* module, const TResourceId& name,
                                                        std::optional<TResourceId> type = std::nullopt);

    std::string TypeText() const override;
    std::uint16_t KindTypeId() const override { return kKindType; }
    std::uint8_t ExportCapabilities() const override;

    void GetLines(TStringList& lines) const override;
    // Every run of lines with consecutive ids becomes one block, in list order; all entries are
    // written ANSI. Raises for a text too long for an entry, and when the table holds a text the
    // narrow text cannot hold, leaving Data as it was.
    void SetLines(const TStringList& lines) override;

    // The number of block records, the first 32-bit word of Data.
    std::uint32_t BlockCount() const;
    // Appends the texts of block `index` (0-based) with their ids; "Invalid block no" outside the
    // table.
    void ReadBlock(std::uint32_t index, TStringList& lines) const;
    // Adds a block whose ids start at firstId, one entry per line in list order.
    void AddBlock(std::uint32_t firstId, const TStringList& lines);

protected:
    void PrepareNew() override;
    // The text file's lines become messages with the ids 1, 2, 3 ...
    void ReadImportFile(const std::string& fileName) override;
};

}  // namespace kestrand
