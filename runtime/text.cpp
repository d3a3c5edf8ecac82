/*
 * Converts between text and numbers and between UTF-8 and 8-bit bytes without consulting the C
 * locale. Integers are parsed by hand with wrapping unsigned arithmetic. Floating values go
 * through std::from_chars, with strtod_l in a private "C" locale for hexadecimal and out-of-range
 * input. Number-to-text uses std::to_chars. appendChar and nextChar encode and decode single code
 * points, and the two byte conversions are built on them.
 */
#include "runtime/text.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace rt {

std::string toLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = toLowerAscii(c);
    return out;
}

std::string toUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (toLowerAscii(a[i]) != toLowerAscii(b[i])) return false;
    return true;
}

int64_t textToLong(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= 32) ++i;
    bool negative = false;
    // Only one sign is taken; a second one is not a digit, so "--5" reads as 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    unsigned base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i < text.size() && text[i] == '%') {
        base = 2;
        ++i;
    }
    uint64_t value = 0;  // unsigned, so overflow wraps instead of being undefined
    for (; i < text.size(); ++i) {
        const char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else break;
        // A letter that is a hexadecimal digit but too large for the chosen base ends the number:
        // "%102" reads 2 (binary 10) and "12a" reads 12.
        if (digit >= base) break;
        value = value * base + digit;
    }
    // Two's-complement negation in unsigned arithmetic: for "-5" the value 5 becomes 2^64 - 5,
    // which casts back to -5.
    if (negative) value = ~value + 1;
    return static_cast<int64_t>(value);
}

int32_t textToInt(std::string_view text) {
    // Keeps only the low 32 bits of the 64-bit result, so "$100000001" gives 1.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(textToLong(text))));
}

namespace {

// strtod in the "C" locale, for the forms std::from_chars does not take (hexadecimal, values
// out of range, which strtod takes to infinity or a denormal exactly as atof does).
double strtodC(std::string_view text) {
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    std::string copy(text);
    return strtod_l(copy.c_str(), nullptr, c_locale);
}

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

double textToDouble(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    std::string_view rest = text.substr(i);
    bool negative = false;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        negative = rest[0] == '-';
        rest.remove_prefix(1);
    }
    // Hexadecimal goes to strtod with its sign still in place, because from_chars in its default
    // format does not read the "0x" prefix.
    if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X'))
        return strtodC(text.substr(i));
    // from_chars would read a second sign; atof stops there with no number.
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) return 0.0;
    double value = 0.0;
    // from_chars stops at the first character that cannot continue the number, so "1.5abc" gives
    // 1.5; it also reads "inf" and "nan".
    const auto result = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    // On overflow or underflow from_chars leaves value untouched, so strtod supplies the infinity,
    // denormal or zero instead.
    if (result.ec == std::errc::result_out_of_range) return strtodC(text.substr(i));
    if (result.ec != std::errc()) return 0.0;
    return negative ? -value : value;
}

std::string intToText(int64_t value) {
    // 24 bytes hold the longest 64-bit value, "-9223372036854775808", which has 20 characters.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string floatToText(float value) {
    char buffer[48];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string doubleToText(double value) {
    char buffer[48];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The code point sets the length: 0x41 takes one byte, 0xE9 takes two (0xC3 0xA9), 0x20AC takes
// three, and from 0x10000 up it takes four, with bits above 21 dropped by the mask.
void appendChar(std::string& text, uint32_t code) {
    if (code < 0x80) {
        text.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        text.push_back(static_cast<char>(0xC0 | (code >> 6)));
        text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        text.push_back(static_cast<char>(0xE0 | (code >> 12)));
        text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        text.push_back(static_cast<char>(0xF0 | ((code >> 18) & 0x07)));
        text.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

uint32_t nextChar(std::string_view text, size_t& pos) {
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    const uint32_t lead = byte(pos);
    size_t length = 1;
    uint32_t code = lead;
    if (lead >= 0xC0 && lead < 0xE0) length = 2, code = lead & 0x1F;
    else if (lead >= 0xE0 && lead < 0xF0) length = 3, code = lead & 0x0F;
    else if (lead >= 0xF0 && lead < 0xF8) length = 4, code = lead & 0x07;
    // A sequence cut off by the end of the text, such as a lone 0xC3 as the last byte, is returned
    // as its lead byte, and pos moves by one.
    if (length == 1 || pos + length > text.size()) {
        ++pos;
        return lead;
    }
    for (size_t k = 1; k < length; ++k) {
        const uint32_t next = byte(pos + k);
        // A lead byte that is not followed by continuation bytes yields only itself, and decoding
        // restarts at the next byte, so the bytes after it are kept.
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return lead;
        }
        code = (code << 6) | (next & 0x3F);
    }
    pos += length;
    return code;
}

std::string latin1ToText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x80) out.push_back(c);
        else appendChar(out, code);
    }
    return out;
}

std::string textToLatin1(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        const auto c = static_cast<unsigned char>(text[pos]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++pos;
        } else {
            // Characters past 0xFF lose their high bits, so U+20AC becomes 0xAC; a malformed byte
            // comes back as itself.
            out.push_back(static_cast<char>(nextChar(text, pos) & 0xFF));
        }
    }
    return out;
}

}  // namespace rt
