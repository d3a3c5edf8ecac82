#pragma once
// CalMesh: the per-instance state of one attached core mesh: one CalSubmesh per core submesh,
// in core order, and the instance it is attached to.

#include <cstdint>
#include <memory>
#include <vector>

#include "anim/submesh.h"

class CalCoreMesh;
class CalCoreModel;
class CalModel;

class CalMesh {
public:
    // An instance mesh of core, attached to no instance yet.
    static std::shared_ptr<CalMesh> FromCore(std::shared_ptr<CalCoreMesh> core);

    const std::shared_ptr<CalCoreMesh>& getCoreMesh() const { return m_coreMesh; }
    // Null, after writing "Invalid Submesh ID" to the debug log, for an id outside the mesh.
    const std::shared_ptr<CalSubmesh>& getSubmesh(int32_t id) const;
    int32_t getSubmeshCount() const { return static_cast<int32_t>(m_vectorSubmesh.size()); }
    std::vector<std::shared_ptr<CalSubmesh>>& getVectorSubmesh() { return m_vectorSubmesh; }
    const std::vector<std::shared_ptr<CalSubmesh>>& getVectorSubmesh() const {
        return m_vectorSubmesh;
    }

    // The level of detail of every submesh (0 coarsest to 1 full).
    void setLodLevel(float level);
    // Chooses every submesh's material: the core material that material set setId gives the
    // submesh's material thread in the instance's core model (-1 for none).
    void setMaterialSet(int32_t setId);
    void setMaterialSet(int32_t setId, const CalCoreModel& coreModel);

    // The instance the mesh is attached to (a weak reference: the instance owns its meshes).
    void setModel(std::weak_ptr<CalModel> model) { m_model = std::move(model); }
    // Null when the mesh is attached to no instance, or its instance is gone.
    std::shared_ptr<CalModel> getModel() const { return m_model.lock(); }
    // Drops the own vertex store of every submesh.
    void disableInternalData();

private:
    std::weak_ptr<CalModel> m_model;
    std::shared_ptr<CalCoreMesh> m_coreMesh;
    std::vector<std::shared_ptr<CalSubmesh>> m_vectorSubmesh;
};
