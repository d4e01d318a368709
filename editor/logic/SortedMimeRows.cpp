#include "SortedMimeRows.h"

#include <algorithm>
#include <stdexcept>

#include "TextRules.h"

namespace kestrand::editor {

using declaration::SameTextAZ;

namespace {

// Whether `text` is the start of `row` (partial) or all of it, A to Z without case.
bool Matches(std::string_view row, std::string_view text, bool partial) {
    if (partial) return row.size() >= text.size() && SameTextAZ(row.substr(0, text.size()), text);
    return SameTextAZ(row, text);
}

}  // namespace

const PlainRow& SortedMimeRows::RowAt(std::size_t row) const {
    if (row >= order_.size()) throw std::out_of_range("No such row in the list.");
    return rows_[order_[row]];
}

PlainRow& SortedMimeRows::RowAt(std::size_t row) {
    return const_cast<PlainRow&>(static_cast<const SortedMimeRows&>(*this).RowAt(row));
}

const std::string& SortedMimeRows::Text(std::size_t row, int column) const {
    const PlainRow& texts = RowAt(row);
    return column == 0 ? texts.column0 : texts.column1;
}

std::size_t SortedMimeRows::InsertRow(const std::string& column0, const std::string& column1, bool ticked) {
    rows_.push_back({column0, column1, ticked});
    const auto index = static_cast<std::uint32_t>(rows_.size() - 1);
    if (sortingHeld_) {
        order_.push_back(index);
        return order_.size() - 1;
    }
    const auto place =
        declaration::PlaceOfNewRow(order_.begin(), order_.end(), column0,
                                   [this](std::uint32_t row) -> const std::string& { return rows_[row].column0; });
    return static_cast<std::size_t>(order_.insert(place, index) - order_.begin());
}

void SortedMimeRows::Clear() {
    rows_.clear();
    order_.clear();
}

void SortedMimeRows::ResumeSorting() {
    if (!sortingHeld_) return;
    sortingHeld_ = false;
    std::stable_sort(order_.begin(), order_.end(),
                     [this](std::uint32_t a, std::uint32_t b) { return SortsBefore(a, b); });
}

bool SortedMimeRows::SortsBefore(std::uint32_t a, std::uint32_t b) const {
    return declaration::SortsBefore(rows_[a].column0, rows_[b].column0);
}

int SortedMimeRows::FindRow(int start, std::string_view text, bool partial, bool wrap) const {
    const int count = static_cast<int>(order_.size());
    if (count == 0) return -1;
    const int first = start < 0 || start >= count ? 0 : start;
    const int steps = wrap ? count : count - first;
    for (int step = 0; step < steps; ++step) {
        const int row = (first + step) % count;
        if (Matches(rows_[order_[static_cast<std::size_t>(row)]].column0, text, partial)) return row;
    }
    return -1;
}

}  // namespace kestrand::editor
