// The resource engine's own texts (labels and messages). They are looked up by id when needed,
// so a build that keeps them in the program's string table and the compiled-in table give the
// same words. Literal messages that are never translated ("Not yet implemented" and the like)
// are written where they are raised instead.
#pragma once

#include <string>

namespace kestrand {

enum class EngineTextId {
    // Kind labels (TypeText).
    RCData,
    Accelerator,
    Toolbar,
    Version,
    Strings,
    MessageTable,
    UnknownResourceType,  // printf format taking one unsigned number: "... %8.8x"
    // Undo descriptions.
    ChangeResourceName,
    AddString,
    ChangeString,
    // Messages.
    NumericIdsRequired,
    StringNumericIdsRequired,
    CannotExport,
    CannotExportSnippet,
    UpdateNotSupported,
    SaveAfterIncompleteOpen,
    InvalidVersionInfo,       // decoding: the fixed-information record has the wrong signature
    VersionWithoutFixedInfo,  // encoding: the bytes hold no fixed-information record
    // File dialog filters.
    TextFilesFilter,
};

// The text for an id. Every id has a text; the table lives in EngineTexts.cpp.
std::string EngineText(EngineTextId id);

}  // namespace kestrand
