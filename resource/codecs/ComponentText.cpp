/*
 * Turns a streamed component into indented text by recursive descent, following the nesting of the
 * binary data in a single forward pass. One Converter runs over the data: objects contain
 * properties and child objects, properties hold values, and lists and collections lead back into
 * values and properties. Finished lines go to a string list, while a value still being written
 * grows in a shared line buffer, so closing brackets can land behind the last piece of text. Bad
 * tags, a wrong signature or too much nesting end the conversion through the reader's Fail.
 */
#include "ComponentText.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "ByteReader.h"
#include "Errors.h"

namespace kestrand {

namespace {

// Value tags of the streaming format.
enum ValueType : std::uint8_t {
    // Zero does double duty: as a value it prints Null, but where a list, property or child may
    // begin it is the terminator. A Null therefore cannot be a list element; it would end the
    // list.
    vaNull = 0,
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,
    vaString = 6,
    vaIdent = 7,
    vaFalse = 8,
    vaTrue = 9,
    vaBinary = 10,
    vaSet = 11,
    vaLString = 12,
    vaNil = 13,
    vaCollection = 14,
    vaSingle = 15,
    vaCurrency = 16,
    vaDate = 17,
    vaWString = 18,
    vaInt64 = 19,
    vaUTF8String = 20,
    vaDouble = 21,
};

// Object prefix flags (a first byte of the form 0xF?).
constexpr std::uint8_t kInherited = 1;
// With this bit set, an integer value (tag, then bytes) follows the prefix byte, ahead of the
// class name.
constexpr std::uint8_t kChildPos = 2;
constexpr std::uint8_t kInline = 4;

// Nesting deeper than this is no sane form; it would only exhaust the stack.
constexpr int kMaxDepth = 200;

class Converter {
public:
    explicit Converter(std::span<const std::uint8_t> data) : reader_(data, "streamed component") {}

    // Good for one call per Converter: it uses up the reader's position and moves the lines out.
    // Bytes behind the root object's terminators are not looked at.
    TStringList Convert() {
        const auto signature = reader_.Bytes(4);
        if (std::memcmp(signature.data(), "TPF0", 4) != 0) reader_.Fail("the signature TPF0 is missing");
        ConvertObject(0);
        return std::move(lines_);
    }

private:
    void ConvertObject(int depth) {
        Enter(depth);
        std::uint8_t flags = 0;
        std::string position;
        if (Peek() >= 0xF0) {
            // The low four bits are the flags: 0xF1 is inherited, 0xF4 inline, and 0xF2 brings a
            // position such as " [3]" after the class name.
            flags = reader_.U8() & 0x0F;
            if (flags & kChildPos) position = " [" + IntegerText(reader_.U8()) + "]";
        }
        // The stream holds the class name before the object name, while the text shows them the
        // other way round. An unnamed object gets the class name alone, without a colon.
        const std::string className = ShortString();
        const std::string objectName = ShortString();
        const char* word = (flags & kInline) ? "inline" : (flags & kInherited) ? "inherited" : "object";
        std::string line = Indent(depth) + word + ' ';
        if (!objectName.empty()) line += objectName + ": ";
        Add(line + className + position);
        while (!EndOfList()) ConvertProperty(depth + 1);
        // EndOfList only peeks, so each terminator must be consumed here. Left in place, the one
        // after the properties would be taken for the end of the children.
        reader_.U8();
        while (!EndOfList()) ConvertObject(depth + 1);
        reader_.U8();
        Add(Indent(depth) + "end");
    }

    void ConvertProperty(int depth) {
        Enter(depth);
        current_ = Indent(depth) + ShortString() + " = ";
        ConvertValue(depth);
        Flush();
    }

    // Appends to current_ and leaves the last line unflushed, so the caller can still add a
    // bracket to it or flush it.
    void ConvertValue(int depth) {
        Enter(depth);
        const std::uint8_t type = reader_.U8();
        switch (type) {
        case vaList:
            current_ += '(';
            if (EndOfList()) {
                reader_.U8();
                current_ += ')';
                break;
            }
            Flush();
            while (!EndOfList()) {
                current_ = Indent(depth + 1);
                ConvertValue(depth + 1);
                // The last element stays in current_ so that the parenthesis joins its line, as in
                // 'two').
                if (!EndOfList()) Flush();
            }
            reader_.U8();
            current_ += ')';
            break;
        case vaInt8:
        case vaInt16:
        case vaInt32:
        // The tag is already consumed, so it is handed on to select the width.
        case vaInt64: current_ += IntegerText(type); break;
        case vaExtended: current_ += FloatText(Extended()); break;
        case vaSingle: current_ += FloatText(Single()) + 's'; break;
        case vaDouble: current_ += FloatText(Double()); break;
        // The stored 64-bit integer is printed unscaled: 1.25 is held as 12500 and becomes 12500c.
        // The suffixes s, c and d keep these types distinct from a plain float in the text.
        case vaCurrency: current_ += FloatText(static_cast<long double>(SignedInteger(8))) + 'c'; break;
        case vaDate: current_ += FloatText(Double()) + 'd'; break;
        case vaString: current_ += Quoted(ByteUnits(reader_.U8())); break;
        case vaLString:
        case vaUTF8String: current_ += Quoted(ByteUnits(reader_.U32())); break;
        case vaWString: current_ += Quoted(WideUnits(reader_.U32())); break;
        case vaIdent: current_ += ShortString(); break;
        case vaFalse: current_ += "False"; break;
        case vaTrue: current_ += "True"; break;
        case vaNil: current_ += "nil"; break;
        case vaNull: current_ += "Null"; break;
        case vaBinary: ConvertBinary(depth); break;
        case vaSet: ConvertSet(); break;
        case vaCollection: ConvertCollection(depth); break;
        default: reader_.Fail("unknown value type " + std::to_string(type));
        }
    }

    void ConvertBinary(int depth) {
        const std::uint32_t count = reader_.U32();
        const auto bytes = reader_.Bytes(count);
        current_ += '{';
        static const char kHex[] = "0123456789ABCDEF";
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // Starts a new line before every 32nd byte, the first included, so the brace ends its
            // own line. 33 bytes give one line of 64 digits and one of 2 with the closing brace;
            // no bytes give {}.
            if (i % 32 == 0) {
                Flush();
                current_ = Indent(depth + 1);
            }
            current_ += kHex[bytes[i] >> 4];
            current_ += kHex[bytes[i] & 0x0F];
        }
        current_ += '}';
    }

    void ConvertSet() {
        current_ += '[';
        for (bool first = true;; first = false) {
            const std::string element = ShortString();
            // An empty name ends the set, and reading it has already consumed the terminator.
            if (element.empty()) break;
            if (!first) current_ += ", ";
            current_ += element;
        }
        current_ += ']';
    }

    void ConvertCollection(int depth) {
        current_ += '<';
        while (!EndOfList()) {
            Flush();
            current_ = Indent(depth + 1) + "item";
            const std::uint8_t next = Peek();
            // An item may carry an index before its property list. The list tag is 1, so it can't
            // be confused with the integer tags 2 to 4.
            if (next == vaInt8 || next == vaInt16 || next == vaInt32) {
                reader_.U8();
                current_ += " [" + IntegerText(next) + "]";
            }
            Flush();
            if (reader_.U8() != vaList) reader_.Fail("a collection item is no list");
            while (!EndOfList()) ConvertProperty(depth + 2);
            reader_.U8();
            // Held back unflushed, so the last item closes as "end>"; an earlier one is flushed
            // when the next item starts.
            current_ = Indent(depth + 1) + "end";
        }
        reader_.U8();
        current_ += '>';
    }

    // ----- scalars -----

    std::string IntegerText(std::uint8_t type) {
        switch (type) {
        case vaInt8: return std::to_string(SignedInteger(1));
        case vaInt16: return std::to_string(SignedInteger(2));
        case vaInt32: return std::to_string(SignedInteger(4));
        case vaInt64: return std::to_string(SignedInteger(8));
        default: reader_.Fail("an integer was expected");
        }
    }

    std::int64_t SignedInteger(int bytes) {
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) value |= std::uint64_t{reader_.U8()} << (8 * i);
        // Sign extension for the narrow widths: the byte 0xFE has its top bit set, gets ones from
        // bit 8 upwards and becomes -2. Eight bytes are excluded because a shift by 64 is
        // undefined.
        if (bytes < 8 && (value >> (8 * bytes - 1)) != 0) value |= ~std::uint64_t{0} << (8 * bytes);
        return static_cast<std::int64_t>(value);
    }

    long double Single() {
        const std::uint32_t bits = reader_.U32();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    long double Double() {
        const std::uint64_t bits = reader_.U64();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    // The 10-byte extended format: 64-bit mantissa with explicit integer bit, 15-bit exponent.
    long double Extended() {
        const std::uint64_t mantissa = reader_.U64();
        const std::uint16_t signAndExponent = reader_.U16();
        const int exponent = signAndExponent & 0x7FFF;
        const bool negative = (signAndExponent & 0x8000) != 0;
        long double value;
        if (exponent == 0x7FFF) {
            // The shift drops the explicit integer bit, so only the fraction decides between
            // infinity and NaN.
            value = (mantissa << 1) == 0 ? HUGE_VALL : NAN;
        } else {
            // The mantissa is taken as a whole number, hence the extra 63: for 1.0 it is 2^63 with
            // exponent 16383, giving 2^63 * 2^-63. Exponent 0 scales like 1, as denormals require.
            value = std::ldexp(static_cast<long double>(mantissa), (exponent == 0 ? 1 : exponent) - 16383 - 63);
        }
        return negative ? -value : value;
    }

    static std::string FloatText(long double value) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.15Lg", value);
        return buffer;
    }

    // ----- strings -----

    std::string ShortString() {
        const auto bytes = reader_.Bytes(reader_.U8());
        return std::string(bytes.begin(), bytes.end());
    }

    std::u32string ByteUnits(std::size_t count) {
        const auto bytes = reader_.Bytes(count);
        return std::u32string(bytes.begin(), bytes.end());
    }

    std::u32string WideUnits(std::size_t count) {
        // Dividing the remainder avoids the overflow that doubling a huge count could cause.
        if (count > reader_.Remaining() / 2) reader_.Fail("a wide string runs past the end");
        std::u32string units;
        for (const char16_t unit : reader_.Utf16(count)) units.push_back(unit);
        return units;
    }

    // 'text' with doubled quotes; what is not printable ASCII as #code between quoted runs.
    static std::string Quoted(const std::u32string& units) {
        if (units.empty()) return "''";
        std::string text;
        bool open = false;
        // Runs open and close as needed: It's becomes 'It''s', and A, CR, LF, B becomes
        // 'A'#13#10'B'. A surrogate pair yields two codes.
        for (const char32_t unit : units) {
            if (unit >= 0x20 && unit < 0x7F) {
                if (!open) text += '\'';
                open = true;
                if (unit == '\'') text += '\'';
                text += static_cast<char>(unit);
            } else {
                if (open) text += '\'';
                open = false;
                text += '#' + std::to_string(static_cast<std::uint32_t>(unit));
            }
        }
        if (open) text += '\'';
        return text;
    }

    // ----- helpers -----

    std::uint8_t Peek() {
        const std::size_t at = reader_.Position();
        const std::uint8_t value = reader_.U8();
        reader_.Seek(at);
        return value;
    }

    bool EndOfList() { return Peek() == vaNull; }

    // Depth 200 still passes, 201 fails. Objects, properties and values all check, since each of
    // them can recurse.
    void Enter(int depth) const {
        if (depth > kMaxDepth) reader_.Fail("the component nests too deeply");
    }

    static std::string Indent(int depth) { return std::string(static_cast<std::size_t>(depth) * 2, ' '); }

    void Add(std::string line) { lines_.Add(std::move(line)); }

    void Flush() {
        Add(std::move(current_));
        // A moved-from string has unspecified content, so it is cleared before the next append.
        current_.clear();
    }

    ByteReader reader_;
    TStringList lines_;
    // The line in progress. It must be flushed before ConvertObject adds lines directly, which
    // ConvertProperty ensures by flushing at its end.
    std::string current_;
};

}  // namespace

TStringList ComponentToText(std::span<const std::uint8_t> data) { return Converter(data).Convert(); }

}  // namespace kestrand
