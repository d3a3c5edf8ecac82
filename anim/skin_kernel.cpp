#include "anim/skin_kernel.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace calskin {

void BonePalette::resize(int32_t bones) {
    if (bones < 0) bones = 0;
    const size_t size = (static_cast<size_t>(bones) + 1) * 4;
    if (columns.size() != size * 8) columns.assign(size * 8, 0.0f);
    boneCount = bones;
}

void SkinSource::clear() {
    vertexCount = 0;
    vertex.clear();
    influenceStart.clear();
    influenceBone.clear();
    influenceWeight.clear();
    morphCount = 0;
    morph.clear();
}

namespace {

// Morphs and skins vertices begin to end - 1: positions times the axis factors into
// outPosition, normals before their division and renormalisation into outNormal.
[[gnu::always_inline]] inline void skinBody(const SkinSource& source, const BonePalette& palette,
                                            const SkinParams& params, int32_t begin, int32_t end,
                                            Float4* outPosition, Float4* outNormal) {
    const float* bones = palette.columns.data();
    const uint32_t* start = source.influenceStart.data();
    const uint32_t* boneOf = source.influenceBone.data();
    const float* weightOf = source.influenceWeight.data();
    const float* rest = source.vertex.data();
    const float* morph = source.morph.data();
    const int32_t morphCount = std::min(params.morphCount, source.morphCount);
    const bool mix = params.baseWeight != 1.0f;
    const float bw = params.baseWeight;
    const Float8 base{bw, bw, bw, bw, bw, bw, bw, bw};
    const size_t stride = static_cast<size_t>(source.vertexCount);
    const Float4 axis = params.axis;
    const bool scaled = axis[0] != 1.0f || axis[1] != 1.0f || axis[2] != 1.0f;

    for (int32_t i = begin; i < end; ++i) {
        Float8 v;
        load8(v, rest + static_cast<size_t>(i) * 8);
        if (mix) {
            v = base * v;
            const float* b = morph + static_cast<size_t>(i) * 8;
            for (int32_t j = 0; j < morphCount; ++j) {
                const float w = params.morphWeights[j];
                Float8 blend;
                load8(blend, b + static_cast<size_t>(j) * stride * 8);
                v = v + Float8{w, w, w, w, w, w, w, w} * blend;
            }
        }
        const uint32_t first = start[i], last = start[i + 1];
        if (first != last) {
            const Float8 x{v[0], v[0], v[0], v[0], v[4], v[4], v[4], v[4]};
            const Float8 y{v[1], v[1], v[1], v[1], v[5], v[5], v[5], v[5]};
            const Float8 z{v[2], v[2], v[2], v[2], v[6], v[6], v[6], v[6]};
            Float8 sum{};
            // One influence: sum += w * (R * P + t) in both halves. The usual counts are
            // unrolled; the order of the additions is the same as in the loop.
#define CALSKIN_INFLUENCE(k)                            \
    do {                                                \
        const float* b = bones + boneOf[k];             \
        Float8 c0, c1, c2, t;                           \
        load8(c0, b);                                   \
        load8(c1, b + 8);                               \
        load8(c2, b + 16);                              \
        load8(t, b + 24);                               \
        Float8 r = c0 * x + c1 * y;                     \
        r = r + c2 * z;                                 \
        r = r + t;                                      \
        const float w = weightOf[k];                    \
        sum = sum + Float8{w, w, w, w, w, w, w, w} * r; \
    } while (false)
            switch (last - first) {
                case 1:
                    CALSKIN_INFLUENCE(first);
                    break;
                case 2:
                    CALSKIN_INFLUENCE(first);
                    CALSKIN_INFLUENCE(first + 1);
                    break;
                case 3:
                    CALSKIN_INFLUENCE(first);
                    CALSKIN_INFLUENCE(first + 1);
                    CALSKIN_INFLUENCE(first + 2);
                    break;
                case 4:
                    CALSKIN_INFLUENCE(first);
                    CALSKIN_INFLUENCE(first + 1);
                    CALSKIN_INFLUENCE(first + 2);
                    CALSKIN_INFLUENCE(first + 3);
                    break;
                default:
                    for (uint32_t k = first; k < last; ++k) CALSKIN_INFLUENCE(k);
            }
#undef CALSKIN_INFLUENCE
            v = sum;
        }
        const Float4 s{v[0], v[1], v[2], v[3]};
        outPosition[i - begin] = scaled ? s * axis : s;
        outNormal[i - begin] = Float4{v[4], v[5], v[6], v[7]};
    }
}

void skinPortable(const SkinSource& source, const BonePalette& palette, const SkinParams& params,
                  int32_t begin, int32_t end, Float4* outPosition, Float4* outNormal) {
    skinBody(source, palette, params, begin, end, outPosition, outNormal);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define CALSKIN_HAS_AVX 1
[[gnu::target("avx")]] void skinAvx(const SkinSource& source, const BonePalette& palette,
                                    const SkinParams& params, int32_t begin, int32_t end,
                                    Float4* outPosition, Float4* outNormal) {
    skinBody(source, palette, params, begin, end, outPosition, outNormal);
}
#endif

// Divides the normals by the axis factors and scales them to unit length in double precision,
// two at a time where the target has packed doubles; zero stays zero.
void finishNormals(Float4* normals, int32_t count, const SkinParams& params) {
    if (!params.normalize) return;
    const Float4 axis = params.axis;
    if (axis[0] != 1.0f || axis[1] != 1.0f || axis[2] != 1.0f)
        for (int32_t i = 0; i < count; ++i) normals[i] = normals[i] / axis;
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128d zero = _mm_setzero_pd();
    const __m128d one = _mm_set1_pd(1.0);
    for (; i + 1 < count; i += 2) {
        const Float4 a = normals[i], b = normals[i + 1];
        const __m128d x{a[0], b[0]}, y{a[1], b[1]}, z{a[2], b[2]};
        const __m128d lengthSquared = x * x + y * y + z * z;
        const __m128d scale = one / _mm_sqrt_pd(lengthSquared);
        const __m128d keep = _mm_cmpgt_pd(lengthSquared, zero);
        const __m128d nx = _mm_and_pd(x * scale, keep);
        const __m128d ny = _mm_and_pd(y * scale, keep);
        const __m128d nz = _mm_and_pd(z * scale, keep);
        normals[i] = Float4{static_cast<float>(nx[0]), static_cast<float>(ny[0]),
                            static_cast<float>(nz[0]), 0.0f};
        normals[i + 1] = Float4{static_cast<float>(nx[1]), static_cast<float>(ny[1]),
                                static_cast<float>(nz[1]), 0.0f};
    }
#endif
    SkinParams plain = params;
    plain.axis = Float4{1.0f, 1.0f, 1.0f, 1.0f};
    for (; i < count; ++i) normals[i] = finishNormal(normals[i], plain);
}

#if defined(CALSKIN_HAS_AVX)
// finishNormals four at a time.
[[gnu::target("avx")]] void finishNormalsAvx(Float4* normals, int32_t count,
                                             const SkinParams& params) {
    if (!params.normalize) return;
    const Float4 axis = params.axis;
    if (axis[0] != 1.0f || axis[1] != 1.0f || axis[2] != 1.0f)
        for (int32_t i = 0; i < count; ++i) normals[i] = normals[i] / axis;
    int32_t i = 0;
    const __m256d zero = _mm256_setzero_pd();
    const __m256d one = _mm256_set1_pd(1.0);
    for (; i + 3 < count; i += 4) {
        const Float4 a = normals[i], b = normals[i + 1], c = normals[i + 2], d = normals[i + 3];
        const __m256d x{a[0], b[0], c[0], d[0]}, y{a[1], b[1], c[1], d[1]},
            z{a[2], b[2], c[2], d[2]};
        const __m256d lengthSquared = x * x + y * y + z * z;
        const __m256d scale = one / _mm256_sqrt_pd(lengthSquared);
        const __m256d keep = _mm256_cmp_pd(lengthSquared, zero, _CMP_GT_OQ);
        __m128 nx = _mm256_cvtpd_ps(_mm256_and_pd(x * scale, keep));
        __m128 ny = _mm256_cvtpd_ps(_mm256_and_pd(y * scale, keep));
        __m128 nz = _mm256_cvtpd_ps(_mm256_and_pd(z * scale, keep));
        __m128 nw = _mm_setzero_ps();
        _MM_TRANSPOSE4_PS(nx, ny, nz, nw);
        normals[i] = nx;
        normals[i + 1] = ny;
        normals[i + 2] = nz;
        normals[i + 3] = nw;
    }
    finishNormals(normals + i, count - i,
                  SkinParams{params.morphWeights, params.morphCount, params.baseWeight,
                             Float4{1.0f, 1.0f, 1.0f, 1.0f}, true});
}
#endif

}  // namespace

Isa bestIsa() {
#if defined(CALSKIN_HAS_AVX)
    static const Isa best = __builtin_cpu_supports("avx") ? Isa::kAvx : Isa::kPortable;
    return best;
#else
    return Isa::kPortable;
#endif
}

void skinVerticesAndNormals(const SkinSource& source, const BonePalette& palette,
                            const SkinParams& params, int32_t begin, int32_t end,
                            Float4* outPosition, Float4* outNormal, Isa isa) {
    // Blocks small enough that their normals are still in the first-level cache when they
    // are renormalised.
    constexpr int32_t kBlock = 128;
    for (int32_t from = begin; from < end; from += kBlock) {
        const int32_t to = std::min(end, from + kBlock);
        Float4* positions = outPosition + (from - begin);
        Float4* normals = outNormal + (from - begin);
#if defined(CALSKIN_HAS_AVX)
        if (isa == Isa::kAvx) {
            skinAvx(source, palette, params, from, to, positions, normals);
            finishNormalsAvx(normals, to - from, params);
            continue;
        }
        skinPortable(source, palette, params, from, to, positions, normals);
#else
        (void)isa;
        skinPortable(source, palette, params, from, to, positions, normals);
#endif
        finishNormals(normals, to - from, params);
    }
}

}  // namespace calskin
