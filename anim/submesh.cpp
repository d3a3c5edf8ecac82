/*
 * Builds and maintains one instance submesh from its shared core submesh. FromCore sizes the morph
 * weights and face list, then builds the full-detail faces through setLodLevel. For cores with
 * springs it also seeds the instance's own vertex store and spring state from the core vertices.
 * setLodLevel rewrites the face list from the core faces whenever the detail changes, and getFaces
 * packs that list into a 16-bit index buffer. The tangent and morph-weight calls forward to, or
 * index into, the core submesh's data.
 */
#include "anim/submesh.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "anim/core_submesh.h"
#include "runtime/debug_log.h"
#include "runtime/text.h"

std::shared_ptr<CalSubmesh> CalSubmesh::FromCore(std::shared_ptr<CalCoreSubmesh> core) {
    auto submesh = std::make_shared<CalSubmesh>();
    if (!core) return submesh;
    submesh->m_coreSubmesh = std::move(core);
    const CalCoreSubmesh& c = *submesh->m_coreSubmesh;
    submesh->m_vectorMorphTargetWeight.assign(static_cast<size_t>(c.getCoreSubMorphTargetCount()),
                                              0.0f);
    submesh->m_vectorFace.resize(static_cast<size_t>(c.getFaceCount()));
    submesh->setLodLevel(1.0f);

    if (c.getSpringCount() > 0) {
        const auto& vertices = c.getVectorVertex();
        submesh->m_vectorVertex.resize(vertices.size());
        submesh->m_vectorNormal.resize(vertices.size());
        submesh->m_vectorPhysicalProperty.resize(vertices.size());
        for (size_t i = 0; i < vertices.size(); ++i) {
            if (!vertices[i]) continue;  // an unset vertex rests at the origin
            submesh->m_vectorVertex[i] = vertices[i]->position;
            submesh->m_vectorNormal[i] = vertices[i]->normal;
            // position and positionOld start equal, so the first Verlet step has no velocity.
            submesh->m_vectorPhysicalProperty[i].position = vertices[i]->position;
            submesh->m_vectorPhysicalProperty[i].positionOld = vertices[i]->position;
        }
        // Only the number of tangent sets is copied; each set stays empty until enableTangents
        // fills it.
        submesh->m_vectorvectorTangentSpace.resize(c.getVectorVectorTangentSpace().size());
        submesh->m_bInternalData = true;
    }
    return submesh;
}

int32_t CalSubmesh::getFaces(std::span<int16_t> buffer) const {
    // Example: with 50 faces in use and a buffer of 10 entries, 3 faces (9 entries) are written.
    // The return is still 50, so callers can tell that the buffer was short.
    const size_t faces = std::min(
        {static_cast<size_t>(std::max(m_faceCount, 0)), m_vectorFace.size(), buffer.size() / 3});
    for (size_t f = 0; f < faces; ++f)
        for (size_t k = 0; k < 3; ++k)
            buffer[3 * f + k] =
                static_cast<int16_t>(static_cast<uint16_t>(m_vectorFace[f].vertexId[k] & 0xFFFF));
    return m_faceCount;
}

void CalSubmesh::disableInternalData() {
    if (!m_bInternalData) return;
    // Swapping with empty vectors frees their storage rather than only emptying them.
    std::vector<CalVector>().swap(m_vectorVertex);
    std::vector<CalVector>().swap(m_vectorNormal);
    std::vector<std::vector<CalTangentSpace>>().swap(m_vectorvectorTangentSpace);
    std::vector<CalPhysicalProperty>().swap(m_vectorPhysicalProperty);
    m_bInternalData = false;
}

void CalSubmesh::setLodLevel(float level) {
    if (!m_coreSubmesh) return;
    // Written as !(level >= 0) so that a not-a-number level also becomes 0.
    if (!(level >= 0.0f)) level = 0.0f;
    if (level > 1.0f) level = 1.0f;
    const CalCoreSubmesh& core = *m_coreSubmesh;
    const auto& vertices = core.getVectorVertex();
    const auto& coreFaces = core.getVectorFace();
    const int32_t coreVertexCount = core.getVertexCount();
    const int32_t coreFaceCount = core.getFaceCount();

    // Vertices collapsed at this level; a LOD count from a file may be anything, and at most
    // every vertex can go.
    const double collapsedExact =
        std::floor(static_cast<double>((1.0f - level) * static_cast<float>(core.getLodCount())));
    const int32_t collapsed =
        static_cast<int32_t>(std::clamp(collapsedExact, 0.0, static_cast<double>(coreVertexCount)));
    // Example: a LOD count of 40 and level 0.75 give floor(0.25 x 40) = 10 collapsed vertices, so
    // 100 core vertices leave 90 in use.
    m_vertexCount = coreVertexCount - collapsed;

    // Each collapsed vertex takes its share of faces with it.
    int64_t faceCount = coreFaceCount;
    // The highest-numbered vertices collapse first: in the example above, vertices 99 down to 90
    // each subtract their faceCollapseCount.
    for (int32_t v = coreVertexCount - 1; v >= m_vertexCount; --v)
        if (vertices[static_cast<size_t>(v)])
            faceCount -= vertices[static_cast<size_t>(v)]->faceCollapseCount;
    if (m_vertexCount == 0) faceCount = 0;  // no vertex left to draw a face with
    m_faceCount = static_cast<int32_t>(std::clamp<int64_t>(faceCount, 0, coreFaceCount));

    if (m_vectorFace.size() != coreFaces.size()) m_vectorFace.resize(coreFaces.size());

    // Follows a corner's collapse chain down to a vertex in use; -1 when the chain leaves the
    // submesh or runs longer than there are vertices (a loop).
    auto resolve = [&](int32_t id) -> int32_t {
        int32_t steps = 0;
        // Example: with 90 vertices in use, a corner at 95 that collapses to 92, which collapses
        // to 40, resolves to 40.
        while (id >= m_vertexCount) {
            if (id >= coreVertexCount || !vertices[static_cast<size_t>(id)] ||
                ++steps > coreVertexCount)
                return -1;
            id = vertices[static_cast<size_t>(id)]->collapseId;
        }
        return id < 0 ? -1 : id;
    };

    int32_t brokenFaces = 0;
    for (int32_t f = 0; f < m_faceCount; ++f) {
        const auto& coreFace = coreFaces[static_cast<size_t>(f)];
        CalFace& face = m_vectorFace[static_cast<size_t>(f)];
        int32_t fallback = -1;
        bool broken = false;
        for (int k = 0; k < 3; ++k) {
            const int32_t id = resolve(coreFace ? coreFace->vertexId[k] : -1);
            face.vertexId[k] = id;
            if (id < 0)
                broken = true;
            else if (fallback < 0)
                fallback = id;
        }
        if (broken) {
            // A corner that cannot be resolved joins another corner: the face stays in the
            // list but draws nothing.
            ++brokenFaces;
            for (int k = 0; k < 3; ++k)
                if (face.vertexId[k] < 0) face.vertexId[k] = fallback < 0 ? 0 : fallback;
        }
    }
    if (brokenFaces > 0 && rt::DebugLogEnabled())
        rt::DebugLog("Invalid collapse chain in " + rt::intToText(brokenFaces) + " faces");
}

bool CalSubmesh::isTangentsEnabled(int32_t mapId) const {
    return m_coreSubmesh && m_coreSubmesh->isTangentsEnabled(mapId);
}

bool CalSubmesh::enableTangents(int32_t mapId, bool enabled) {
    // A refusal from the core leaves the instance unchanged. Without internal data there is no own
    // list to update, so the core's success is reported as is.
    if (!m_coreSubmesh || !m_coreSubmesh->enableTangents(mapId, enabled)) return false;
    if (!m_bInternalData) return true;
    const auto& coreSets = m_coreSubmesh->getVectorVectorTangentSpace();
    if (static_cast<size_t>(mapId) >= coreSets.size()) return true;
    if (m_vectorvectorTangentSpace.size() < coreSets.size())
        m_vectorvectorTangentSpace.resize(coreSets.size());
    auto& own = m_vectorvectorTangentSpace[static_cast<size_t>(mapId)];
    if (!enabled) {
        std::vector<CalTangentSpace>().swap(own);
        return true;
    }
    const auto& coreSet = coreSets[static_cast<size_t>(mapId)];
    // Sized to the core vertex count: entries beyond the core set stay default-constructed, and a
    // longer core set is cut short.
    std::vector<CalTangentSpace> copy(static_cast<size_t>(m_coreSubmesh->getVertexCount()));
    std::copy_n(coreSet.begin(), std::min(copy.size(), coreSet.size()), copy.begin());
    own = std::move(copy);
    return true;
}

float CalSubmesh::getVectorWeight() {
    rt::DebugLog("Not Implemented yet");
    return 0.0f;
}

void CalSubmesh::setMorphTargetWeight(int32_t index, float weight) {
    if (index >= 0 && static_cast<size_t>(index) < m_vectorMorphTargetWeight.size())
        m_vectorMorphTargetWeight[static_cast<size_t>(index)] = weight;
}

float CalSubmesh::getMorphTargetWeight(int32_t index) const {
    if (index >= 0 && static_cast<size_t>(index) < m_vectorMorphTargetWeight.size())
        return m_vectorMorphTargetWeight[static_cast<size_t>(index)];
    return 0.0f;
}

void CalSubmesh::setMorphTargetWeightbyName(std::string_view name, float weight) {
    if (!m_coreSubmesh) return;
    const auto& targets = std::as_const(*m_coreSubmesh).getVectorCoreSubMorphTarget();
    for (size_t i = 0; i < targets.size(); ++i) {
        // Only the first target with this name is set, because the loop returns after it.
        if (!targets[i] || targets[i]->getName() != name) continue;
        if (rt::DebugLogEnabled()) {
            std::string message = "setting weight: ";
            message += rt::floatToText(weight);
            message += " for: ";
            message += name;
            rt::DebugLog(message);
        }
        if (i < m_vectorMorphTargetWeight.size()) {
            m_vectorMorphTargetWeight[i] = weight;
        } else if (rt::DebugLogEnabled()) {
            // A target added to the core submesh after this instance was made has no weight.
            rt::DebugLog("Invalid Morph Target ID " + rt::intToText(static_cast<int64_t>(i)));
        }
        return;
    }
}

float CalSubmesh::getBaseWeight() const {
    float sum = 0.0f;
    for (float w : m_vectorMorphTargetWeight) sum += w;
    // Example: weights 0.3 and 0.9 give 1 - 1.2 = -0.2.
    return 1.0f - sum;
}
