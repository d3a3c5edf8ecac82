#include "anim/skin_kernel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define CALSKIN_HAS_AVX2 1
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
    groups.clear();
    vertexOf.clear();
    slotOf.clear();
}

void SkinSource::group() {
    const size_t n = static_cast<size_t>(vertexCount);
    constexpr size_t kKinds = 6;  // 0 to 4 influences, and more
    auto kindOf = [&](size_t s) {
        return std::min<size_t>(influenceStart[s + 1] - influenceStart[s], kKinds - 1);
    };
    std::array<uint32_t, kKinds + 1> begin{};
    for (size_t s = 0; s < n; ++s) ++begin[kindOf(s) + 1];
    for (size_t k = 0; k < kKinds; ++k) begin[k + 1] += begin[k];

    std::vector<uint32_t> order(n);
    std::array<uint32_t, kKinds> next{};
    std::copy_n(begin.begin(), kKinds, next.begin());
    for (size_t s = 0; s < n; ++s) order[next[kindOf(s)]++] = static_cast<uint32_t>(s);

    std::vector<float> groupedVertex(n * 8), groupedMorph(morph.size());
    std::vector<uint32_t> groupedStart(n + 1), groupedBone;
    std::vector<float> weights;
    groupedBone.reserve(influenceBone.size());
    weights.reserve(influenceWeight.size());
    const size_t targets = static_cast<size_t>(morphCount);
    for (size_t slot = 0; slot < n; ++slot) {
        const size_t from = order[slot];
        std::copy_n(&vertex[from * 8], 8, &groupedVertex[slot * 8]);
        for (size_t j = 0; j < targets; ++j)
            std::copy_n(&morph[(j * n + from) * 8], 8, &groupedMorph[(j * n + slot) * 8]);
        groupedStart[slot] = static_cast<uint32_t>(groupedBone.size());
        for (uint32_t k = influenceStart[from]; k < influenceStart[from + 1]; ++k) {
            groupedBone.push_back(influenceBone[k]);
            weights.push_back(influenceWeight[k]);
        }
    }
    groupedStart[n] = static_cast<uint32_t>(groupedBone.size());
    vertex.swap(groupedVertex);
    morph.swap(groupedMorph);
    influenceStart.swap(groupedStart);
    influenceBone.swap(groupedBone);
    influenceWeight.swap(weights);

    groups.clear();
    for (size_t k = 0; k < kKinds; ++k)
        if (begin[k] != begin[k + 1])
            groups.push_back(
                Group{begin[k], begin[k + 1], k + 1 < kKinds ? static_cast<int32_t>(k) : -1});
    vertexOf = std::move(order);
    slotOf.assign(n, 0);
    for (size_t slot = 0; slot < n; ++slot) slotOf[vertexOf[slot]] = static_cast<uint32_t>(slot);
}

namespace {

// Everything one call deforms with, resolved once.
struct Pass {
    const float* bones;
    const float* rest;
    const float* morph;
    const uint32_t* start;
    const uint32_t* boneOf;
    const float* weightOf;
    const float* morphWeights;
    int32_t morphCount;
    size_t morphStride;  // floats from one target to the next
    bool mix;
    float baseWeight;
    const uint32_t* vertexOf;
    uint32_t firstVertex;  // the vertex whose record is at the output pointers
    SkinOutput out;
    Float4 axis;
    bool scaled;
    bool normalize;
    // Every position is written and its normal follows it in the same record: the position may
    // be written as four floats, the fourth being overwritten by the normal afterwards.
    bool positionThenNormal;
};

Pass makePass(const SkinSource& source, const BonePalette& palette, const SkinParams& params,
              const SkinOutput& out, uint32_t firstVertex) {
    Pass p;
    p.bones = palette.columns.data();
    p.rest = source.vertex.data();
    p.morph = source.morph.data();
    p.start = source.influenceStart.data();
    p.boneOf = source.influenceBone.data();
    p.weightOf = source.influenceWeight.data();
    p.morphWeights = params.morphWeights;
    p.morphCount = std::min(params.morphCount, source.morphCount);
    p.morphStride = static_cast<size_t>(source.vertexCount) * 8;
    p.mix = params.baseWeight != 1.0f;
    p.baseWeight = params.baseWeight;
    p.vertexOf = source.vertexOf.data();
    p.firstVertex = firstVertex;
    p.out = out;
    p.axis = params.axis;
    p.scaled = params.axis[0] != 1.0f || params.axis[1] != 1.0f || params.axis[2] != 1.0f;
    p.normalize = params.normalize;
    p.positionThenNormal = out.position && !out.keepPosition && out.normal == out.position + 3 &&
                           out.normalStride == out.positionStride;
    return p;
}

// One influence i of a vertex whose position and normal are spread over x, y, z:
// sum += w * (R * P + t) in both halves.
[[gnu::always_inline]] inline void addInfluence(const Pass& p, uint32_t i, const Float8& x,
                                                const Float8& y, const Float8& z, Float8& sum) {
    const float* b = p.bones + p.boneOf[i];
    Float8 c0, c1, c2, t;
    load8(c0, b);
    load8(c1, b + 8);
    load8(c2, b + 16);
    load8(t, b + 24);
    Float8 r = c0 * x + c1 * y;
    r = r + c2 * z;
    r = r + t;
    const float w = p.weightOf[i];
    sum = sum + Float8{w, w, w, w, w, w, w, w} * r;
}

// Lane k of each half of v in all four lanes of that half: x, y or z of the position and of the
// normal (one in-lane shuffle).
template <int k>
[[gnu::always_inline]] inline void spread(Float8& out, const Float8& v) {
#if defined(__clang__)
    out = __builtin_shufflevector(v, v, k, k, k, k, k + 4, k + 4, k + 4, k + 4);
#else
    using Index8 = int32_t __attribute__((vector_size(32)));
    out = __builtin_shuffle(v, Index8{k, k, k, k, k + 4, k + 4, k + 4, k + 4});
#endif
}

// Morphs and skins slot s, whose influences start at entry k (C influences; C < 0: a count of
// its own), into v: the position in the low half, the normal (before the axis factors and the
// renormalisation) in the high half.
template <int C>
[[gnu::always_inline]] inline void skinSlot(const Pass& p, uint32_t s, uint32_t k, Float8& v) {
    load8(v, p.rest + static_cast<size_t>(s) * 8);
    if (p.mix) {
        const float bw = p.baseWeight;
        v = Float8{bw, bw, bw, bw, bw, bw, bw, bw} * v;
        const float* b = p.morph + static_cast<size_t>(s) * 8;
        for (int32_t j = 0; j < p.morphCount; ++j) {
            const float w = p.morphWeights[j];
            Float8 blend;
            load8(blend, b + static_cast<size_t>(j) * p.morphStride);
            v = v + Float8{w, w, w, w, w, w, w, w} * blend;
        }
    }
    if constexpr (C != 0) {
        Float8 x, y, z;
        spread<0>(x, v);
        spread<1>(y, v);
        spread<2>(z, v);
        Float8 sum{};
        if constexpr (C > 0) {
            for (uint32_t i = 0; i < static_cast<uint32_t>(C); ++i)
                addInfluence(p, k + i, x, y, z, sum);
        } else {
            for (uint32_t i = p.start[s]; i < p.start[s + 1]; ++i) addInfluence(p, i, x, y, z, sum);
        }
        v = sum;
    }
}

inline void store3(float* to, Float4 v) {
    to[0] = v[0], to[1] = v[1], to[2] = v[2];
}

// Writes the results of slot s: the position (times the axis factors) and the normal, finished
// one vertex at a time.
[[gnu::always_inline]] inline void finishOne(const Pass& p, uint32_t s, const Float8& v) {
    const size_t at = p.vertexOf[s] - p.firstVertex;
    if (p.out.position && !(p.out.keepPosition && p.out.keepPosition[at])) {
        const Float4 position{v[0], v[1], v[2], v[3]};
        store3(p.out.position + at * p.out.positionStride, p.scaled ? position * p.axis : position);
    }
    if (p.out.normal) {
        Float4 m{v[4], v[5], v[6], v[7]};
        if (p.normalize) {
            if (p.scaled) m = m / p.axis;
            const double x = m[0], y = m[1], z = m[2];
            const double lengthSquared = x * x + y * y + z * z;
            if (lengthSquared > 0.0) {
                const double scale = 1.0 / std::sqrt(lengthSquared);
                m = Float4{static_cast<float>(x * scale), static_cast<float>(y * scale),
                           static_cast<float>(z * scale), 0.0f};
            } else {
                m = Float4{0.0f, 0.0f, 0.0f, 0.0f};
            }
        }
        store3(p.out.normal + at * p.out.normalStride, m);
    }
}

// How a build finishes vertices: one at a time (one), or four at a time in two steps (start,
// then complete after the next four have been skinned, so that the long square roots and
// divisions of the first step overlap the skinning of the next vertices).
struct PortableFinish {
    struct Pending {};
    [[gnu::always_inline]] static void one(const Pass& p, uint32_t s, const Float8& v) {
        finishOne(p, s, v);
    }
    [[gnu::always_inline]] static void start(const Pass& p, uint32_t s, const Float8& v0,
                                             const Float8& v1, const Float8& v2, const Float8& v3,
                                             Pending&) {
        finishOne(p, s, v0);
        finishOne(p, s + 1, v1);
        finishOne(p, s + 2, v2);
        finishOne(p, s + 3, v3);
    }
    [[gnu::always_inline]] static void complete(const Pass&, const Pending&) {}
};

// Slots from to to - 1 of a group of C influences per vertex (C < 0: a count per vertex), whose
// first slot's influences start at entry k: four vertices at a time, so that Finish can finish
// their normals together.
template <int C, class Finish>
[[gnu::always_inline]] inline void skinRange(const Pass& p, uint32_t from, uint32_t to,
                                             uint32_t k) {
    constexpr uint32_t step = C > 0 ? static_cast<uint32_t>(C) : 0;
    uint32_t s = from;
    typename Finish::Pending pending{};
    bool started = false;
    for (; s + 4 <= to; s += 4) {
        Float8 v0, v1, v2, v3;
        skinSlot<C>(p, s, k, v0);
        skinSlot<C>(p, s + 1, k + step, v1);
        skinSlot<C>(p, s + 2, k + 2 * step, v2);
        skinSlot<C>(p, s + 3, k + 3 * step, v3);
        k += 4 * step;
        if (started) Finish::complete(p, pending);
        Finish::start(p, s, v0, v1, v2, v3, pending);
        started = true;
    }
    if (started) Finish::complete(p, pending);
    for (; s < to; ++s, k += step) {
        Float8 v;
        skinSlot<C>(p, s, k, v);
        Finish::one(p, s, v);
    }
}

template <class Finish>
[[gnu::always_inline]] inline void skinGroupBody(const Pass& p, int32_t influences, uint32_t from,
                                                 uint32_t to) {
    const uint32_t k = p.start[from];
    switch (influences) {
        case 0:
            skinRange<0, Finish>(p, from, to, k);
            break;
        case 1:
            skinRange<1, Finish>(p, from, to, k);
            break;
        case 2:
            skinRange<2, Finish>(p, from, to, k);
            break;
        case 3:
            skinRange<3, Finish>(p, from, to, k);
            break;
        case 4:
            skinRange<4, Finish>(p, from, to, k);
            break;
        default:
            skinRange<-1, Finish>(p, from, to, k);
    }
}

void skinGroupPortable(const Pass& p, int32_t influences, uint32_t from, uint32_t to) {
    // A copy of its own, which the stores into the output cannot alias.
    const Pass local = p;
    skinGroupBody<PortableFinish>(local, influences, from, to);
}

#if defined(CALSKIN_HAS_AVX2)

[[gnu::target("avx2"), gnu::always_inline]] inline void store3Avx(float* to, __m128 v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_castps_si128(v));
    _mm_store_ss(to + 2, _mm_movehl_ps(v, v));
}

// Finishes four vertices at once: their normals are transposed into x, y and z of four
// vertices, renormalised with four-wide double square roots and divisions, and transposed back.
struct Avx2Finish {
    [[gnu::target("avx2")]] static void one(const Pass& p, uint32_t s, const Float8& v) {
        finishOne(p, s, v);
    }
    // Four vertices whose normals are under way: where their records are, x, y and z of the
    // normals (in doubles), and the factors that scale them to unit length.
    struct Pending {
        uint32_t at[4];
        __m256d x, y, z, scale;
    };
    [[gnu::target("avx2")]] static void start(const Pass& p, uint32_t s, const Float8& v0,
                                              const Float8& v1, const Float8& v2, const Float8& v3,
                                              Pending& pending) {
        __m256 v[4] = {v0, v1, v2, v3};
        if (p.scaled) {
            // Positions times the axis factors; normals divided by them when normalising.
            const __m128 axis = p.axis;
            const __m128 one = _mm_set1_ps(1.0f);
            const __m256 times = _mm256_set_m128(one, axis);
            for (__m256& x : v) x = _mm256_mul_ps(x, times);
            if (p.normalize) {
                const __m256 by = _mm256_set_m128(axis, one);
                for (__m256& x : v) x = _mm256_div_ps(x, by);
            }
        }
        uint32_t* at = pending.at;
        for (uint32_t j = 0; j < 4; ++j) at[j] = p.vertexOf[s + j] - p.firstVertex;
        if (p.positionThenNormal) {
            for (uint32_t j = 0; j < 4; ++j)
                _mm_storeu_ps(p.out.position + at[j] * p.out.positionStride,
                              _mm256_castps256_ps128(v[j]));
        } else if (p.out.position) {
            for (uint32_t j = 0; j < 4; ++j)
                if (!(p.out.keepPosition && p.out.keepPosition[at[j]]))
                    store3Avx(p.out.position + at[j] * p.out.positionStride,
                              _mm256_castps256_ps128(v[j]));
        }
        if (!p.out.normal) return;
        if (!p.normalize) {
            for (uint32_t j = 0; j < 4; ++j)
                store3Avx(p.out.normal + at[j] * p.out.normalStride,
                          _mm256_extractf128_ps(v[j], 1));
            return;
        }
        // x, y and z of the four normals (the high halves).
        const __m256 a = _mm256_unpacklo_ps(v[0], v[1]);  // x0 x1 y0 y1
        const __m256 b = _mm256_unpackhi_ps(v[0], v[1]);  // z0 z1 . .
        const __m256 c = _mm256_unpacklo_ps(v[2], v[3]);  // x2 x3 y2 y3
        const __m256 d = _mm256_unpackhi_ps(v[2], v[3]);  // z2 z3 . .
        const __m256d x = _mm256_cvtps_pd(_mm256_extractf128_ps(_mm256_shuffle_ps(a, c, 0x44), 1));
        const __m256d y = _mm256_cvtps_pd(_mm256_extractf128_ps(_mm256_shuffle_ps(a, c, 0xEE), 1));
        const __m256d z = _mm256_cvtps_pd(_mm256_extractf128_ps(_mm256_shuffle_ps(b, d, 0x44), 1));
        const __m256d lengthSquared = _mm256_add_pd(
            _mm256_add_pd(_mm256_mul_pd(x, x), _mm256_mul_pd(y, y)), _mm256_mul_pd(z, z));
        pending.x = x;
        pending.y = y;
        pending.z = z;
        pending.scale = _mm256_div_pd(_mm256_set1_pd(1.0), _mm256_sqrt_pd(lengthSquared));
    }
    [[gnu::target("avx2")]] static void complete(const Pass& p, const Pending& pending) {
        if (!p.out.normal || !p.normalize) return;
        const __m256d scale = pending.scale;
        // The squared length was above 0 exactly where the factor is below infinity: 0 gives
        // infinity, not-a-number gives not-a-number, and infinity gives 0.
        const __m256d keep = _mm256_cmp_pd(
            scale, _mm256_set1_pd(std::numeric_limits<double>::infinity()), _CMP_LT_OQ);
        const __m128 nx = _mm256_cvtpd_ps(_mm256_and_pd(_mm256_mul_pd(pending.x, scale), keep));
        const __m128 ny = _mm256_cvtpd_ps(_mm256_and_pd(_mm256_mul_pd(pending.y, scale), keep));
        const __m128 nz = _mm256_cvtpd_ps(_mm256_and_pd(_mm256_mul_pd(pending.z, scale), keep));
        const __m128 zero = _mm_setzero_ps();
        const __m128 xy01 = _mm_unpacklo_ps(nx, ny), xy23 = _mm_unpackhi_ps(nx, ny);
        const __m128 z01 = _mm_unpacklo_ps(nz, zero), z23 = _mm_unpackhi_ps(nz, zero);
        const __m128 n[4] = {_mm_movelh_ps(xy01, z01), _mm_movehl_ps(z01, xy01),
                             _mm_movelh_ps(xy23, z23), _mm_movehl_ps(z23, xy23)};
        for (uint32_t j = 0; j < 4; ++j)
            store3Avx(p.out.normal + pending.at[j] * p.out.normalStride, n[j]);
    }
};

// Everything it calls is inlined into it, so that the code shared with the portable build is
// compiled for this instruction set as well.
[[gnu::target("avx2"), gnu::flatten]] void skinGroupAvx2(const Pass& p, int32_t influences,
                                                         uint32_t from, uint32_t to) {
    const Pass local = p;
    skinGroupBody<Avx2Finish>(local, influences, from, to);
}

#endif

void skinGroup(const Pass& p, int32_t influences, uint32_t from, uint32_t to, Isa isa) {
#if defined(CALSKIN_HAS_AVX2)
    if (isa == Isa::kAvx2) {
        skinGroupAvx2(p, influences, from, to);
        return;
    }
#else
    (void)isa;
#endif
    skinGroupPortable(p, influences, from, to);
}

}  // namespace

Isa bestIsa() {
#if defined(CALSKIN_HAS_AVX2)
    static const Isa best = __builtin_cpu_supports("avx2") ? Isa::kAvx2 : Isa::kPortable;
    return best;
#else
    return Isa::kPortable;
#endif
}

void skinVerticesAndNormals(const SkinSource& source, const BonePalette& palette,
                            const SkinParams& params, int32_t count, const SkinOutput& out,
                            Isa isa) {
    count = std::min(count, source.vertexCount);
    if (count <= 0) return;
    const Pass p = makePass(source, palette, params, out, 0);
    const uint32_t* vertexOf = source.vertexOf.data();
    for (const SkinSource::Group& g : source.groups) {
        // Slots keep the vertices' order within a group: the first `count` vertices are a
        // leading part of each.
        const uint32_t end =
            count >= source.vertexCount
                ? g.end
                : static_cast<uint32_t>(std::lower_bound(vertexOf + g.first, vertexOf + g.end,
                                                         static_cast<uint32_t>(count)) -
                                        vertexOf);
        if (g.first < end) skinGroup(p, g.influences, g.first, end, isa);
    }
}

void skinVertex(const SkinSource& source, const BonePalette& palette, const SkinParams& params,
                int32_t vertex, float position[3], float normal[3], Isa isa) {
    if (vertex < 0 || vertex >= source.vertexCount) return;
    const uint32_t slot = source.slotOf[static_cast<size_t>(vertex)];
    const Pass p = makePass(source, palette, params, SkinOutput{position, 3, normal, 3, nullptr},
                            static_cast<uint32_t>(vertex));
    for (const SkinSource::Group& g : source.groups)
        if (slot >= g.first && slot < g.end) skinGroup(p, g.influences, slot, slot + 1, isa);
}

}  // namespace calskin
