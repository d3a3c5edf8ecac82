#pragma once
// The inner loop of skin deformation and the flat data it runs on.
//
// CalPhysique gathers, once per submesh, the core submesh's rest vertices, bone influences and
// morph-target blend vertices into contiguous arrays (SkinSource), and, once per call, the
// posed bones into a flat palette of 3 x 4 matrices (BonePalette). The kernel then deforms a
// range of vertices into positions and normals in one pass, without touching the heap.
//
// Every vector is four floats wide with a fourth lane that stays 0, so each lane does exactly
// the scalar arithmetic of the formulas below, in the same order (the build forbids fused
// multiply-add), and the results equal a plain scalar evaluation bit for bit:
//   morph:  P = b * rest + w0 * B0 + w1 * B1 + ...   (left to right; skipped when b == 1)
//   skin:   S = sum over influences of  w * (R * P + t),   M = sum of  w * (R * N)
//           where R * P = (R.col0 * P.x + R.col1 * P.y) + R.col2 * P.z; a vertex without
//           influences keeps S = P, M = N
//   output: S * axis; normals (M / axis) scaled to unit length in double precision.

#include <cmath>
#include <cstdint>
#include <vector>

#include "anim/vector.h"

namespace calskin {

// Four floats in one SIMD register where the target has one.
using Float4 = float __attribute__((vector_size(16)));

inline Float4 splat(float v) {
    return Float4{v, v, v, v};
}

// The posed bones as rows of four Float4: the three columns of the bone's transform matrix and
// its bone-space translation. One more bone than the skeleton has stays all zero: influences
// that name no bone of the skeleton point there and add nothing.
struct BonePalette {
    std::vector<Float4> columns;
    int32_t boneCount = 0;

    // Sizes the palette for boneCount bones (allocates only when the size changes).
    void resize(int32_t bones);
    void set(int32_t bone, const CalMatrix& m, const CalVector& t) {
        Float4* c = &columns[static_cast<size_t>(bone) * 4];
        c[0] = Float4{m.dxdx, m.dydx, m.dzdx, 0.0f};
        c[1] = Float4{m.dxdy, m.dydy, m.dzdy, 0.0f};
        c[2] = Float4{m.dxdz, m.dydz, m.dzdz, 0.0f};
        c[3] = Float4{t.x, t.y, t.z, 0.0f};
    }
    // Float4 offset of a bone's row, or of the zero row for an id outside the skeleton.
    uint32_t offsetOf(int32_t boneId) const {
        const int32_t b = (boneId >= 0 && boneId < boneCount) ? boneId : boneCount;
        return static_cast<uint32_t>(b) * 4;
    }
};

// The rest data of one submesh, flattened.
struct SkinSource {
    int32_t vertexCount = 0;
    std::vector<Float4> position;  // rest positions, fourth lane 0
    std::vector<Float4> normal;    // rest normals
    // Influences of vertex i are entries influenceStart[i] to influenceStart[i + 1] - 1.
    std::vector<uint32_t> influenceStart;
    std::vector<uint32_t> influenceBone;  // Float4 offset of the bone's palette row
    std::vector<float> influenceWeight;   // as stored, not renormalised
    // Morph targets, target-major: blend vertex i of target j at j * vertexCount + i. A target
    // without a blend vertex for some vertex holds the rest vertex there, so the vertex keeps
    // its shape under that target instead of being pulled toward the origin.
    int32_t morphCount = 0;
    std::vector<Float4> morphPosition;
    std::vector<Float4> morphNormal;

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

// Deforms vertices begin to end - 1 into outPosition[i - begin] and outNormal[i - begin].
// A normal of zero length stays zero instead of becoming not-a-number.
void skinVerticesAndNormals(const SkinSource& source, const BonePalette& palette,
                            const SkinParams& params, int32_t begin, int32_t end,
                            Float4* outPosition, Float4* outNormal);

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
