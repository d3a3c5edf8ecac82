#pragma once
// Smooth vertex normals for the engine's surfaces: every vertex gets the normalised sum of the
// unit normals of the triangles around its position, vertices within 0.000001 per axis of each
// other sharing one normal, so seams of duplicated vertices do not show as creases.

#include <cstdint>

// Reads 3 * triangleCount indices (unsigned 16-bit values in int16 storage, stored corner order
// as the engine keeps it) and 3 * vertexCount positions; writes 3 * vertexCount normals.
// A triangle with a corner past vertexCount, or whose face normal is not finite (zero area), adds
// nothing; a vertex that no usable triangle reaches, or whose sum cancels out, gets (0, 1, 0).
void ColSmoothNormals(int32_t triangleCount, int32_t vertexCount, const int16_t* indices,
                      const float* positions, float* normals);

// indices[3 * triangle + 2 - corner], read as unsigned 16-bit: corners 0, 1, 2 of a stored
// triangle are its last, middle and first index.
int32_t ColTriangleCorner(int32_t triangle, int32_t corner, const int16_t* indices);
