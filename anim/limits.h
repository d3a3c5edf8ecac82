#pragma once
// Upper bounds on the sizes that character data may ask for. Counts come from files, so a
// reserve beyond these is refused rather than attempted.

#include <cstdint>

// Elements of one array (vertices, faces, springs, maps, blend vertices, keys).
inline constexpr int32_t kCalMaxReserveCount = 1 << 22;
// Texture-coordinate sets of one submesh.
inline constexpr int32_t kCalMaxTextureCoordinateSets = 64;
