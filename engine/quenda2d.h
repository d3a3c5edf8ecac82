#pragma once
// TQuenda2D: text over the 3D view, and the hand-over of the GL state between the engine and the
// runtime's own 2D drawing.
//
// When the engine opens its window it saves the GL state the runtime's 2D drawing relies on (one
// level of every attribute and matrix stack) before setting its own. BeginPictrel gives that
// state back; EndPictrel saves it again and sets the engine's state. They are called in pairs,
// BeginPictrel first, around the runtime's 2D drawing; an unmatched BeginPictrel underflows the GL
// stacks (a GL error, nothing worse).

#include <cstdint>
#include <string>

class TQuenda2D {
public:
    // Draws text in the runtime's built-in 8 x 16 bitmap font with its top left corner at pixel
    // (x, y) of the window (y down from the top), white, blended over the 3D view. Leaves
    // lighting on, blending off and 2D texturing off. Returns 0.
    static int32_t Text(int32_t x, int32_t y, const std::string& text);

    // Pops one level of the attribute, client attribute and matrix stacks. Returns 0.
    static int32_t BeginPictrel();

    // Pushes one level of the same stacks, then sets the engine's fixed GL state again.
    // Returns 0.
    static int32_t EndPictrel();
};
