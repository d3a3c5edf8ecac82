#pragma once
// Text of the system and its conversions to and from numbers.
//
// Text is std::string holding UTF-8. A character of the system is one code point from 0 to
// 0xFFFF; files are 8-bit, so a byte read from a file becomes the character of the same code
// (latin1ToText) and a character written becomes the byte of its low 8 bits (textToLatin1).
// Every conversion here is independent of the C locale.

#include <cstdint>
#include <string>
#include <string_view>

namespace rt {

// ASCII case conversion; other characters are kept as they are.
std::string toLower(std::string_view text);
std::string toUpper(std::string_view text);
inline char toLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Case-insensitive (ASCII) equality without allocating.
bool equalsIgnoreCase(std::string_view a, std::string_view b);

// Text to integer: leading white space (codes up to 32) is skipped, then an optional sign, then
// "$" and hexadecimal digits, "%" and binary digits, or decimal digits, up to the first other
// character. No digits reads as 0; values wrap to 32 bits.
int32_t textToInt(std::string_view text);
int64_t textToLong(std::string_view text);

// Text to number as C's atof reads it in the "C" locale: leading white space, an optional sign,
// decimal or hexadecimal digits with an optional exponent, "inf" and "nan"; no number reads as 0.
double textToDouble(std::string_view text);
// textToDouble rounded to a 32-bit float, as a float field that stores atof's result holds it.
inline float textToFloat(std::string_view text) { return static_cast<float>(textToDouble(text)); }

// Integer to decimal text.
std::string intToText(int64_t value);

// Float to text: the shortest decimal form that reads back to the same float ("0.3", "1",
// "1e+30", "-0", "inf", "nan"), as std::to_chars writes it.
std::string floatToText(float value);
std::string doubleToText(double value);

// Appends one character (code point) to UTF-8 text.
void appendChar(std::string& text, uint32_t code);

// Decodes the character that starts at pos and moves pos past it. Malformed UTF-8 gives the
// byte's own value, so no input is lost.
uint32_t nextChar(std::string_view text, size_t& pos);

// 8-bit bytes to text (each byte the character of the same code), and back (low 8 bits).
std::string latin1ToText(std::string_view bytes);
std::string textToLatin1(std::string_view text);

}  // namespace rt
