#pragma once
// CalSubmesh: the per-instance state of one core submesh.
//
// It shares the core submesh and owns what an instance cannot share: the weight of every morph
// target, the face list of the current level of detail (vertex ids already collapsed), the
// material chosen by the material set, and, only for submeshes with springs, its own deformed
// vertex store ("internal data": positions, normals, tangent spaces and spring state) that the
// physique and the spring system write every frame. Submeshes without springs keep no vertices
// of their own; theirs are computed from the core data when the renderer asks.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "anim/vertex.h"

class CalCoreSubmesh;

class CalSubmesh {
public:
    // The instance submesh of core at full detail, all morph weights 0, no material (-1); with
    // internal data when the core submesh has springs.
    static std::shared_ptr<CalSubmesh> FromCore(std::shared_ptr<CalCoreSubmesh> core);

    const std::shared_ptr<CalCoreSubmesh>& getCoreSubmesh() const { return m_coreSubmesh; }
    int32_t getCoreMaterialId() const { return m_coreMaterialId; }
    void setCoreMaterialId(int32_t id) { m_coreMaterialId = id; }

    // Faces and vertices in use at the current level of detail.
    int32_t getFaceCount() const { return m_faceCount; }
    int32_t getVertexCount() const { return m_vertexCount; }
    // The three vertex ids of each face in use, each cut to its low 16 bits (callers read them
    // as unsigned); writes only what fits in buffer. Returns the face count.
    int32_t getFaces(std::span<int16_t> buffer) const;
    // The collapsed faces (the first getFaceCount() are in use).
    const std::vector<CalFace>& getVectorFace() const { return m_vectorFace; }

    // The internal data; empty without it.
    std::vector<CalVector>& getVectorVertex() { return m_vectorVertex; }
    std::vector<CalVector>& getVectorNormal() { return m_vectorNormal; }
    std::vector<std::vector<CalTangentSpace>>& getVectorVectorTangentSpace() {
        return m_vectorvectorTangentSpace;
    }
    std::vector<CalPhysicalProperty>& getVectorPhysicalProperty() {
        return m_vectorPhysicalProperty;
    }
    bool hasInternalData() const { return m_bInternalData; }
    // Drops the internal data for good.
    void disableInternalData();

    // Rebuilds the face list for a level of detail in 0 (coarsest) to 1 (full); other values
    // are clamped. Faces whose collapse chain leaves the submesh or loops are made degenerate.
    void setLodLevel(float level);

    bool isTangentsEnabled(int32_t mapId) const;
    // Enables or disables the tangents of a set on the core submesh (False when it refuses)
    // and, with internal data, fills or empties the instance's own tangent list of that set.
    bool enableTangents(int32_t mapId, bool enabled);

    // Writes "Not Implemented yet" to the debug log; 0.
    float getVectorWeight();
    // One morph target's weight by index; indices outside the targets are ignored (read as 0).
    void setMorphTargetWeight(int32_t index, float weight);
    float getMorphTargetWeight(int32_t index) const;
    // Sets the weight of the first morph target named name, after writing "setting weight: "
    // <weight> " for: " <name> to the debug log; nothing when no target has that name.
    void setMorphTargetWeightbyName(std::string_view name, float weight);
    // 1 minus the sum of the morph target weights (may be negative).
    float getBaseWeight() const;
    int32_t getMorphTargetWeightCount() const {
        return static_cast<int32_t>(m_vectorMorphTargetWeight.size());
    }
    std::vector<float>& getVectorMorphTargetWeight() { return m_vectorMorphTargetWeight; }

private:
    std::shared_ptr<CalCoreSubmesh> m_coreSubmesh;
    std::vector<float> m_vectorMorphTargetWeight;  // by core morph target index
    std::vector<CalVector> m_vectorVertex;         // internal data only
    std::vector<CalVector> m_vectorNormal;         // internal data only
    std::vector<std::vector<CalTangentSpace>> m_vectorvectorTangentSpace;  // per set
    std::vector<CalFace> m_vectorFace;  // one per core face; the first m_faceCount in use
    std::vector<CalPhysicalProperty> m_vectorPhysicalProperty;  // internal data only
    int32_t m_vertexCount = 0;
    int32_t m_faceCount = 0;
    int32_t m_coreMaterialId = -1;
    bool m_bInternalData = false;
};
