#include "ResourceId.h"

#include "Errors.h"
#include "TextConvert.h"

namespace kestrand {

TResourceId TResourceId::FromNarrow(std::string_view name) { return TResourceId(NarrowToWide(name)); }

std::uint16_t TResourceId::Number() const {
    if (!IsNumber()) throw Error("The resource identifier is a name, not a number");
    return std::get<std::uint16_t>(value_);
}

const std::u16string& TResourceId::Name() const {
    if (IsNumber()) throw Error("The resource identifier is a number, not a name");
    return std::get<std::u16string>(value_);
}

std::string TResourceId::ToNarrow() const {
    return IsNumber() ? std::to_string(std::get<std::uint16_t>(value_))
                      : WideToNarrow(std::get<std::u16string>(value_));
}

const char16_t* TResourceId::WidePointer() const noexcept {
    if (IsNumber()) {
        return reinterpret_cast<const char16_t*>(static_cast<std::uintptr_t>(std::get<std::uint16_t>(value_)));
    }
    return std::get<std::u16string>(value_).c_str();
}

std::strong_ordering operator<=>(const TResourceId& a, const TResourceId& b) noexcept {
    if (a.IsName() != b.IsName()) return a.IsName() ? std::strong_ordering::less : std::strong_ordering::greater;
    if (a.IsNumber()) return std::get<std::uint16_t>(a.value_) <=> std::get<std::uint16_t>(b.value_);
    const auto& x = std::get<std::u16string>(a.value_);
    const auto& y = std::get<std::u16string>(b.value_);
    return x.compare(y) <=> 0;
}

}  // namespace kestrand
