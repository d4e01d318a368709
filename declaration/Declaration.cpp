#include "Declaration.h"

#include "TextRules.h"

namespace kestrand::declaration {

namespace {

constexpr char kSeparator = '|';

std::string_view FirstPiece(std::string_view rest) { return rest.substr(0, rest.find(kSeparator)); }

// Drops a piece and its separator; less than that left means nothing is left.
std::string_view DropPiece(std::string_view rest, std::size_t pieceLength) {
    return pieceLength + 1 <= rest.size() ? rest.substr(pieceLength + 1) : std::string_view{};
}

}  // namespace

std::vector<DeclaredPair> SplitDeclaredLists(std::string_view fileExtents, std::string_view mimeTypes) {
    std::vector<DeclaredPair> pairs;
    while (!mimeTypes.empty()) {
        const auto mime = FirstPiece(mimeTypes);
        const auto ext = FirstPiece(fileExtents);
        pairs.push_back({std::string(ext), std::string(mime)});
        fileExtents = DropPiece(fileExtents, ext.size());
        mimeTypes = DropPiece(mimeTypes, mime.size());
    }
    return pairs;
}

void TickDeclaredPairs(MimeRows& rows, const std::vector<DeclaredPair>& pairs) {
    // One pass over the rows, each trimmed once: a catalogue holds thousands of them.
    std::vector<bool> matched(pairs.size(), false);
    const std::size_t catalogueRows = rows.RowCount();
    for (std::size_t row = 0; row < catalogueRows; ++row) {
        const std::string mimeType = Trim(rows.RowText(row, 1));
        const std::string extension = Trim(rows.RowText(row, 0));
        bool tick = false;
        for (std::size_t pair = 0; pair < pairs.size(); ++pair) {
            if (SameTextAZ(mimeType, pairs[pair].mimeType) && SameTextAZ(extension, pairs[pair].extension)) {
                matched[pair] = true;
                tick = true;
            }
        }
        if (tick) rows.SetRowTicked(row, true);
    }
    // A pair no row matched gets a ticked row of its own, which a later equal pair then matches
    // as a row would: by its trimmed texts.
    for (std::size_t pair = 0; pair < pairs.size(); ++pair) {
        if (matched[pair]) continue;
        bool appended = false;
        for (std::size_t earlier = 0; earlier < pair && !appended; ++earlier) {
            appended = !matched[earlier] && SameTextAZ(Trim(pairs[earlier].mimeType), pairs[pair].mimeType) &&
                       SameTextAZ(Trim(pairs[earlier].extension), pairs[pair].extension);
        }
        if (!appended) rows.AppendRow(pairs[pair].extension, " " + pairs[pair].mimeType, true);
    }
}

WrittenLists BuildWrittenLists(const MimeRows& rows) {
    WrittenLists lists;
    for (std::size_t row = 0; row < rows.RowCount(); ++row) {
        if (!rows.RowTicked(row)) continue;
        lists.fileExtents += Trim(rows.RowText(row, 0)) + kSeparator;
        lists.mimeTypes += Trim(rows.RowText(row, 1)) + kSeparator;
    }
    return lists;
}

char ForbiddenPieceCharacter(std::string_view text) {
    return text.find(kSeparator) != std::string_view::npos ? kSeparator : '\0';
}

std::string ForbiddenCharacterMessage(std::string text, char forbidden) {
    if (const auto mark = text.find("%c"); mark != std::string::npos) text.replace(mark, 2, 1, forbidden);
    return text;
}

}  // namespace kestrand::declaration
