#pragma once
// CalBone: one bone of a character instance, posed every frame.
//
// The core bone (shared) holds the rest pose; the instance bone holds the pose blended from the
// playing animations. Posing runs in passes driven by the mixer: clearState, then blendState
// for every track of one layer, lockState to close the layer, further layers, and finally
// calculateState, which turns the blended relative pose into model space and into the
// bone-space transform that skinning uses. Layers locked earlier take precedence: a later layer
// only fills the weight the earlier ones left below 1.

#include <cstdint>
#include <memory>

#include "anim/bounding_box.h"
#include "anim/vector.h"

class CalCoreBone;
class CalSkeleton;

class CalBone {
public:
    // A bone of core in the rest state of no animation; its skeleton is set by the caller.
    static std::shared_ptr<CalBone> FromCore(std::shared_ptr<CalCoreBone> core);

    // Blends one track's state into the current layer: the first blend of a layer copies,
    // later ones move toward the new state by weight / (weight so far + weight).
    void blendState(float weight, const CalVector& translation, const CalQuaternion& rotation);
    // Model-space and bone-space state of this bone, then of its children (parents first). A
    // bone that no layer touched takes its core rest pose.
    void calculateState();
    // Starts a new mixer pass: both accumulated weights 0.
    void clearState();
    // Closes the current layer: its weight is clamped to what earlier layers left below 1 and
    // the layer is blended into the relative state.
    void lockState();

    const std::shared_ptr<CalCoreBone>& getCoreBone() const { return m_coreBone; }

    // The core rest pose as the bone's state (weights 1), then calculateState.
    void setCoreState();
    // As setCoreState, but the children take their rest pose first.
    void setCoreStateRecursive();

    // Store a relative state with full weight; nothing is recalculated.
    void SetRotation(const CalQuaternion& rotation);
    void setTranslation(const CalVector& translation);

    CalQuaternion& GetRotation() { return m_rotation; }
    CalQuaternion& getRotationAbsolute() { return m_rotationAbsolute; }
    CalQuaternion& getRotationBoneSpace() { return m_rotationBoneSpace; }
    CalVector& getTranslation() { return m_translation; }
    CalVector& getTranslationAbsolute() { return m_translationAbsolute; }
    CalVector& getTranslationBoneSpace() { return m_translationBoneSpace; }
    CalMatrix& getTransformMatrix() { return m_transformMatrix; }
    CalBoundingBox& getBoundingBox() { return m_boundingBox; }

    // The owning skeleton (not owned), through which parent and children are reached.
    void setSkeleton(CalSkeleton* skeleton) { m_skeleton = skeleton; }

    // Moves the six planes of the bone's box onto the current pose of the core bone's box;
    // nothing when the core bone has no precomputed box.
    void calculateBoundingBox();

    float getAccumulatedWeight() const { return m_accumulatedWeight; }
    float getAccumulatedWeightAbsolute() const { return m_accumulatedWeightAbsolute; }

private:
    friend class CalSkeleton;

    // This bone's model-space and bone-space state from its relative state and its parent's.
    void calculateOwnState();
    // depth counts the bones above; a hierarchy from a file may loop, and no walk goes deeper
    // than the skeleton has bones.
    void calculateStateAtDepth(int32_t depth);
    void setCoreStateAtDepth(int32_t depth);
    // The core relative state with full weight.
    void applyCoreState();
    // The bone of a child or parent id, or null for an id outside the skeleton.
    CalBone* boneOf(int32_t id) const;

    std::shared_ptr<CalCoreBone> m_coreBone;
    CalSkeleton* m_skeleton = nullptr;
    float m_accumulatedWeight = 0.0f;          // weight locked so far this pass
    float m_accumulatedWeightAbsolute = 0.0f;  // weight blended into the open layer
    CalVector m_translation;                   // blended, relative to the parent
    CalQuaternion m_rotation;
    CalVector m_translationAbsolute;  // layer accumulator while blending, then model space
    CalQuaternion m_rotationAbsolute;
    CalVector m_translationBoneSpace;  // carries a rest-pose vertex into the current pose
    CalQuaternion m_rotationBoneSpace;
    CalMatrix m_transformMatrix;  // the matrix of m_rotationBoneSpace
    CalBoundingBox m_boundingBox;
};
