#pragma once
// CalCoreBone: one bone of a core skeleton: its rest pose relative to its parent, its absolute
// rest pose, the bone-space transform that takes model-space points into the bone's frame, and
// a six-plane box fitted to the vertices the bone mainly moves. A bone's id is its index in the
// skeleton; the bone refers back to its skeleton without owning it.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "anim/bounding_box.h"
#include "anim/vector.h"

class CalCoreSkeleton;
class CalCoreModel;

class CalCoreBone {
public:
    static std::shared_ptr<CalCoreBone> Create(std::string name) {
        auto b = std::make_shared<CalCoreBone>();
        b->m_name = std::move(name);
        return b;
    }

    bool addChildId(int32_t id) {
        m_listChildId.push_back(id);
        return true;
    }

    // Computes the absolute pose of this bone from its parent's, then of its children,
    // recursively (each bone once). A parent id that names no bone of the skeleton is logged and
    // the bone is posed as a root.
    void calculateState();

    std::vector<int32_t>& getListChildId() { return m_listChildId; }
    const std::vector<int32_t>& getListChildId() const { return m_listChildId; }
    const std::string& getName() const { return m_name; }
    int32_t getParentId() const { return m_parentId; }
    // Null when the bone has no skeleton (or it is gone).
    std::shared_ptr<CalCoreSkeleton> getCoreSkeleton() const { return m_coreSkeleton.lock(); }

    // The stored values themselves.
    CalQuaternion& GetRotation() { return m_rotation; }
    const CalQuaternion& GetRotation() const { return m_rotation; }
    CalQuaternion& getRotationAbsolute() { return m_rotationAbsolute; }
    const CalQuaternion& getRotationAbsolute() const { return m_rotationAbsolute; }
    CalQuaternion& getRotationBoneSpace() { return m_rotationBoneSpace; }
    const CalQuaternion& getRotationBoneSpace() const { return m_rotationBoneSpace; }
    CalVector& getTranslation() { return m_translation; }
    const CalVector& getTranslation() const { return m_translation; }
    CalVector& getTranslationAbsolute() { return m_translationAbsolute; }
    const CalVector& getTranslationAbsolute() const { return m_translationAbsolute; }
    CalVector& getTranslationBoneSpace() { return m_translationBoneSpace; }
    const CalVector& getTranslationBoneSpace() const { return m_translationBoneSpace; }
    const std::shared_ptr<void>& getUserData() const { return m_userData; }

    void setCoreSkeleton(const std::shared_ptr<CalCoreSkeleton>& s) { m_coreSkeleton = s; }
    void setParentId(int32_t id) { m_parentId = id; }
    // These copy the values in.
    void SetRotation(const CalQuaternion& q) { m_rotation = q; }
    void setRotationBoneSpace(const CalQuaternion& q) { m_rotationBoneSpace = q; }
    void setTranslation(const CalVector& v) { m_translation = v; }
    void setTranslationBoneSpace(const CalVector& v) { m_translationBoneSpace = v; }
    void setUserData(std::shared_ptr<void> o) { m_userData = std::move(o); }

    // Fits the box to the vertices of the core model's meshes that this bone moves with a
    // weight above 0.5 (submeshes with springs and empty slots are skipped); a bone that moves
    // none gets all six planes through its relative translation. The first form finds the
    // bone's own id in its skeleton.
    void calculateBoundingBox(const CalCoreModel* coreModel);
    void calculateBoundingBox(const CalCoreModel* coreModel, int32_t boneId);
    CalBoundingBox& getBoundingBox() { return m_boundingBox; }
    const CalBoundingBox& getBoundingBox() const { return m_boundingBox; }
    // Copies the point that fixed plane planeId (0 to 5) into position and returns it; another
    // plane id leaves position alone.
    CalVector& getBoundingData(int planeId, CalVector& position) const {
        if (planeId >= 0 && planeId < 6) position = m_boundingPosition[planeId];
        return position;
    }
    CalVector getBoundingData(int planeId) const {
        CalVector v;
        return getBoundingData(planeId, v);
    }
    bool isBoundingBoxPrecomputed() const { return m_boundingBoxPrecomputed; }

    // Scales the three translations of this bone and of every bone below it (each once).
    void scale(float factor);

    std::string m_name = "bone";
    std::weak_ptr<CalCoreSkeleton> m_coreSkeleton;
    int32_t m_parentId = -1;
    std::vector<int32_t> m_listChildId;
    CalVector m_translation;
    CalQuaternion m_rotation;
    CalVector m_translationAbsolute;
    CalQuaternion m_rotationAbsolute;
    CalVector m_translationBoneSpace;
    CalQuaternion m_rotationBoneSpace;
    std::shared_ptr<void> m_userData;
    CalBoundingBox m_boundingBox;
    std::array<CalVector, 6> m_boundingPosition{};
    bool m_boundingBoxPrecomputed = false;
};
