/*
 * Converts, compares and normalizes resource identifiers, each holding either a 16-bit number or a
 * UTF-16 name. StoredForm turns a name into the form kept in a module, and IsStoredForm tells
 * whether that would change anything; both rely on UpperCase, so they agree on what counts as
 * upper case.
 */
#include "ResourceId.h"

#include <algorithm>

#include "Errors.h"
#include "TextConvert.h"

namespace kestrand {

namespace {
[[noreturn]] void InvalidName(const std::u16string& name) {
#ifdef _WIN32
    constexpr std::uint32_t kInvalidParameter = 87;  // ERROR_INVALID_PARAMETER
#else
    constexpr std::uint32_t kInvalidParameter = 22;  // EINVAL
#endif
    throw SystemError(kInvalidParameter, "Invalid resource name \"" + TResourceId(name).ToNarrow() + "\"");
}

char16_t UpperCase(char16_t c) {
    // Latin letters (with Latin-1 and Latin Extended-A), Greek and Cyrillic: the letters
    // resource names use in practice; the loader upper-cases what it is asked for the same way.
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
    // 0xF7 is the division sign, which sits among the letters but has no case.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
    // The capital of this letter lies outside Latin-1, so no fixed distance reaches it.
    if (c == 0xFF) return 0x178;
    // Capitals and small letters alternate here. Mostly the small one is odd (0x101 becomes
    // 0x100), but in the two oddPairs ranges it is even (0x13A becomes 0x139). The excluded units
    // have no partner next to them.
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
        bool oddPairs = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        bool lower = oddPairs ? (c % 2 == 0) : (c % 2 == 1);
        return lower ? static_cast<char16_t>(c - 1) : c;
    }
    // 0x3C2 is the final sigma; subtracting 0x20 would give an unassigned code, so it stays as it
    // is.
    if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return static_cast<char16_t>(c - 0x20);
    if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
    if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
    return c;
}

}  // namespace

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
        // The number itself travels as the pointer value, as the Windows resource functions
        // expect, so it must not be dereferenced. For a name, the pointer lasts only as long as
        // this identifier keeps its text.
        return reinterpret_cast<const char16_t*>(static_cast<std::uintptr_t>(std::get<std::uint16_t>(value_)));
    }
    return std::get<std::u16string>(value_).c_str();
}

std::strong_ordering operator<=>(const TResourceId& a, const TResourceId& b) noexcept {
    // Names sort before numbers, matching the order of entries in a resource directory.
    if (a.IsName() != b.IsName()) return a.IsName() ? std::strong_ordering::less : std::strong_ordering::greater;
    if (a.IsNumber()) return std::get<std::uint16_t>(a.value_) <=> std::get<std::uint16_t>(b.value_);
    const auto& x = std::get<std::u16string>(a.value_);
    const auto& y = std::get<std::u16string>(b.value_);
    return x.compare(y) <=> 0;
}

TResourceId StoredForm(const TResourceId& id) {
    if (id.IsNumber()) return id;
    const std::u16string& name = id.Name();
    if (!name.empty() && name[0] == u'#') {
        std::uint32_t value = 0;
        if (name.size() < 2) InvalidName(name);
        for (std::size_t i = 1; i < name.size(); ++i) {
            if (name[i] < u'0' || name[i] > u'9') InvalidName(name);
            value = value * 10 + (name[i] - u'0');
            // Checking after every digit keeps value small enough that the next step cannot
            // overflow, however long the text is: "#65535" passes, "#70000" raises at its last
            // digit. Leading zeros are accepted, so "#007" is 7.
            if (value > 0xFFFF) InvalidName(name);
        }
        return TResourceId(static_cast<std::uint16_t>(value));
    }
    std::u16string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(), UpperCase);
    return TResourceId(std::move(upper));
}

bool IsStoredForm(const TResourceId& id) {
    if (id.IsNumber()) return true;
    const std::u16string& name = id.Name();
    // Such a name either becomes a number or is refused by StoredForm, so it is never stored as it
    // stands.
    if (!name.empty() && name[0] == u'#') return false;
    return std::all_of(name.begin(), name.end(), [](char16_t c) { return UpperCase(c) == c; });
}

}  // namespace kestrand
