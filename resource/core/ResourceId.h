// A resource type or name: a number 0..65535 or a UTF-16 name.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <variant>

namespace kestrand {

class TResourceId {
public:
    TResourceId() : value_(std::uint16_t{0}) {}
    TResourceId(std::uint16_t number) : value_(number) {}  // NOLINT: numbers convert freely
    explicit TResourceId(std::u16string name) : value_(std::move(name)) {}
    static TResourceId FromNarrow(std::string_view name);

    bool IsNumber() const noexcept { return std::holds_alternative<std::uint16_t>(value_); }
    bool IsName() const noexcept { return !IsNumber(); }
    // Raises kestrand::Error when the identifier is a name.
    std::uint16_t Number() const;
    // Raises kestrand::Error when the identifier is a number.
    const std::u16string& Name() const;
    // The name in the programs' narrow text; a number as its decimal digits.
    std::string ToNarrow() const;

    // The Windows pointer form: a number has its high bits zero; a name points at this object's
    // zero-terminated copy, valid while the identifier lives and is not changed.
    const char16_t* WidePointer() const noexcept;
    std::uintptr_t PointerValue() const noexcept { return reinterpret_cast<std::uintptr_t>(WidePointer()); }

    // Resource-directory order: names first, ascending by UTF-16 code unit; then numbers ascending.
    friend std::strong_ordering operator<=>(const TResourceId& a, const TResourceId& b) noexcept;
    friend bool operator==(const TResourceId& a, const TResourceId& b) noexcept = default;

private:
    std::variant<std::uint16_t, std::u16string> value_;
};

// The identifier as the system's update functions store it: "#123" is the number 123, other
// names upper case. Raises SystemError (invalid parameter) for a "#" name that is no number
// below 65536.
TResourceId StoredForm(const TResourceId& id);
// Whether StoredForm gives the identifier back unchanged, as it does in practice.
bool IsStoredForm(const TResourceId& id);

}  // namespace kestrand
