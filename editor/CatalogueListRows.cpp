#include "CatalogueListRows.h"

namespace kestrand::editor {

void CatalogueListRows::SetRowTicked(std::size_t row, bool ticked) {
    rows_.SetRowTicked(row, ticked);
    list_.RedrawRow(row);
}

void CatalogueListRows::AppendRow(const std::string& column0, const std::string& column1, bool ticked) {
    const std::size_t place = rows_.InsertRow(column0, column1, ticked);
    if (!rows_.SortingHeld()) list_.InsertedRow(place);
}

void CatalogueListRows::Clear() {
    rows_.Clear();
    list_.SetRowCount(0);
}

void CatalogueListRows::BeginUpdate() {
    rows_.HoldSorting();
    list_.SuspendRedraw();
}

void CatalogueListRows::EndUpdate() {
    if (!rows_.SortingHeld()) return;
    rows_.ResumeSorting();
    list_.SetRowCount(rows_.RowCount());
    list_.ResumeRedraw();
}

}  // namespace kestrand::editor
