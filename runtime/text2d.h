#pragma once
// 2D text over the graphics window in the runtime's built-in bitmap font.
//
// The font is fixed width: every character is a cell of 8 x 16 pixels, glyphs for the printable
// ASCII characters 32 to 126 and a hollow box for 127; any other character (a control code or a
// code point above 127) is drawn as that box. Text is drawn with OpenGL at whole-pixel
// positions, (0, 0) being the top-left pixel of the window, as alpha-tested textured quads in a
// pixel projection that drawText sets up and takes down itself: the caller's GL state
// (matrices, viewport, enables, texture units and bindings, colour) is the same afterwards,
// whatever it was before. Blending is left as the caller has it.

#include <cstdint>
#include <string_view>

namespace rt {

inline constexpr int kFontCharWidth = 8;
inline constexpr int kFontCharHeight = 16;

// Width in pixels of text drawn by drawText: 8 per character (UTF-8 code point).
int textWidth(std::string_view text);
// Height in pixels of a line of text: 16.
int textHeight(std::string_view text);

// The colour drawText uses, 0 to 255 a channel; white to start with.
void setTextColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255);
// The colour as 0xAARRGGBB.
uint32_t textColor();

// Draws one line of text with its top-left corner at pixel (x, y) of the graphics window,
// each lit pixel of the font in the text colour. Nothing happens when no window is open.
void drawText(std::string_view text, int x, int y);

// The 16 rows of a character's cell, top row first; bit 7 of a row is its leftmost pixel.
// Characters without a glyph give the box.
const uint8_t* fontGlyph(uint32_t character);

}  // namespace rt
