#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "runtime/text2d.h"

namespace {

std::string glyphKey(uint32_t c) {
    return std::string(reinterpret_cast<const char*>(rt::fontGlyph(c)), rt::kFontCharHeight);
}

TEST(Font, EveryPrintableCharacterHasItsOwnGlyphInsideTheCell) {
    std::set<std::string> seen;
    for (uint32_t c = 32; c <= 127; ++c) {
        const uint8_t* rows = rt::fontGlyph(c);
        int lit = 0;
        for (int y = 0; y < rt::kFontCharHeight; ++y) {
            lit += __builtin_popcount(rows[y]);
            // The rightmost column and the top and bottom rows stay dark, so neighbouring
            // characters and lines never touch.
            EXPECT_EQ(rows[y] & 1, 0) << "char " << c << " row " << y;
            if (y < 3 || y > 13) {
                EXPECT_EQ(rows[y], 0) << "char " << c << " row " << y;
            }
        }
        if (c == ' ') {
            EXPECT_EQ(lit, 0);
        } else {
            EXPECT_GT(lit, 0) << "char " << c;
        }
        EXPECT_TRUE(seen.insert(glyphKey(c)).second) << "char " << c << " repeats a glyph";
    }
    // Characters without a glyph of their own show the box of 127.
    for (uint32_t c : {0u, 10u, 31u, 128u, 0xE9u, 0x20ACu})
        EXPECT_EQ(glyphKey(c), glyphKey(127)) << c;
}

TEST(Font, TextSize) {
    EXPECT_EQ(rt::textWidth(""), 0);
    EXPECT_EQ(rt::textWidth("FPS: 60"), 56);
    EXPECT_EQ(rt::textWidth("caf\xC3\xA9"), 32);  // four characters, five bytes
    EXPECT_EQ(rt::textHeight("anything"), 16);
    EXPECT_EQ(rt::textHeight(""), 16);
}

TEST(Font, TextColour) {
    const uint32_t before = rt::textColor();
    EXPECT_EQ(before, 0xFFFFFFFFu);
    rt::setTextColor(1, 2, 3);
    EXPECT_EQ(rt::textColor(), 0xFF010203u);
    rt::setTextColor(1, 2, 3, 4);
    EXPECT_EQ(rt::textColor(), 0x04010203u);
    rt::setTextColor(255, 255, 255);
}

}  // namespace
