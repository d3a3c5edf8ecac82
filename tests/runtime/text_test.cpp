/*
 * Checks the runtime's text conversions against fixed cases: integer reading with sign, leading
 * whitespace and the $ (hexadecimal) and % (binary) prefixes, reading reals the way atof does,
 * number formatting that reads back to the same float, ASCII-only case changes and the round trip
 * of 8-bit bytes through text.
 */
#include "runtime/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(TextToInt, ReadsSignDigitsAndPrefixes) {
    struct Case {
        const char* text;
        int32_t expected;
    };
    // Reading stops at the first character that does not fit: "%102" reads binary 10, so 2, and
    // "1e3" gives 1. "4294967297" is 2^32 + 1 and gives 1, and "2147483648" gives -2147483648, so
    // the value wraps modulo 2^32.
    const Case cases[] = {
        {"", 0},          {"0", 0},          {"42", 42},        {"-17", -17},
        {"+5", 5},        {"  12", 12},      {"\t7", 7},        {"12abc", 12},
        {"3.9", 3},       {"1 2", 1},        {"abc", 0},        {"-", 0},
        {"$ff", 255},     {"$FF", 255},      {"-$10", -16},     {"%101", 5},
        {"%102", 2},      {"$", 0},          {"1e3", 1},        {"4294967297", 1},
        {"2147483648", -2147483647 - 1},
    };
    for (const auto& c : cases) EXPECT_EQ(rt::textToInt(c.text), c.expected) << '"' << c.text << '"';
}

TEST(TextToDouble, ReadsAsAtofDoes) {
    struct Case {
        const char* text;
        double expected;
    };
    // Hexadecimal is read as atof reads it: "0x1p3" is 1 × 2^3 = 8. A comma is no decimal point,
    // so "1,5" gives 1.
    const Case cases[] = {
        {"", 0.0},       {"1", 1.0},        {"-2.5", -2.5},     {"+0.25", 0.25},
        {"  3", 3.0},    {"\n4", 4.0},      {"1e3", 1000.0},    {"-.5", -0.5},
        {".5e1", 5.0},   {"2.", 2.0},       {"7abc", 7.0},      {"1e", 1.0},
        {"abc", 0.0},    {"-", 0.0},        {"+-1", 0.0},       {"0x10", 16.0},
        {"0x1p3", 8.0},  {"1 2", 1.0},      {"1,5", 1.0},
    };
    for (const auto& c : cases) EXPECT_EQ(rt::textToDouble(c.text), c.expected) << '"' << c.text << '"';
}

TEST(TextToDouble, OutOfRangeAndSpecialValues) {
    // Overflow gives a signed infinity, and underflow gives 0.
    EXPECT_EQ(rt::textToDouble("1e999"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(rt::textToDouble("-1e999"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(rt::textToDouble("1e-999"), 0.0);
    EXPECT_EQ(rt::textToDouble("inf"), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(rt::textToDouble("nan")));
    // A float field holds atof's double rounded once to float.
    EXPECT_EQ(rt::textToFloat("0.1"), static_cast<float>(0.1));
}

TEST(NumberToText, RoundTripsAndReadsPlainly) {
    EXPECT_EQ(rt::intToText(-123), "-123");
    EXPECT_EQ(rt::floatToText(0.3f), "0.3");
    EXPECT_EQ(rt::floatToText(1.0f), "1");
    EXPECT_EQ(rt::floatToText(-0.5f), "-0.5");
    // Values near both ends of the float range are included, down to 1e-20 and up to 3.4e38.
    for (float value : {0.1f, 1.0f / 3.0f, 123456.789f, 1e-20f, 3.4e38f})
        EXPECT_EQ(rt::textToFloat(rt::floatToText(value)), value);
}

TEST(Case, AsciiOnly) {
    // The bytes C3 89 are above ASCII and pass through unchanged.
    EXPECT_EQ(rt::toLower("MiXeD 123 \xC3\x89"), "mixed 123 \xC3\x89");
    EXPECT_EQ(rt::toUpper("mixed"), "MIXED");
    EXPECT_TRUE(rt::equalsIgnoreCase("Skeleton", "sKELETON"));
    EXPECT_FALSE(rt::equalsIgnoreCase("bone", "bones"));
}

TEST(Characters, EightBitBytesRoundTripThroughText) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const std::string text = rt::latin1ToText(all);
    EXPECT_EQ(rt::textToLatin1(text), all);

    size_t pos = 0;
    // Each byte 0 to 255 comes back as one character with the same code, and pos ends exactly at
    // the end of the text.
    for (int b = 0; b < 256; ++b) ASSERT_EQ(rt::nextChar(text, pos), static_cast<uint32_t>(b));
    EXPECT_EQ(pos, text.size());

    std::string wide;
    rt::appendChar(wide, 0x20AC);
    pos = 0;
    EXPECT_EQ(rt::nextChar(wide, pos), 0x20ACu);
    EXPECT_EQ(rt::textToLatin1(wide), "\xAC");  // a character above 255 keeps its low byte
}

}  // namespace
