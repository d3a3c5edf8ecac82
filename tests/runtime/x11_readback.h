#pragma once
// What the graphics window shows on the screen, read from the X server. Kept apart from the
// test sources because the X11 headers define macros that clash with GoogleTest's names.

#include <cstdint>

namespace testing_support {

// The window's pixel at (x, y), counted from its top-left corner, as 0xRRGGBB; 0xDEADBEEF when
// it cannot be read.
uint32_t shownWindowPixel(int x, int y);

}  // namespace testing_support
