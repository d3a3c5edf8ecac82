/*
 * Deforms submesh vertices, normals and tangents on the CPU with the calskin kernel. Each query
 * first finds or builds a per-submesh Cache that flattens the core submesh (vertices, influences,
 * morph targets) into a SkinSource, and refreshes the bone palette from the skeleton. gatherBones
 * raises m_poseGeneration only when some bone moved. The cache keeps its last deformed positions
 * and normals together with the generation, morph weights and parameters they came from, so
 * repeated queries in one pose reuse them. Caches are keyed by submesh identity and dropped once
 * their submesh dies. A cache is rebuilt when the core submesh, its morph targets, their versions
 * or the bone count change.
 */
#include "anim/physique.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "anim/bone.h"
#include "anim/core_sub_morph_target.h"
#include "anim/core_submesh.h"
#include "anim/mesh.h"
#include "anim/model.h"
#include "anim/skeleton.h"
#include "anim/submesh.h"
#include "runtime/debug_log.h"
#include "runtime/text.h"

using calskin::Float4;

namespace {

// Bitwise equality, so that a not-a-number value compares equal to itself.
// Position and normal as the kernel's eight floats.
void pack(float* out, const CalVector& position, const CalVector& normal) {
    // The fourth and eighth floats are zero padding, giving eight floats per vertex.
    const float v[8] = {position.x, position.y, position.z, 0.0f,
                        normal.x,   normal.y,   normal.z,   0.0f};
    std::memcpy(out, v, sizeof v);
}

// Because memcmp is used, a NaN parameter still counts as unchanged for the cache, while 0.0 and
// -0.0 count as different.
template <typename T>
bool sameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Checks the stride and the buffer of a strided output; the resolved stride, or 0 when the
// records would not fit (nothing may be written then).
int32_t resolveStride(int32_t stride, int32_t record, int32_t defaultStride, size_t bufferSize,
                      int32_t count) {
    // Example: stride 0 with record 3 resolves to 3. A 30-float buffer then holds 10 vertices, and
    // count 11 returns 0 (33 > 30). A full stride is required for the last record too.
    if (stride <= 0) stride = defaultStride;
    if (stride < record) return 0;
    // A count of zero or below skips the size check, so any buffer passes.
    if (count > 0 && bufferSize < static_cast<size_t>(stride) * static_cast<size_t>(count))
        return 0;
    return stride;
}

// Writes x, y, z of count packed triples at out, out + stride, ...; vertices whose skip entry
// is set (when skip is given) are left alone.
void writeTriples(float* out, size_t stride, int32_t count, const float* from,
                  const uint8_t* skip) {
    if (count <= 0 || !out) return;
    // Tightly packed output with nothing to skip is a single block copy.
    if (stride == 3 && !skip) {
        std::memcpy(out, from, 3 * sizeof(float) * static_cast<size_t>(count));
        return;
    }
    for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
        // skip is indexed by vertex, so it needs at least count entries.
        if (skip && skip[i]) continue;
        std::memcpy(out + i * stride, from + 3 * i, 3 * sizeof(float));
    }
}

}  // namespace

// What the physique keeps per submesh: the flattened core data, with the versions of the core
// data it was built from, and the last deformed positions and normals with their inputs.
struct CalPhysique::Cache {
    // Weak, so the cache never keeps its submesh alive; once it has expired, cacheFor erases the
    // cache.
    std::weak_ptr<CalSubmesh> owner;
    // Held strongly, so the address compared in matches cannot be reused by another core submesh
    // while this cache exists.
    std::shared_ptr<CalCoreSubmesh> core;
    uint64_t coreVersion = 0;
    // Used only for identity comparison in matches, never dereferenced there.
    std::vector<const CalCoreSubMorphTarget*> morphTarget;
    std::vector<uint64_t> morphVersion;
    // -1 makes a new cache fail matches for any non-negative bone count.
    int32_t boneCount = -1;

    calskin::SkinSource source;
    bool coreHasSprings = false;
    // Per vertex: 1 when the springs move it (see calIsSpringDriven), so no position output
    // writes it.
    std::vector<uint8_t> springDriven;

    bool resultValid = false;
    uint64_t resultGeneration = 0;
    // The number of vertices deformed; a later request for as many or fewer reuses the result, and
    // a request for more forces a new pass.
    int32_t resultCount = 0;
    std::vector<float> resultWeights;
    // Stored with morphWeights set to null; the weights themselves live in resultWeights.
    calskin::SkinParams resultParams;
    std::vector<float> position;  // 3 floats per vertex
    std::vector<float> normal;    // 3 floats per vertex

    // Requires the same core object, bone count and core version, plus the same target objects in
    // the same order with the same versions. A null target slot matches only a null slot.
    bool matches(const CalCoreSubmesh& c, int32_t bones) const {
        if (core.get() != &c || bones != boneCount || c.getVersion() != coreVersion) return false;
        const auto& targets = c.m_vectorCoreSubMorphTarget;
        if (targets.size() != morphTarget.size()) return false;
        for (size_t j = 0; j < targets.size(); ++j) {
            if (targets[j].get() != morphTarget[j]) return false;
            if (targets[j] && targets[j]->getVersion() != morphVersion[j]) return false;
        }
        return true;
    }

    void rebuild(const std::shared_ptr<CalCoreSubmesh>& c, const calskin::BonePalette& palette);
};

void CalPhysique::Cache::rebuild(const std::shared_ptr<CalCoreSubmesh>& c,
                                 const calskin::BonePalette& palette) {
    core = c;
    coreVersion = c->getVersion();
    boneCount = palette.boneCount;
    // The flattened data is about to change, so old results are dropped even if the pose
    // generation still matches.
    resultValid = false;

    calskin::SkinSource& s = source;
    s.clear();
    const auto& vertices = c->m_vectorVertex;
    const size_t n = vertices.size();
    s.vertexCount = static_cast<int32_t>(n);
    s.vertex.resize(n * 8);
    // Offset ranges: the influences of vertex i are [influenceStart[i], influenceStart[i+1]), and
    // the extra entry closes the last range. Example: two influences on vertex 0 and one on vertex
    // 1 give 0, 2, 3.
    s.influenceStart.resize(n + 1);
    for (size_t i = 0; i < n; ++i) {
        s.influenceStart[i] = static_cast<uint32_t>(s.influenceBone.size());
        if (!vertices[i]) {
            // A slot the reader never filled: a vertex at the origin without a normal.
            std::fill_n(&s.vertex[i * 8], 8, 0.0f);
            continue;
        }
        const CalVertex& v = *vertices[i];
        pack(&s.vertex[i * 8], v.position, v.normal);
        for (const CalInfluence& influence : v.vectorInfluence) {
            // Bone ids are stored as palette offsets, so the source depends on the palette layout,
            // and matches also compares the bone count.
            s.influenceBone.push_back(palette.offsetOf(influence.boneId));
            s.influenceWeight.push_back(influence.weight);
        }
    }
    s.influenceStart[n] = static_cast<uint32_t>(s.influenceBone.size());
    // The morph targets below are filled in vertex order too; group() reorders everything.

    const auto& targets = c->m_vectorCoreSubMorphTarget;
    s.morphCount = static_cast<int32_t>(targets.size());
    // The copy of vertex i in target j starts at (j·n + i)·8; with n = 100, target 2 and vertex 5,
    // that is 205·8 = 1640.
    s.morph.resize(targets.size() * n * 8);
    morphTarget.assign(targets.size(), nullptr);
    morphVersion.assign(targets.size(), 0);
    for (size_t j = 0; j < targets.size(); ++j) {
        const std::vector<std::optional<CalBlendVertex>>* blend =
            targets[j] ? &targets[j]->m_vectorBlendVertex : nullptr;
        morphTarget[j] = targets[j].get();
        if (targets[j]) morphVersion[j] = targets[j]->getVersion();
        for (size_t i = 0; i < n; ++i) {
            // A blend array shorter than the vertex list, or a missing target, falls back to the
            // rest vertex.
            if (blend && i < blend->size() && (*blend)[i]) {
                const CalBlendVertex& b = *(*blend)[i];
                pack(&s.morph[(j * n + i) * 8], b.position, b.normal);
            } else {
                // No blend vertex: the target leaves this vertex at rest.
                std::copy_n(&s.vertex[i * 8], 8, &s.morph[(j * n + i) * 8]);
            }
        }
    }
    // From here on, per-vertex data is reached through slotOf, as skinTangents does.
    s.group();

    coreHasSprings = c->getSpringCount() > 0;
    springDriven.assign(n, 0);
    if (coreHasSprings) {
        const auto& properties = c->m_vectorPhysicalProperty;
        // Vertices past the end of the property list, or with no property, stay marked as not
        // spring-driven.
        for (size_t i = 0; i < n && i < properties.size(); ++i)
            springDriven[i] = properties[i] && calIsSpringDriven(properties[i]->weight) ? 1 : 0;
    }
    // Sized for every core vertex, so any later count clamped by vertexCountOf fits.
    position.resize(n * 3);
    normal.resize(n * 3);
}

std::shared_ptr<CalPhysique> CalPhysique::FromModel(const std::shared_ptr<CalModel>& model) {
    auto physique = std::make_shared<CalPhysique>();
    physique->attach(model);
    return physique;
}

void CalPhysique::attach(const std::shared_ptr<CalModel>& model) {
    m_model = model;
    // Axis factors start at 1, meaning no scaling, with normalization on.
    m_normalize = true;
    m_axisFactorX = 1.0f;
    m_axisFactorY = 1.0f;
    m_axisFactorZ = 1.0f;
}

CalPhysique::CalPhysique() = default;
CalPhysique::~CalPhysique() = default;

void CalPhysique::setAxisFactorX(float factor) {
    // Each axis setter turns normalization back on, because scaling an axis changes the length of
    // unit normals.
    m_axisFactorX = factor;
    m_normalize = true;
}
void CalPhysique::setAxisFactorY(float factor) {
    m_axisFactorY = factor;
    m_normalize = true;
}
void CalPhysique::setAxisFactorZ(float factor) {
    m_axisFactorZ = factor;
    m_normalize = true;
}

void CalPhysique::gatherBones() {
    const std::shared_ptr<CalModel> model = m_model.lock();
    CalSkeleton* skeleton = model ? model->getSkeleton().get() : nullptr;
    const int32_t bones = skeleton ? skeleton->getBoneCount() : 0;
    // The pose is compared with a compact copy (matrix and translation, 12 floats a bone);
    // only bones that moved are written into the palette.
    bool changed = m_poseGeneration == 0 || m_palette.boneCount != bones;
    m_palette.resize(bones);
    m_poseSnapshot.resize(static_cast<size_t>(bones) * 12);
    for (int32_t b = 0; b < bones; ++b) {
        CalBone* bone = skeleton->getVectorBone()[static_cast<size_t>(b)].get();
        // A null bone compares and is stored as all zeros and gets a zeroed palette entry.
        float now[12] = {};
        if (bone) {
            const CalMatrix& m = bone->getTransformMatrix();
            const CalVector& t = bone->getTranslationBoneSpace();
            const float values[12] = {m.dxdx, m.dydx, m.dzdx, m.dxdy, m.dydy, m.dzdy,
                                      m.dxdz, m.dydz, m.dzdz, t.x,    t.y,    t.z};
            std::memcpy(now, values, sizeof now);
        }
        float* last = &m_poseSnapshot[static_cast<size_t>(b) * 12];
        // Example: of 40 bones only bone 7 moved. Bones 0 to 6 are skipped, bone 7 is written and
        // sets changed, and every later bone is then rewritten without comparing.
        if (!changed && std::memcmp(now, last, sizeof now) == 0) continue;
        std::memcpy(last, now, sizeof now);
        if (bone) {
            CalMatrix m;
            m.dxdx = now[0], m.dydx = now[1], m.dzdx = now[2];
            m.dxdy = now[3], m.dydy = now[4], m.dzdy = now[5];
            m.dxdz = now[6], m.dydz = now[7], m.dzdz = now[8];
            m_palette.set(b, m, CalVector{now[9], now[10], now[11]});
        } else {
            m_palette.setZero(b);
        }
        if (!changed) {
            // The bones before this one were unchanged and are already in the palette.
            changed = true;
        }
    }
    m_palette.setZero(bones);
    // An unchanged pose keeps the same generation, which is what lets holdsResult reuse cached
    // results.
    if (changed) ++m_poseGeneration;
}

CalPhysique::Cache* CalPhysique::cacheFor(const std::shared_ptr<CalSubmesh>& submesh) {
    if (!submesh) return nullptr;
    const std::shared_ptr<CalCoreSubmesh>& core = submesh->getCoreSubmesh();
    if (!core) return nullptr;
    // The palette is refreshed on every query, so each result reflects the current pose.
    gatherBones();

    Cache* found = nullptr;
    for (size_t k = 0; k < m_caches.size();) {
        Cache& c = *m_caches[k];
        // Expired caches are erased during the search, and k is not advanced after an erase.
        if (c.owner.expired()) {
            m_caches.erase(m_caches.begin() + static_cast<std::ptrdiff_t>(k));
            continue;
        }
        // owner_before being false both ways means the same control block, that is, the same
        // submesh object.
        if (!c.owner.owner_before(submesh) && !submesh.owner_before(c.owner)) found = &c;
        ++k;
    }
    if (!found) {
        m_caches.push_back(std::make_unique<Cache>());
        found = m_caches.back().get();
        found->owner = submesh;
    }
    // Rebuilds only when the core submesh, its targets or the bone count differ from what the
    // cache was built from.
    if (!found->matches(*core, m_palette.boneCount)) found->rebuild(core, m_palette);
    return found;
}

calskin::SkinParams CalPhysique::params(CalSubmesh& submesh) const {
    calskin::SkinParams p;
    const std::vector<float>& weights = submesh.getVectorMorphTargetWeight();
    // Points into the submesh's live weight vector, which is valid only until that vector changes.
    p.morphWeights = weights.data();
    p.morphCount = static_cast<int32_t>(weights.size());
    p.baseWeight = submesh.getBaseWeight();
    p.axis = Float4{m_axisFactorX, m_axisFactorY, m_axisFactorZ, 1.0f};
    p.normalize = m_normalize;
    return p;
}

calskin::SkinParams CalPhysique::paramsFor(const Cache& cache, CalSubmesh& submesh) const {
    calskin::SkinParams p = params(submesh);
    // The submesh may carry more weights than the core has targets. Example: 5 weights against 3
    // targets passes a morphCount of 3.
    p.morphCount = std::min(p.morphCount, cache.source.morphCount);
    return p;
}

bool CalPhysique::holdsResult(const Cache& cache, const calskin::SkinParams& p,
                              int32_t count) const {
    const calskin::SkinParams& last = cache.resultParams;
    // Reuse needs the same pose generation, at least count vertices already done, bitwise-equal
    // base weight and axis, the same normalize flag, and identical morph weights.
    return cache.resultValid && cache.resultGeneration == m_poseGeneration &&
           cache.resultCount >= count && sameBits(p.baseWeight, last.baseWeight) &&
           sameBits(p.axis, last.axis) && p.normalize == last.normalize &&
           p.morphCount == static_cast<int32_t>(cache.resultWeights.size()) &&
           (p.morphCount == 0 || std::memcmp(p.morphWeights, cache.resultWeights.data(),
                                             cache.resultWeights.size() * sizeof(float)) == 0);
}

void CalPhysique::deform(Cache& cache, CalSubmesh& submesh, int32_t count) {
    const calskin::SkinParams p = paramsFor(cache, submesh);
    if (holdsResult(cache, p, count)) return;

    calskin::skinVerticesAndNormals(
        cache.source, m_palette, p, count,
        calskin::SkinOutput{cache.position.data(), 3, cache.normal.data(), 3, nullptr});
    // The weights are copied because p.morphWeights points into the submesh's vector, which may
    // change before the next comparison.
    cache.resultWeights.assign(p.morphWeights, p.morphWeights + p.morphCount);
    cache.resultParams = p;
    cache.resultParams.morphWeights = nullptr;
    cache.resultGeneration = m_poseGeneration;
    cache.resultCount = count;
    cache.resultValid = true;
}

void CalPhysique::deformInto(Cache& cache, CalSubmesh& submesh, int32_t count,
                             const calskin::SkinOutput& out) {
    const calskin::SkinParams p = paramsFor(cache, submesh);
    // On a hit, the cached arrays are copied out, still honouring the caller's keepPosition mask.
    if (holdsResult(cache, p, count)) {
        writeTriples(out.position, out.positionStride, count, cache.position.data(),
                     out.keepPosition);
        writeTriples(out.normal, out.normalStride, count, cache.normal.data(), nullptr);
        return;
    }
    // On a miss, skinning writes straight into the caller's buffer and the cache is not updated,
    // so a repeat call skins again.
    calskin::skinVerticesAndNormals(cache.source, m_palette, p, count, out);
}

namespace {

// The vertex count the queries work on: the submesh's count at its level of detail, never
// more than the core vertices.
int32_t vertexCountOf(const CalSubmesh& submesh, const calskin::SkinSource& source) {
    // Example: a level-of-detail count of 120 against 100 core vertices gives 100, and a negative
    // count gives 0.
    return std::clamp(submesh.getVertexCount(), 0, source.vertexCount);
}

}  // namespace

void CalPhysique::logBlendVertices(const Cache& cache, CalSubmesh& submesh, int32_t count) const {
    // Logs one line for each vertex and active target that has a blend vertex, and only when debug
    // logging is on and the base weight is not exactly 1.
    if (!rt::DebugLogEnabled() || submesh.getBaseWeight() == 1.0f) return;
    const std::vector<float>& weights = submesh.getVectorMorphTargetWeight();
    const auto& targets = cache.core->m_vectorCoreSubMorphTarget;
    const size_t morphs = std::min(weights.size(), targets.size());
    for (int32_t i = 0; i < count; ++i) {
        for (size_t j = 0; j < morphs; ++j) {
            if (!targets[j]) continue;
            const auto& blend = targets[j]->m_vectorBlendVertex;
            if (static_cast<size_t>(i) >= blend.size() || !blend[static_cast<size_t>(i)]) continue;
            rt::DebugLog("Get blendvert: " + rt::intToText(i) +
                         " weight: " + rt::floatToText(weights[j]));
        }
    }
}

// Returns the number of vertices written, or 0 when the submesh or its core is missing or the
// buffer does not fit.
int32_t CalPhysique::calculateVertices(const std::shared_ptr<CalSubmesh>& submesh,
                                       std::span<float> buffer, int32_t stride) {
    Cache* cache = cacheFor(submesh);
    if (!cache) return 0;
    const int32_t count = vertexCountOf(*submesh, cache->source);
    stride = resolveStride(stride, 3, 3, buffer.size(), count);
    if (stride == 0) return 0;
    logBlendVertices(*cache, *submesh, count);
    deform(*cache, *submesh, count);
    // Spring-driven vertices are left as they are in the output only when the core has springs and
    // the submesh holds internal data.
    const bool springRule = cache->coreHasSprings && submesh->hasInternalData();
    writeTriples(buffer.data(), static_cast<size_t>(stride), count, cache->position.data(),
                 springRule ? cache->springDriven.data() : nullptr);
    return count;
}

int32_t CalPhysique::calculateNormals(const std::shared_ptr<CalSubmesh>& submesh,
                                      std::span<float> buffer, int32_t stride) {
    Cache* cache = cacheFor(submesh);
    if (!cache) return 0;
    const int32_t count = vertexCountOf(*submesh, cache->source);
    stride = resolveStride(stride, 3, 3, buffer.size(), count);
    if (stride == 0) return 0;
    deform(*cache, *submesh, count);
    writeTriples(buffer.data(), static_cast<size_t>(stride), count, cache->normal.data(), nullptr);
    return count;
}

int32_t CalPhysique::calculateVerticesAndNormals(const std::shared_ptr<CalSubmesh>& submesh,
                                                 std::span<float> buffer, int32_t stride) {
    Cache* cache = cacheFor(submesh);
    if (!cache) return 0;
    const int32_t count = vertexCountOf(*submesh, cache->source);
    // Records are interleaved: the position at offset 0 and the normal at offset 3 of each stride.
    stride = resolveStride(stride, 6, 6, buffer.size(), count);
    if (stride == 0) return 0;
    if (count == 0) return 0;
    const bool springRule = cache->coreHasSprings && submesh->hasInternalData();
    deformInto(*cache, *submesh, count,
               calskin::SkinOutput{buffer.data(), static_cast<size_t>(stride), buffer.data() + 3,
                                   static_cast<size_t>(stride),
                                   springRule ? cache->springDriven.data() : nullptr});
    return count;
}

int32_t CalPhysique::calculateVerticesNormalsAndTexCoords(
    const std::shared_ptr<CalSubmesh>& submesh, std::span<float> buffer, int32_t texCoordCount) {
    Cache* cache = cacheFor(submesh);
    if (!cache) return 0;
    if (texCoordCount < 0) texCoordCount = 0;
    const auto& sets = cache->core->m_vectorvectorTextureCoordinate;
    const int32_t setCount = static_cast<int32_t>(sets.size());
    // Asking for more sets than exist returns -1. When the core has no sets, positions and normals
    // are still written and the texture slots are left as they were.
    if (texCoordCount > setCount && setCount != 0) return -1;
    const int32_t count = vertexCountOf(*submesh, cache->source);
    // In 64 bits: a count near the 32-bit limit must not wrap to a short record.
    const size_t record = 6 + 2 * static_cast<size_t>(texCoordCount);
    // The division avoids the product overflowing. Example: 1000 vertices with 2 sets need a
    // record of 10 and at least 10000 floats.
    if (count > 0 && record > buffer.size() / static_cast<size_t>(count)) return 0;
    if (count == 0) return 0;
    const bool springRule = cache->coreHasSprings && submesh->hasInternalData();
    deformInto(*cache, *submesh, count,
               calskin::SkinOutput{buffer.data(), record, buffer.data() + 3, record,
                                   springRule ? cache->springDriven.data() : nullptr});
    if (setCount == 0) return count;
    float* out = buffer.data();
    for (int32_t i = 0; i < count; ++i, out += record) {
        const size_t v = static_cast<size_t>(i);
        for (int32_t t = 0; t < texCoordCount; ++t) {
            const auto& set = sets[static_cast<size_t>(t)];
            // A missing coordinate leaves its two slots unchanged.
            if (v < set.size() && set[v]) out[6 + 2 * t] = set[v]->u, out[7 + 2 * t] = set[v]->v;
        }
    }
    return count;
}

CalVector CalPhysique::calculateVertex(const std::shared_ptr<CalSubmesh>& submesh,
                                       int32_t vertexId) {
    Cache* cache = cacheFor(submesh);
    // An invalid vertex gives a zero vector. This single-vertex path skins directly and neither
    // reads nor fills the cached result.
    if (!cache || vertexId < 0 || vertexId >= cache->source.vertexCount) return CalVector{};
    float position[3] = {}, normal[3] = {};
    calskin::skinVertex(cache->source, m_palette, paramsFor(*cache, *submesh), vertexId, position,
                        normal);
    return CalVector{position[0], position[1], position[2]};
}

namespace {

// Skinned tangents of the first count vertices: T = sum of w * (R * tangent), then the axis
// factors and unit length as for normals. A vertex without influences gets a zero tangent.
template <typename Write>
void skinTangents(const calskin::SkinSource& source, const calskin::BonePalette& palette,
                  const calskin::SkinParams& params, const std::vector<CalTangentSpace>& tangents,
                  int32_t count, Write&& write) {
    // Column c of the bone at palette offset row starts 8·c floats after it; only columns 0 to 2
    // are read here.
    const float* bones = palette.columns.data();
    auto column = [&](uint32_t row, int c) {
        const float* v = bones + row + static_cast<uint32_t>(c) * 8;
        return Float4{v[0], v[1], v[2], v[3]};
    };
    for (int32_t i = 0; i < count; ++i) {
        const CalVector& t = tangents[static_cast<size_t>(i)].tangent;
        const Float4 tx = calskin::splat(t.x), ty = calskin::splat(t.y), tz = calskin::splat(t.z);
        Float4 sum{0.0f, 0.0f, 0.0f, 0.0f};
        // Influences are stored in grouped order, so the vertex index is mapped to its slot first.
        const size_t slot = source.slotOf[static_cast<size_t>(i)];
        const uint32_t first = source.influenceStart[slot];
        const uint32_t last = source.influenceStart[slot + 1];
        for (uint32_t k = first; k < last; ++k) {
            const uint32_t row = source.influenceBone[k];
            Float4 r = column(row, 0) * tx + column(row, 1) * ty;
            r = r + column(row, 2) * tz;
            sum = sum + calskin::splat(source.influenceWeight[k]) * r;
        }
        // crossFactor is passed through unchanged, since skinning affects only the direction of
        // the tangent.
        write(i, calskin::finishNormal(sum, params), tangents[static_cast<size_t>(i)].crossFactor);
    }
}

}  // namespace

int32_t CalPhysique::calculateTangentSpaces(const std::shared_ptr<CalSubmesh>& submesh,
                                            int32_t mapId, std::span<float> buffer,
                                            int32_t stride) {
    Cache* cache = cacheFor(submesh);
    if (!cache) return 0;
    const auto& sets = cache->core->m_vectorvectorTangentSpace;
    if (mapId < 0 || mapId >= static_cast<int32_t>(sets.size())) return 0;
    const auto& tangents = sets[static_cast<size_t>(mapId)];
    const int32_t count = vertexCountOf(*submesh, cache->source);
    // A tangent list shorter than the vertex count writes nothing and returns 0.
    if (static_cast<int32_t>(tangents.size()) < count) return 0;
    stride = resolveStride(stride, 4, 4, buffer.size(), count);
    if (stride == 0) return 0;
    float* out = buffer.data();
    skinTangents(cache->source, m_palette, params(*submesh), tangents, count,
                 [&](int32_t i, Float4 t, float crossFactor) {
                     float* o = out + static_cast<size_t>(i) * static_cast<size_t>(stride);
                     o[0] = t[0], o[1] = t[1], o[2] = t[2], o[3] = crossFactor;
                 });
    return count;
}

int32_t CalPhysique::calculateTangentSpacesInternal(const std::shared_ptr<CalSubmesh>& submesh,
                                                    int32_t mapId,
                                                    std::vector<CalTangentSpace>& tangentSpaces) {
    Cache* cache = cacheFor(submesh);
    if (!cache) return 0;
    const auto& sets = cache->core->m_vectorvectorTangentSpace;
    if (mapId < 0 || mapId >= static_cast<int32_t>(sets.size())) {
        rt::DebugLog("internal error: mapId is out of range");
        return 0;
    }
    const int32_t count = vertexCountOf(*submesh, cache->source);
    // The output must already hold count entries; it is never resized here.
    if (static_cast<int32_t>(tangentSpaces.size()) < count) {
        rt::DebugLog(
            "internal error: buffer is not large enough to contain all the tangent space data");
        return 0;
    }
    const auto& tangents = sets[static_cast<size_t>(mapId)];
    if (static_cast<int32_t>(tangents.size()) < count) return 0;
    skinTangents(cache->source, m_palette, params(*submesh), tangents, count,
                 [&](int32_t i, Float4 t, float crossFactor) {
                     CalTangentSpace& out = tangentSpaces[static_cast<size_t>(i)];
                     out.tangent = CalVector{t[0], t[1], t[2]};
                     out.crossFactor = crossFactor;
                 });
    return count;
}

int32_t CalPhysique::calculateVerticesAndNormalsInternal(const std::shared_ptr<CalSubmesh>& submesh,
                                                         std::vector<CalVector>& vertices,
                                                         std::vector<CalVector>& normals) {
    Cache* cache = cacheFor(submesh);
    if (!cache) return 0;
    const int32_t count = vertexCountOf(*submesh, cache->source);
    if (static_cast<int32_t>(vertices.size()) < count ||
        static_cast<int32_t>(normals.size()) < count) {
        reportShortInternalArrays();
        return 0;
    }
    deform(*cache, *submesh, count);
    const bool springRule = cache->coreHasSprings && submesh->hasInternalData();
    for (int32_t i = 0; i < count; ++i) {
        const size_t v = static_cast<size_t>(i);
        const float* p = &cache->position[3 * v];
        const float* n = &cache->normal[3 * v];
        // Spring-driven vertices keep whatever position the submesh already held; their normals
        // are still written.
        if (!springRule || !cache->springDriven[v]) vertices[v] = CalVector{p[0], p[1], p[2]};
        normals[v] = CalVector{n[0], n[1], n[2]};
    }
    return count;
}

// Refreshes the vertex, normal and enabled tangent arrays in place, only for submeshes that hold
// internal data; other submeshes are left to the calculate queries.
void CalPhysique::update() {
    const std::shared_ptr<CalModel> model = m_model.lock();
    if (!model) return;
    for (const std::shared_ptr<CalMesh>& mesh : model->getVectorMesh()) {
        if (!mesh) continue;
        for (const std::shared_ptr<CalSubmesh>& submesh : mesh->getVectorSubmesh()) {
            if (!submesh || !submesh->hasInternalData()) continue;
            calculateVerticesAndNormalsInternal(submesh, submesh->getVectorVertex(),
                                                submesh->getVectorNormal());
            auto& lists = submesh->getVectorVectorTangentSpace();
            for (size_t s = 0; s < lists.size(); ++s)
                if (submesh->isTangentsEnabled(static_cast<int32_t>(s)))
                    calculateTangentSpacesInternal(submesh, static_cast<int32_t>(s), lists[s]);
        }
    }
}
