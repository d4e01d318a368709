// The catalogue's rows and the list view that shows them, tied together: the editor's logic
// changes the rows through MimeRows, the list asks for them through ui::CheckListRows, and every
// change reaches the screen.
#pragma once

#include "CheckListView.h"
#include "SortedMimeRows.h"

namespace kestrand::editor {

class CatalogueListRows : public MimeRows, public ui::CheckListRows {
public:
    // The list is created later with this object as its rows.
    explicit CatalogueListRows(ui::TCheckListView& list) : list_(list) {}

    // For the editor's logic.
    std::size_t RowCount() const override { return rows_.RowCount(); }
    std::string RowText(std::size_t row, int column) const override { return rows_.RowText(row, column); }
    bool RowTicked(std::size_t row) const override { return rows_.RowTicked(row); }
    void SetRowTicked(std::size_t row, bool ticked) override;
    void AppendRow(const std::string& column0, const std::string& column1, bool ticked) override;
    void Clear();

    // A bulk insert: the list stops drawing and the rows stop sorting until EndUpdate.
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const noexcept { return rows_.SortingHeld(); }

    // For the list.
    const std::string& Text(std::size_t row, int column) const override { return rows_.Text(row, column); }
    bool Ticked(std::size_t row) const override { return rows_.RowTicked(row); }
    void Toggle(std::size_t row) override { SetRowTicked(row, !rows_.RowTicked(row)); }
    int Find(int start, std::string_view text, bool partial, bool wrap) const override {
        return rows_.FindRow(start, text, partial, wrap);
    }

private:
    SortedMimeRows rows_;
    ui::TCheckListView& list_;
};

}  // namespace kestrand::editor
