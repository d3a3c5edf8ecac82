#include "anim/skin_kernel.h"

#include <algorithm>
#include <cmath>

namespace calskin {

void BonePalette::resize(int32_t bones) {
    if (bones < 0) bones = 0;
    const size_t size = (static_cast<size_t>(bones) + 1) * 4;
    if (columns.size() != size) columns.assign(size, Float4{0.0f, 0.0f, 0.0f, 0.0f});
    boneCount = bones;
}

void SkinSource::clear() {
    vertexCount = 0;
    position.clear();
    normal.clear();
    influenceStart.clear();
    influenceBone.clear();
    influenceWeight.clear();
    morphCount = 0;
    morphPosition.clear();
    morphNormal.clear();
}

void skinVerticesAndNormals(const SkinSource& source, const BonePalette& palette,
                            const SkinParams& params, int32_t begin, int32_t end,
                            Float4* outPosition, Float4* outNormal) {
    const Float4* bones = palette.columns.data();
    const uint32_t* start = source.influenceStart.data();
    const uint32_t* boneOf = source.influenceBone.data();
    const float* weightOf = source.influenceWeight.data();
    const int32_t morphCount = std::min(params.morphCount, source.morphCount);
    const Float4 base = splat(params.baseWeight);
    const size_t stride = static_cast<size_t>(source.vertexCount);
    const Float4 zero{0.0f, 0.0f, 0.0f, 0.0f};

    for (int32_t i = begin; i < end; ++i) {
        Float4 p = source.position[static_cast<size_t>(i)];
        Float4 n = source.normal[static_cast<size_t>(i)];
        if (params.baseWeight != 1.0f) {
            p = base * p;
            n = base * n;
            {
                const Float4* bp = source.morphPosition.data() + i;
                const Float4* bn = source.morphNormal.data() + i;
                for (int32_t j = 0; j < morphCount; ++j) {
                    const Float4 w = splat(params.morphWeights[j]);
                    p = p + w * bp[static_cast<size_t>(j) * stride];
                    n = n + w * bn[static_cast<size_t>(j) * stride];
                }
            }
        }

        Float4 s, m;
        const uint32_t first = start[i], last = start[i + 1];
        if (first == last) {
            s = p;
            m = n;
        } else {
            s = zero;
            m = zero;
            const Float4 px = splat(p[0]), py = splat(p[1]), pz = splat(p[2]);
            const Float4 nx = splat(n[0]), ny = splat(n[1]), nz = splat(n[2]);
            for (uint32_t k = first; k < last; ++k) {
                const Float4* b = bones + boneOf[k];
                const Float4 w = splat(weightOf[k]);
                Float4 r = b[0] * px + b[1] * py;
                r = r + b[2] * pz;
                r = r + b[3];
                s = s + w * r;
                Float4 q = b[0] * nx + b[1] * ny;
                q = q + b[2] * nz;
                m = m + w * q;
            }
        }
        outPosition[i - begin] = s * params.axis;
        outNormal[i - begin] = finishNormal(m, params);
    }
}

}  // namespace calskin
