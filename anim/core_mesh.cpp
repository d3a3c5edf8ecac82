/*
 * Holds a mesh's core submeshes by index and builds morph targets from another mesh whose
 * submeshes match these one to one. addAsMorphTarget runs every check before changing anything,
 * then copies each source vertex's position and normal into a new CalCoreSubMorphTarget for each
 * submesh.
 */
#include "anim/core_mesh.h"

#include <utility>

#include "runtime/debug_log.h"

int CalCoreMesh::addCoreSubmesh(std::shared_ptr<CalCoreSubmesh> submesh) {
    if (!submesh) return -1;
    m_vectorCoreSubmesh.push_back(std::move(submesh));
    // The index is the new count minus one, e.g. the third submesh added gets 2.
    return getCoreSubmeshCount() - 1;
}

std::shared_ptr<CalCoreSubmesh> CalCoreMesh::getCoreSubmesh(int i) const {
    if (i < 0 || i >= getCoreSubmeshCount()) {
        rt::DebugLog("Invalid Submesh Handle");
        return nullptr;
    }
    return m_vectorCoreSubmesh[i];
}

int CalCoreMesh::addAsMorphTarget(const CalCoreMesh* other) {
    if (!other || other->getCoreSubmeshCount() != getCoreSubmeshCount()) {
        rt::DebugLog("Morph Mesh Mismatch");
        return -1;
    }
    if (m_vectorCoreSubmesh.empty()) {
        rt::DebugLog("Empty Submeshes");
        return -1;
    }
    // The id is the first submesh's morph target count before anything is added, e.g. 2 existing
    // targets give 2.
    const int id = m_vectorCoreSubmesh[0]->getCoreSubMorphTargetCount();
    // Every vertex count is compared before any target is built, so a mismatch in a later submesh
    // leaves all submeshes untouched.
    for (size_t i = 0; i < m_vectorCoreSubmesh.size(); ++i) {
        if (m_vectorCoreSubmesh[i]->getVertexCount() !=
            other->m_vectorCoreSubmesh[i]->getVertexCount()) {
            rt::DebugLog("Vertice Mismatch");
            return -1;
        }
    }
    for (size_t i = 0; i < m_vectorCoreSubmesh.size(); ++i) {
        // std::as_const selects the const getVectorVertex overload, since the shared_ptr element
        // gives non-const access even through the const mesh.
        const auto& source = std::as_const(*other->m_vectorCoreSubmesh[i]).getVectorVertex();
        auto target = CalCoreSubMorphTarget::Create("morph");
        // Sizing the target to the source vertex count keeps each index j a valid slot for
        // setBlendVertex.
        if (!target->reserve(static_cast<int>(source.size()))) return -1;
        for (size_t j = 0; j < source.size(); ++j) {
            if (!source[j]) continue;  // an empty vertex slot gives an empty blend slot
            CalBlendVertex blend;
            blend.position.assignvector(source[j]->position);
            blend.normal.assignvector(source[j]->normal);
            if (!target->setBlendVertex(static_cast<int>(j), std::move(blend))) return -1;
        }
        m_vectorCoreSubmesh[i]->addCoreSubMorphTarget(std::move(target));
    }
    return id;
}

void CalCoreMesh::scale(float factor) {
    // Null submesh entries are skipped.
    for (auto& submesh : m_vectorCoreSubmesh)
        if (submesh) submesh->scale(factor);
}
