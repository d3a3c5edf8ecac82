#pragma once
// The inner loop of skin deformation and the flat data it runs on.
//
// CalPhysique gathers, once per submesh, the core submesh's rest vertices, bone influences and
// morph-target blend vertices into contiguous arrays (SkinSource), and, once per call, the
// posed bones into a flat palette of 3 x 4 matrices (BonePalette). The kernel then deforms the
// vertices into positions and normals in one pass, writing each record straight to where the
// caller wants it, without touching the heap.
//
// The source keeps its vertices grouped by influence count (slots), so the inner loop of a
// group has no per-vertex branch on the count; the order in which vertices are computed does
// not enter any result, each vertex's arithmetic being its own.
//
// A vertex's position and normal travel together in one vector of eight floats (position in
// lanes 0 to 2, normal in lanes 4 to 6, lanes 3 and 7 zero), and each lane does exactly the
// scalar arithmetic of the formulas below, in the same order (the build forbids fused
// multiply-add), so the results equal a plain scalar evaluation bit for bit:
//   morph:  P = b * rest + w0 * B0 + w1 * B1 + ...   (left to right; skipped when b == 1)
//   skin:   S = sum over influences of  w * (R * P + t),   M = sum of  w * (R * N)
//           where R * P = (R.col0 * P.x + R.col1 * P.y) + R.col2 * P.z; a vertex without
//           influences keeps S = P, M = N
//   output: S * axis; normals (M / axis) scaled by 1 / sqrt(x * x + y * y + z * z) in double
//           precision (square roots and divisions of doubles are exact whatever their width).
// The normal half of R * P also gets the translation row's zero high half added. That changes
// R * N only when it is -0, into +0; w times either is a zero, and adding a zero leaves the
// running sum as it was (it starts at +0, and a sum that starts at +0 is never -0).

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "anim/vector.h"

namespace calskin {

// Four floats in one SIMD register where the target has one; eight in one (AVX) or two.
// Eight-float vectors never cross a function boundary by value: their calling convention
// differs between targets. They keep their natural 32-byte alignment, so the compiler aligns
// the ones it places on the stack: compilers differ in what a reduced alignment of a vector
// type means, and one of them emits aligned 32-byte moves for it all the same.
using Float4 = float __attribute__((vector_size(16)));
using Float8 = float __attribute__((vector_size(32)));
// Arrays keep eight-float vectors as plain floats, aligned to no more than 16 bytes: load8
// reads one with a copy, which assumes no alignment at all.
inline void load8(Float8& out, const float* from) {
    std::memcpy(&out, from, sizeof out);
}

inline Float4 splat(float v) {
    return Float4{v, v, v, v};
}

// The posed bones as rows of four eight-float vectors, each holding a 3-vector twice (for a
// vertex's position in the low half and its normal in the high half): the three columns of the
// bone's transform matrix, and its bone-space translation with a zero high half (normals are not
// translated). One more bone than the skeleton has stays all zero: influences that name no
// bone of the skeleton point there and add nothing.
struct BonePalette {
    std::vector<float> columns;  // 32 floats per bone
    int32_t boneCount = 0;

    // Sizes the palette for boneCount bones (allocates only when the size changes).
    void resize(int32_t bones);
    void set(int32_t bone, const CalMatrix& m, const CalVector& t) {
        const float row[32] = {m.dxdx, m.dydx, m.dzdx, 0.0f, m.dxdx, m.dydx, m.dzdx, 0.0f,
                               m.dxdy, m.dydy, m.dzdy, 0.0f, m.dxdy, m.dydy, m.dzdy, 0.0f,
                               m.dxdz, m.dydz, m.dzdz, 0.0f, m.dxdz, m.dydz, m.dzdz, 0.0f,
                               t.x,    t.y,    t.z,    0.0f, 0.0f,   0.0f,   0.0f,   0.0f};
        std::memcpy(&columns[static_cast<size_t>(bone) * 32], row, sizeof row);
    }
    void setZero(int32_t bone) {
        std::memset(&columns[static_cast<size_t>(bone) * 32], 0, 32 * sizeof(float));
    }
    // Float offset of a bone's row, or of the zero row for an id outside the skeleton.
    uint32_t offsetOf(int32_t boneId) const {
        const int32_t b = (boneId >= 0 && boneId < boneCount) ? boneId : boneCount;
        return static_cast<uint32_t>(b) * 32;
    }
};

// The rest data of one submesh, flattened. It is filled in vertex order (slot i = vertex i),
// then group() puts the slots in their final order.
struct SkinSource {
    int32_t vertexCount = 0;
    // Rest vertices: position in lanes 0 to 2, normal in lanes 4 to 6, lanes 3 and 7 zero.
    std::vector<float> vertex;  // 8 floats per slot
    // Influences of slot s are entries influenceStart[s] to influenceStart[s + 1] - 1.
    std::vector<uint32_t> influenceStart;
    std::vector<uint32_t> influenceBone;  // float offset of the bone's palette row
    std::vector<float> influenceWeight;   // as stored, not renormalised
    // Morph targets, target-major: blend vertex of slot s in target j at j * vertexCount + s,
    // laid out like the rest vertices. A target without a blend vertex for some vertex holds the
    // rest vertex there, so the vertex keeps its shape under that target instead of being pulled
    // toward the origin.
    int32_t morphCount = 0;
    std::vector<float> morph;  // 8 floats per blend vertex

    // Set by group(): slots first to end - 1 all have `influences` influences (-1: a mix of
    // counts above 4); within a group the slots keep the vertices' order.
    struct Group {
        uint32_t first = 0, end = 0;
        int32_t influences = 0;
    };
    std::vector<Group> groups;
    std::vector<uint32_t> vertexOf;  // per slot: its vertex
    std::vector<uint32_t> slotOf;    // per vertex: its slot

    // Reorders the slots into groups by influence count (0, 1, 2, 3, 4, more).
    void group();
    void clear();
};

// What a call deforms with, besides the source and the bones.
struct SkinParams {
    const float* morphWeights = nullptr;  // one per morph target
    int32_t morphCount = 0;               // targets mixed in (at most the source's)
    float baseWeight = 1.0f;              // 1 - sum of the morph weights
    Float4 axis = Float4{1.0f, 1.0f, 1.0f, 1.0f};
    bool normalize = true;
};

// Where the results go: x, y, z of vertex i at position + i * positionStride and at
// normal + i * normalStride; nothing else of the records is touched. A null pointer leaves that
// quantity out; vertices whose keepPosition entry is not 0 (when it is given) keep the position
// the record holds.
struct SkinOutput {
    float* position = nullptr;
    size_t positionStride = 3;
    float* normal = nullptr;
    size_t normalStride = 3;
    const uint8_t* keepPosition = nullptr;
};

// Instruction sets the kernel is built for. The results are the same bit for bit.
enum class Isa { kPortable, kAvx2 };
// The best one this processor runs.
Isa bestIsa();

// Deforms vertices 0 to count - 1 (at most the source's) into out. A normal of zero length
// stays zero instead of becoming not-a-number.
void skinVerticesAndNormals(const SkinSource& source, const BonePalette& palette,
                            const SkinParams& params, int32_t count, const SkinOutput& out,
                            Isa isa = bestIsa());
// Deforms one vertex of the source (0 to vertexCount - 1).
void skinVertex(const SkinSource& source, const BonePalette& palette, const SkinParams& params,
                int32_t vertex, float position[3], float normal[3], Isa isa = bestIsa());

// M / axis (when normalising) scaled to unit length in double precision; zero stays zero.
inline Float4 finishNormal(Float4 m, const SkinParams& params) {
    if (!params.normalize) return m;
    m = m / params.axis;
    const double x = m[0], y = m[1], z = m[2];
    const double lengthSquared = x * x + y * y + z * z;
    if (!(lengthSquared > 0.0)) return Float4{0.0f, 0.0f, 0.0f, 0.0f};
    const double scale = 1.0 / std::sqrt(lengthSquared);
    return Float4{static_cast<float>(x * scale), static_cast<float>(y * scale),
                  static_cast<float>(z * scale), 0.0f};
}

}  // namespace calskin
