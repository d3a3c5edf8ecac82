#include "collision/normals.h"

#include <cmath>
#include <map>

#include "collision/records.h"

namespace {

// Tolerant lexicographic order: axes whose values differ by at most 0.000001 count as equal.
struct PositionBefore {
    bool operator()(const ColVec3& a, const ColVec3& b) const {
        if (std::fabs(a.x - b.x) > 0.000001f) return a.x < b.x;
        if (std::fabs(a.y - b.y) > 0.000001f) return a.y < b.y;
        if (std::fabs(a.z - b.z) > 0.000001f) return a.z < b.z;
        return false;
    }
};

using PositionMap = std::map<ColVec3, ColVec3, PositionBefore>;

// The sum stored under the first key not before p, when p is not before that key; else a new
// zero sum under p.
ColVec3& SumAt(PositionMap& map, const ColVec3& p) {
    auto it = map.lower_bound(p);
    if (it != map.end() && !map.key_comp()(p, it->first)) return it->second;
    return map.emplace_hint(it, p, ColVec3{0, 0, 0})->second;
}

ColVec3 PositionOf(const float* positions, int32_t v) {
    return {positions[3 * v], positions[3 * v + 1], positions[3 * v + 2]};
}

}  // namespace

int32_t ColTriangleCorner(int32_t triangle, int32_t corner, const int16_t* indices) {
    return static_cast<uint16_t>(indices[3 * triangle + 2 - corner]);
}

void ColSmoothNormals(int32_t triangleCount, int32_t vertexCount, const int16_t* indices,
                      const float* positions, float* normals) {
    PositionMap map;
    for (int32_t t = 0; t < triangleCount; ++t) {
        const int32_t a = static_cast<uint16_t>(indices[3 * t]);
        const int32_t b = static_cast<uint16_t>(indices[3 * t + 1]);
        const int32_t c = static_cast<uint16_t>(indices[3 * t + 2]);
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount) continue;
        const ColVec3 pa = PositionOf(positions, a);
        const ColVec3 pb = PositionOf(positions, b);
        const ColVec3 pc = PositionOf(positions, c);
        const ColVec3 f = ColNormalise(ColCross(ColSub(pb, pa), ColSub(pc, pb)));
        // A zero-area face has no direction; it must not turn its corners' normals into NaN.
        if (!ColFinite(f)) continue;
        for (int32_t corner = 0; corner < 3; ++corner) {
            ColVec3& sum = SumAt(map, PositionOf(positions, ColTriangleCorner(t, corner, indices)));
            sum = ColAdd(sum, f);
        }
    }
    for (int32_t v = 0; v < vertexCount; ++v) {
        ColVec3 n = ColNormalise(SumAt(map, PositionOf(positions, v)));
        if (!ColFinite(n)) n = {0, 1, 0};
        normals[3 * v] = n.x;
        normals[3 * v + 1] = n.y;
        normals[3 * v + 2] = n.z;
    }
}
