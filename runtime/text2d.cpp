/*
 * Draws single-line text in the window with a built-in fixed-width bitmap font, through the
 * fixed-function OpenGL pipeline. The ASCII-art font is parsed once into per-row bitmasks, which
 * fontGlyph hands out directly and makeFontTexture copies into an alpha atlas. drawText re-uploads
 * that atlas when the graphics context changes. It then saves the caller's GL state, sets a
 * top-left pixel projection, emits one textured quad per decoded character and restores the state.
 * setTextColor stores one packed colour shared by all later draws. textWidth counts characters the
 * same way drawText advances, so its result matches the drawn width.
 */
#include "runtime/text2d.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <array>
#include <string>
#include <vector>

#include "runtime/graphics.h"
#include "runtime/text.h"

namespace rt {

namespace {

// The font, as pictures: bands of eight glyphs (the line above each band names them), each
// glyph 7 columns by 11 rows with '#' for a lit pixel, glyphs separated by one space. A glyph's
// columns go to columns 0 to 6 of its 8 x 16 cell (column 7 stays dark to space characters)
// and its rows to rows 3 to 13: rows 0 to 8 of a picture hold capitals and digits, 3 to 8 the
// small letters' bodies, 9 and 10 their descenders. The last glyph (127) is the box drawn for
// characters without a glyph of their own.
constexpr std::string_view kFontPictures = R"(
          !       "       #       $       %       &       '
....... ...#... ..#.#.. ....... ...#... .##.... ..##... ...#...
....... ...#... ..#.#.. ..#.#.. ..####. .##..#. .#..#.. ...#...
....... ...#... ..#.#.. ..#.#.. .#.#... ....#.. .#..#.. ..#....
....... ...#... ....... .#####. .#.#... ....#.. ..##... .......
....... ...#... ....... ..#.#.. ..###.. ...#... ..#.... .......
....... ...#... ....... ..#.#.. ...#.#. ..#.... .#.#.#. .......
....... ....... ....... .#####. ...#.#. ..#.... .#..#.. .......
....... ...#... ....... ..#.#.. .####.. .#..##. .#..#.. .......
....... ...#... ....... ..#.#.. ...#... ....##. ..##.#. .......
....... ....... ....... ....... ....... ....... ....... .......
....... ....... ....... ....... ....... ....... ....... .......
  (       )       *       +       ,       -       .       /
....#.. ..#.... ....... ....... ....... ....... ....... .....#.
...#... ...#... ....... ....... ....... ....... ....... .....#.
..#.... ....#.. ...#... ...#... ....... ....... ....... ....#..
..#.... ....#.. .#.#.#. ...#... ....... ....... ....... ....#..
..#.... ....#.. ..###.. .#####. ....... .#####. ....... ...#...
..#.... ....#.. .#.#.#. ...#... ....... ....... ....... ..#....
..#.... ....#.. ...#... ...#... ....... ....... ....... ..#....
...#... ...#... ....... ....... ...#... ....... ...#... .#.....
....#.. ..#.... ....... ....... ...#... ....... ...#... .#.....
....... ....... ....... ....... ..#.... ....... ....... .......
....... ....... ....... ....... ....... ....... ....... .......
  0       1       2       3       4       5       6       7
..###.. ...#... ..###.. ..###.. ....#.. .#####. ..###.. .#####.
.#...#. ..##... .#...#. .#...#. ...##.. .#..... .#...#. .....#.
.#..##. .#.#... .....#. .....#. ..#.#.. .#..... .#..... .....#.
.#.#.#. ...#... .....#. .....#. .#..#.. .####.. .#..... ....#..
.#.#.#. ...#... ....#.. ...##.. .#..#.. .....#. .####.. ....#..
.#.#.#. ...#... ...#... .....#. .#####. .....#. .#...#. ...#...
.##..#. ...#... ..#.... .....#. ....#.. .....#. .#...#. ...#...
.#...#. ...#... .#..... .#...#. ....#.. .#...#. .#...#. ...#...
..###.. .#####. .#####. ..###.. ....#.. ..###.. ..###.. ...#...
....... ....... ....... ....... ....... ....... ....... .......
....... ....... ....... ....... ....... ....... ....... .......
  8       9       :       ;       <       =       >       ?
..###.. ..###.. ....... ....... ....... ....... ....... ..###..
.#...#. .#...#. ....... ....... .....#. ....... .#..... .#...#.
.#...#. .#...#. ...#... ...#... ....#.. ....... ..#.... .....#.
.#...#. .#...#. ...#... ...#... ...#... .#####. ...#... ....#..
..###.. ..####. ....... ....... ..#.... ....... ....#.. ...#...
.#...#. .....#. ....... ....... ...#... .#####. ...#... ...#...
.#...#. .....#. ....... ....... ....#.. ....... ..#.... .......
.#...#. .#...#. ...#... ...#... .....#. ....... .#..... ...#...
..###.. ..###.. ...#... ...#... ....... ....... ....... ...#...
....... ....... ....... ..#.... ....... ....... ....... .......
....... ....... ....... ....... ....... ....... ....... .......
  @       A       B       C       D       E       F       G
..###.. ..###.. .####.. ..###.. .####.. .#####. .#####. ..###..
.#...#. .#...#. .#...#. .#...#. .#...#. .#..... .#..... .#...#.
.#.###. .#...#. .#...#. .#..... .#...#. .#..... .#..... .#.....
.#.#.#. .#...#. .#...#. .#..... .#...#. .#..... .#..... .#.....
.#.#.#. .#####. .####.. .#..... .#...#. .####.. .####.. .#.###.
.#.##.. .#...#. .#...#. .#..... .#...#. .#..... .#..... .#...#.
.#..... .#...#. .#...#. .#..... .#...#. .#..... .#..... .#...#.
.#...#. .#...#. .#...#. .#...#. .#...#. .#..... .#..... .#...#.
..###.. .#...#. .####.. ..###.. .####.. .#####. .#..... ..###..
....... ....... ....... ....... ....... ....... ....... .......
....... ....... ....... ....... ....... ....... ....... .......
  H       I       J       K       L       M       N       O
.#...#. ..###.. ...###. .#...#. .#..... .#...#. .#...#. ..###..
.#...#. ...#... ....#.. .#...#. .#..... .##.##. .##..#. .#...#.
.#...#. ...#... ....#.. .#..#.. .#..... .#.#.#. .##..#. .#...#.
.#...#. ...#... ....#.. .#.#... .#..... .#.#.#. .#.#.#. .#...#.
.#####. ...#... ....#.. .##.... .#..... .#...#. .#.#.#. .#...#.
.#...#. ...#... ....#.. .#.#... .#..... .#...#. .#..##. .#...#.
.#...#. ...#... .#..#.. .#..#.. .#..... .#...#. .#..##. .#...#.
.#...#. ...#... .#..#.. .#...#. .#..... .#...#. .#...#. .#...#.
.#...#. ..###.. ..##... .#...#. .#####. .#...#. .#...#. ..###..
....... ....... ....... ....... ....... ....... ....... .......
....... ....... ....... ....... ....... ....... ....... .......
  P       Q       R       S       T       U       V       W
.####.. ..###.. .####.. ..###.. .#####. .#...#. .#...#. .#...#.
.#...#. .#...#. .#...#. .#...#. ...#... .#...#. .#...#. .#...#.
.#...#. .#...#. .#...#. .#..... ...#... .#...#. .#...#. .#...#.
.#...#. .#...#. .#...#. .#..... ...#... .#...#. .#...#. .#...#.
.####.. .#...#. .####.. ..###.. ...#... .#...#. .#...#. .#.#.#.
.#..... .#...#. .#.#... .....#. ...#... .#...#. ..#.#.. .#.#.#.
.#..... .#.#.#. .#..#.. .....#. ...#... .#...#. ..#.#.. .#.#.#.
.#..... .#..#.. .#...#. .#...#. ...#... .#...#. ...#... .##.##.
.#..... ..##.#. .#...#. ..###.. ...#... ..###.. ...#... .#...#.
....... ....... ....... ....... ....... ....... ....... .......
....... ....... ....... ....... ....... ....... ....... .......
  X       Y       Z       [       \       ]       ^       _
.#...#. .#...#. .#####. ..###.. .#..... ..###.. ...#... .......
.#...#. .#...#. .....#. ..#.... .#..... ....#.. ..#.#.. .......
..#.#.. ..#.#.. ....#.. ..#.... ..#.... ....#.. .#...#. .......
..#.#.. ..#.#.. ....#.. ..#.... ..#.... ....#.. ....... .......
...#... ...#... ...#... ..#.... ...#... ....#.. ....... .......
..#.#.. ...#... ..#.... ..#.... ....#.. ....#.. ....... .......
..#.#.. ...#... ..#.... ..#.... ....#.. ....#.. ....... .......
.#...#. ...#... .#..... ..#.... .....#. ....#.. ....... .......
.#...#. ...#... .#####. ..###.. .....#. ..###.. ....... .......
....... ....... ....... ....... ....... ....... ....... .......
....... ....... ....... ....... ....... ....... ....... .#####.
  `       a       b       c       d       e       f       g
..#.... ....... .#..... ....... .....#. ....... ...##.. .......
...#... ....... .#..... ....... .....#. ....... ..#..#. .......
....... ....... .#..... ....... .....#. ....... ..#.... .......
....... ..###.. .####.. ..###.. ..####. ..###.. .####.. ..####.
....... .....#. .#...#. .#...#. .#...#. .#...#. ..#.... .#...#.
....... ..####. .#...#. .#..... .#...#. .#####. ..#.... .#...#.
....... .#...#. .#...#. .#..... .#...#. .#..... ..#.... .#...#.
....... .#...#. .#...#. .#...#. .#...#. .#...#. ..#.... .#...#.
....... ..####. .####.. ..###.. ..####. ..###.. ..#.... ..####.
....... ....... ....... ....... ....... ....... ....... .....#.
....... ....... ....... ....... ....... ....... ....... ..###..
  h       i       j       k       l       m       n       o
.#..... ....... ....... .#..... ..##... ....... ....... .......
.#..... ...#... ....#.. .#..... ...#... ....... ....... .......
.#..... ....... ....... .#..... ...#... ....... ....... .......
.#.##.. ..##... ...##.. .#..#.. ...#... .##.#.. .#.##.. ..###..
.##..#. ...#... ....#.. .#.#... ...#... .#.#.#. .##..#. .#...#.
.#...#. ...#... ....#.. .##.... ...#... .#.#.#. .#...#. .#...#.
.#...#. ...#... ....#.. .#.#... ...#... .#.#.#. .#...#. .#...#.
.#...#. ...#... ....#.. .#..#.. ...#... .#.#.#. .#...#. .#...#.
.#...#. ..###.. ....#.. .#...#. ..###.. .#.#.#. .#...#. ..###..
....... ....... .#..#.. ....... ....... ....... ....... .......
....... ....... ..##... ....... ....... ....... ....... .......
  p       q       r       s       t       u       v       w
....... ....... ....... ....... ....... ....... ....... .......
....... ....... ....... ....... ..#.... ....... ....... .......
....... ....... ....... ....... ..#.... ....... ....... .......
.####.. ..####. .#.##.. ..####. .####.. .#...#. .#...#. .#...#.
.#...#. .#...#. .##..#. .#..... ..#.... .#...#. .#...#. .#...#.
.#...#. .#...#. .#..... ..###.. ..#.... .#...#. .#...#. .#.#.#.
.#...#. .#...#. .#..... .....#. ..#.... .#...#. ..#.#.. .#.#.#.
.#...#. .#...#. .#..... .....#. ..#..#. .#..##. ..#.#.. .#.#.#.
.####.. ..####. .#..... .####.. ...##.. ..##.#. ...#... ..#.#..
.#..... .....#. ....... ....... ....... ....... ....... .......
.#..... .....#. ....... ....... ....... ....... ....... .......
  x       y       z       {       |       }       ~
....... ....... ....... ....##. ...#... .##.... ....... .#####.
....... ....... ....... ...#... ...#... ...#... ....... .#...#.
....... ....... ....... ...#... ...#... ...#... ....... .#...#.
.#...#. .#...#. .#####. ...#... ...#... ...#... ..#.... .#...#.
..#.#.. .#...#. ....#.. ..#.... ...#... ....#.. .#.#.#. .#...#.
...#... .#...#. ...#... ...#... ...#... ...#... ....#.. .#...#.
...#... .#...#. ..#.... ...#... ...#... ...#... ....... .#...#.
..#.#.. .#...#. .#..... ...#... ...#... ...#... ....... .#...#.
.#...#. ..####. .#####. ....##. ...#... .##.... ....... .#####.
....... .....#. ....... ....... ...#... ....... ....... .......
....... ..###.. ....... ....... ...#... ....... ....... .......
)";

// A glyph's index is its character code minus 32, so the 96 glyphs cover codes 32 to 127.
constexpr int kFirstGlyph = 32;
constexpr int kGlyphCount = 96;
constexpr int kPictureWidth = 7;
constexpr int kPictureHeight = 11;
constexpr int kPictureTop = 3;
constexpr int kGlyphsPerBand = 8;

using GlyphTable = std::array<std::array<uint8_t, kFontCharHeight>, kGlyphCount>;

// Collects picture rows in order, then treats each run of 11 as one band. Row r belongs to band r
// / 11 and is row r % 11 of every glyph in that band. For example, row 25 is in band 2 (glyphs 16
// to 23), is picture row 3, and is stored at table row 6. A '#' at column c sets bit 0x80 >> c, so
// column 0 is the high bit.
GlyphTable parseFont() {
    GlyphTable table{};
    std::vector<std::string_view> rows;
    size_t start = 0;
    while (start < kFontPictures.size()) {
        size_t end = kFontPictures.find('\n', start);
        if (end == std::string_view::npos) end = kFontPictures.size();
        const std::string_view line = kFontPictures.substr(start, end - start);
        // Picture rows start with '.' or '#'; name lines and blank lines are skipped.
        if (!line.empty() && (line[0] == '.' || line[0] == '#')) rows.push_back(line);
        start = end + 1;
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        const int band = static_cast<int>(r / kPictureHeight);
        const int pictureRow = static_cast<int>(r % kPictureHeight);
        for (int k = 0; k < kGlyphsPerBand; ++k) {
            const int glyph = band * kGlyphsPerBand + k;
            // Stops at 96 glyphs, so the rows of any extra band are dropped rather than written
            // past the table.
            if (glyph >= kGlyphCount) break;
            uint8_t bits = 0;
            for (int c = 0; c < kPictureWidth; ++c) {
                // Glyph k's columns start at k * 8 in the row, the eighth being the separating
                // space; if a row is shorter, the missing pixels stay dark.
                const size_t at = static_cast<size_t>(k * (kPictureWidth + 1) + c);
                if (at < rows[r].size() && rows[r][at] == '#')
                    bits |= static_cast<uint8_t>(0x80 >> c);
            }
            // Rows outside 3 to 13 stay dark from the zero initialisation of table.
            table[glyph][kPictureTop + pictureRow] = bits;
        }
    }
    return table;
}

// The font is parsed on first use only; a function-local static is initialised once, even with
// concurrent callers.
const GlyphTable& glyphs() {
    static const GlyphTable table = parseFont();
    return table;
}

// Any code outside 32 to 127 maps to the last glyph, the box. That includes control characters
// such as LF and everything past ASCII, and code 127 lands there itself. Example: 'A' (65) gives
// index 33.
int glyphIndex(uint32_t character) {
    if (character < kFirstGlyph || character >= kFirstGlyph + kGlyphCount) return kGlyphCount - 1;
    return static_cast<int>(character) - kFirstGlyph;
}

// The font texture: 16 x 6 cells in a 128 x 128 alpha texture, made once per window.
constexpr int kAtlasSize = 128;
constexpr int kAtlasColumns = 16;

// Keeps the texture name together with the id of the context it was made in, so drawText can tell
// when the name no longer belongs to the current context.
struct FontTexture {
    GLuint name = 0;
    uint64_t contextId = 0;
};

FontTexture& fontTexture() {
    static FontTexture texture;
    return texture;
}

// Holds the current text colour packed as 0xAARRGGBB. It is opaque white until setTextColor
// changes it and is read by every later drawText.
uint32_t& colorState() {
    static uint32_t color = 0xFFFFFFFF;
    return color;
}

// Glyph g goes to atlas cell (g % 16, g / 16). With 8 x 16 cells, 'A' (index 33) lands at x 8, y
// 32. The 96 glyphs fill 6 rows of 16, using 96 of the 128 pixel rows.
GLuint makeFontTexture() {
    std::vector<uint8_t> alpha(kAtlasSize * kAtlasSize, 0);
    const GlyphTable& table = glyphs();
    for (int g = 0; g < kGlyphCount; ++g) {
        const int x0 = (g % kAtlasColumns) * kFontCharWidth;
        const int y0 = (g / kAtlasColumns) * kFontCharHeight;
        for (int y = 0; y < kFontCharHeight; ++y)
            for (int x = 0; x < kFontCharWidth; ++x)
                if (table[g][y] & (0x80 >> x)) alpha[(y0 + y) * kAtlasSize + x0 + x] = 255;
    }
    GLuint name = 0;
    // The pushes keep the caller's texture binding and unpack settings. The unpack values are
    // reset so the vector is read as tightly packed one-byte rows whatever the caller had set.
    glPushAttrib(GL_TEXTURE_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Level 0 is the only level, so with GL_NEAREST filtering the texture is complete without
    // mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // Only alpha is stored: 255 on lit pixels and 0 elsewhere.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, kAtlasSize, kAtlasSize, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                 alpha.data());
    glPopClientAttrib();
    glPopAttrib();
    return name;
}

}  // namespace

// Counts decoded characters rather than bytes, since drawText gives each character one cell. "é"
// (two UTF-8 bytes) counts once, and malformed bytes count one each because nextChar steps over
// them singly.
int textWidth(std::string_view text) {
    int count = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        nextChar(text, pos);
        ++count;
    }
    return count * kFontCharWidth;
}

// All text is one cell high, whatever its content, since drawText never breaks lines.
int textHeight(std::string_view) {
    return kFontCharHeight;
}

void setTextColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    // Packs the colour as 0xAARRGGBB: red 255, green 128, blue 0 and alpha 255 give 0xFFFF8000.
    colorState() = (uint32_t{alpha} << 24) | (uint32_t{red} << 16) | (uint32_t{green} << 8) | blue;
}

uint32_t textColor() {
    return colorState();
}

// Returns the glyph's row bitmasks, one byte per cell row with the leftmost pixel in bit 7. A
// character without a glyph gets the box's rows. The pointer points into a static table, so it
// stays valid.
const uint8_t* fontGlyph(uint32_t character) {
    return glyphs()[glyphIndex(character)].data();
}

void drawText(std::string_view text, int x, int y) {
    // With no window or no text, no GL call is made at all.
    if (!graphicsOpen() || text.empty()) return;
    FontTexture& font = fontTexture();
    // A new context id, or a name the current context does not know as a texture, causes a fresh
    // upload; the zero start values force the first one.
    if (font.contextId != graphicsContextId() || !glIsTexture(font.name)) {
        font.name = makeFontTexture();
        font.contextId = graphicsContextId();
    }
    int width = 0, height = 0;
    // Takes the size in framebuffer pixels, so x and y are framebuffer pixels too.
    glfwGetFramebufferSize(graphicsWindow(), &width, &height);

    // Everything changed below is restored by the pops at the end, the active texture unit
    // included.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    const bool multitexture = GLEW_VERSION_1_3 != 0;
    GLint units = 1;
    if (multitexture) {
        glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
        // Walks the units from highest down to 0, which leaves unit 0 active. The texture matrix,
        // enable and binding set below therefore apply to unit 0.
        for (GLint unit = units - 1; unit >= 0; --unit) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            glDisable(GL_TEXTURE_1D);
            glDisable(GL_TEXTURE_2D);
            glDisable(GL_TEXTURE_3D);
            glDisable(GL_TEXTURE_CUBE_MAP);
            glDisable(GL_TEXTURE_GEN_S);
            glDisable(GL_TEXTURE_GEN_T);
            glDisable(GL_TEXTURE_GEN_R);
            glDisable(GL_TEXTURE_GEN_Q);
        }
    } else {
        // There is only one unit here; 2D texturing is enabled below anyway, so it is not turned
        // off.
        glDisable(GL_TEXTURE_1D);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_GEN_R);
        glDisable(GL_TEXTURE_GEN_Q);
    }
    // An identity texture matrix makes the atlas coordinates given below map to the atlas
    // unchanged.
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Bottom and top are swapped so y grows downward: (x, y) is the text's top-left corner, in
    // pixels from the framebuffer's top-left.
    glOrtho(0.0, width, height, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    glViewport(0, 0, width, height);
    // Turns off tests and effects the caller may have left on that would hide or alter the quads.
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_COLOR_LOGIC_OP);
    glDisable(GL_COLOR_MATERIAL);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, font.name);
    // Because the texture is alpha-only, MODULATE keeps the vertex colour's RGB and multiplies its
    // alpha by the texel alpha.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_ALPHA_TEST);
    // Texel alpha is 0 or 1, so dark pixels are discarded. Lit pixels pass only when the colour's
    // alpha is at least half: alpha 128 (0.502) draws, alpha 127 (0.498) draws nothing.
    glAlphaFunc(GL_GEQUAL, 0.5f);
    const uint32_t color = colorState();
    // Unpacks the 0xAARRGGBB value; casting each shift to GLubyte keeps its low 8 bits.
    glColor4ub(static_cast<GLubyte>(color >> 16), static_cast<GLubyte>(color >> 8),
               static_cast<GLubyte>(color), static_cast<GLubyte>(color >> 24));

    // The cell size in texture coordinates is 8/128 = 0.0625 across and 16/128 = 0.125 down.
    constexpr float kCellU = static_cast<float>(kFontCharWidth) / kAtlasSize;
    constexpr float kCellV = static_cast<float>(kFontCharHeight) / kAtlasSize;
    glBegin(GL_QUADS);
    size_t pos = 0;
    float left = static_cast<float>(x);
    const float top = static_cast<float>(y);
    const float bottom = top + kFontCharHeight;
    while (pos < text.size()) {
        const int g = glyphIndex(nextChar(text, pos));
        // For 'A' (index 33), u = 1 × 0.0625 and v = 2 × 0.125 = 0.25.
        const float u = static_cast<float>(g % kAtlasColumns) * kCellU;
        const float v = static_cast<float>(g / kAtlasColumns) * kCellV;
        const float right = left + kFontCharWidth;
        // The top vertex takes v because texture row 0 holds glyph row 0 and the projection makes
        // y grow downward, so glyphs appear upright.
        glTexCoord2f(u, v);
        glVertex2f(left, top);
        glTexCoord2f(u, v + kCellV);
        glVertex2f(left, bottom);
        glTexCoord2f(u + kCellU, v + kCellV);
        glVertex2f(right, bottom);
        glTexCoord2f(u + kCellU, v);
        glVertex2f(right, top);
        // Each character advances exactly one cell width; nothing wraps, and a LF is drawn as the
        // box.
        left = right;
    }
    glEnd();

    // Pops the matrices in the reverse order of their pushes.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    // The texture matrix was pushed on unit 0, so unit 0 is made active before popping it; the
    // attribute pop then restores the caller's active unit.
    if (multitexture) glActiveTexture(GL_TEXTURE0);
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glPopAttrib();
}

}  // namespace rt
