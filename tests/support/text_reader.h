#pragma once
// Reads back a line of text drawn in the runtime's built-in 8 x 16 bitmap font, from any
// picture: each 8 x 16 cell is matched to the printable character whose glyph agrees with it in
// the most pixels. A test can then say which text is on screen instead of comparing pictures.

#include <string>

#include "runtime/text2d.h"

namespace testing_support {

// lit(x, y) says whether the pixel at (x, y) of the picture (y down from the top row) belongs
// to the text; it must answer false outside the picture. Reads at most max_chars cells from
// (x, y) and stops at the first cell that differs from every glyph in more than `tolerance`
// pixels. Blanks at the end of the line are dropped.
template <typename Lit>
std::string readTextLine(const Lit& lit, int x, int y, int max_chars, int tolerance = 6) {
    std::string line;
    for (int cell = 0; cell < max_chars; ++cell) {
        const int left = x + cell * rt::kFontCharWidth;
        int best = -1, best_misses = tolerance + 1;
        for (int c = 32; c < 127; ++c) {
            const uint8_t* rows = rt::fontGlyph(static_cast<uint32_t>(c));
            int misses = 0;
            for (int row = 0; row < rt::kFontCharHeight && misses < best_misses; ++row)
                for (int col = 0; col < rt::kFontCharWidth; ++col)
                    if (((rows[row] & (0x80 >> col)) != 0) != lit(left + col, y + row)) ++misses;
            if (misses < best_misses) {
                best = c;
                best_misses = misses;
            }
        }
        if (best < 0) break;
        line += static_cast<char>(best);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

}  // namespace testing_support
