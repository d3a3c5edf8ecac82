/*
 * Builds the per-instance mesh from a core mesh and forwards level-of-detail, material-set and
 * internal-data changes to each of its submeshes. The submeshes are made once in FromCore, in core
 * order, so a submesh id matches the core submesh's index. Material choice goes through the
 * instance the mesh is attached to.
 */
#include "anim/mesh.h"

#include "anim/core_mesh.h"
#include "anim/core_model.h"
#include "anim/model.h"
#include "runtime/debug_log.h"

namespace {

// A lasting null that getSubmesh can return by reference for a bad id.
const std::shared_ptr<CalSubmesh> kNoSubmesh;

}  // namespace

std::shared_ptr<CalMesh> CalMesh::FromCore(std::shared_ptr<CalCoreMesh> core) {
    auto mesh = std::make_shared<CalMesh>();
    // A null core gives a mesh with no submeshes, which keeps the core pointer null.
    if (core) {
        mesh->m_vectorSubmesh.reserve(core->getVectorCoreSubmesh().size());
        for (const auto& coreSubmesh : core->getVectorCoreSubmesh())
            mesh->m_vectorSubmesh.push_back(CalSubmesh::FromCore(coreSubmesh));
    }
    mesh->m_coreMesh = std::move(core);
    return mesh;
}

const std::shared_ptr<CalSubmesh>& CalMesh::getSubmesh(int32_t id) const {
    if (id < 0 || id >= getSubmeshCount()) {
        // The message is written whether or not debug logging is enabled.
        rt::DebugLog("Invalid Submesh ID");
        return kNoSubmesh;
    }
    return m_vectorSubmesh[static_cast<size_t>(id)];
}

void CalMesh::setLodLevel(float level) {
    for (const auto& submesh : m_vectorSubmesh) submesh->setLodLevel(level);
}

void CalMesh::setMaterialSet(int32_t setId) {
    // The weak reference is locked for the call; a detached mesh, or one whose instance has no
    // core model, is left unchanged.
    const std::shared_ptr<CalModel> model = m_model.lock();
    if (model && model->getCoreModel()) setMaterialSet(setId, *model->getCoreModel());
}

void CalMesh::setMaterialSet(int32_t setId, const CalCoreModel& coreModel) {
    for (const auto& submesh : m_vectorSubmesh) {
        const auto& core = submesh->getCoreSubmesh();
        // A submesh without a core submesh has no material thread to look up and keeps its
        // material.
        if (!core) continue;
        submesh->setCoreMaterialId(
            coreModel.getCoreMaterialIdbyID(core->getCoreMaterialThreadId(), setId));
    }
}

void CalMesh::disableInternalData() {
    for (const auto& submesh : m_vectorSubmesh) submesh->disableInternalData();
}
