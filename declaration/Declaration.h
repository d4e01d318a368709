// The plug-in's declaration: the '|'-separated lists FileExtents and MIMEType, paired by position,
// and how the editor ticks the list from them and writes the list back into them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "MimeRows.h"

namespace kestrand::declaration {

struct DeclaredPair {
    std::string extension;
    std::string mimeType;
    bool operator==(const DeclaredPair&) const = default;
};

// One pair per MIME piece; a missing extension piece is empty, surplus extension pieces are
// ignored, a final '|' gives no extra piece and pieces are not trimmed.
std::vector<DeclaredPair> SplitDeclaredLists(std::string_view fileExtents, std::string_view mimeTypes);

// Ticks every row equal to a pair (trimmed texts, case of A to Z ignored); a pair that no row
// matches is appended as a ticked row, which later equal pairs then match.
void TickDeclaredPairs(MimeRows& rows, const std::vector<DeclaredPair>& pairs);

struct WrittenLists {
    std::string fileExtents;
    std::string mimeTypes;
    bool operator==(const WrittenLists&) const = default;
};

// The ticked rows in list order, trimmed, every piece followed by '|'.
WrittenLists BuildWrittenLists(const MimeRows& rows);

// The character that must not be typed into a declared piece because it separates the pieces;
// returns it when the text holds it, otherwise 0.
char ForbiddenPieceCharacter(std::string_view text);

// The warning about a forbidden character: the text's "%c" replaced by that character.
std::string ForbiddenCharacterMessage(std::string text, char forbidden);

}  // namespace kestrand::declaration
