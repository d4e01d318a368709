// An ordered list of text lines, each with an optional associated 32-bit value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrand {

class TStringList {
public:
    struct Line {
        std::string text;
        std::int32_t value = 0;
        bool operator==(const Line&) const = default;
    };

    std::size_t Count() const noexcept { return lines_.size(); }
    bool Empty() const noexcept { return lines_.empty(); }
    const std::string& operator[](std::size_t index) const { return lines_.at(index).text; }
    std::int32_t Value(std::size_t index) const { return lines_.at(index).value; }
    void SetValue(std::size_t index, std::int32_t value) { lines_.at(index).value = value; }
    void Add(std::string text, std::int32_t value = 0) { lines_.push_back({std::move(text), value}); }
    void Clear() noexcept { lines_.clear(); }
    const std::vector<Line>& Lines() const noexcept { return lines_; }

    // All lines, each ended by CR LF.
    std::string Text() const;
    // Splits on CR LF, LF or CR; a last line without a break counts, an empty text gives no lines.
    void SetText(std::string_view text);

    bool operator==(const TStringList&) const = default;

private:
    std::vector<Line> lines_;
};

}  // namespace kestrand
