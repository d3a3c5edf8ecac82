/*
 * Poses one instance bone per frame. While a layer is being blended, the *Absolute fields and
 * m_accumulatedWeightAbsolute hold that open layer. lockState folds the layer into the relative
 * m_translation and m_rotation under m_accumulatedWeight. calculateOwnState then reuses the
 * *Absolute fields for the model-space pose. Recursive walks reach parent and children through the
 * skeleton by id.
 */
#include "anim/bone.h"

#include "anim/core_bone.h"
#include "anim/skeleton.h"

std::shared_ptr<CalBone> CalBone::FromCore(std::shared_ptr<CalCoreBone> core) {
    auto bone = std::make_shared<CalBone>();
    bone->m_coreBone = std::move(core);
    bone->clearState();
    return bone;
}

CalBone* CalBone::boneOf(int32_t id) const {
    if (!m_skeleton || id < 0 || id >= m_skeleton->getBoneCount()) return nullptr;
    return m_skeleton->boneAt(id);
}

void CalBone::clearState() {
    m_accumulatedWeight = 0.0f;
    m_accumulatedWeightAbsolute = 0.0f;
}

void CalBone::blendState(float weight, const CalVector& translation,
                         const CalQuaternion& rotation) {
    // A first blend of weight 0 leaves the accumulator at 0, so the next blend copies over it
    // rather than mixing.
    if (m_accumulatedWeightAbsolute == 0.0f) {
        // First state of the layer.
        m_translationAbsolute = translation;
        m_rotationAbsolute = rotation;
        m_accumulatedWeightAbsolute = weight;
    } else {
        // Weights 0.6 then 0.2: the second blend uses factor 0.2 / 0.8 = 0.25, so the two states
        // count 3 to 1 like their weights, and the layer weight becomes 0.8.
        const float factor = weight / (m_accumulatedWeightAbsolute + weight);
        m_translationAbsolute.blend(factor, translation);
        m_rotationAbsolute.blend(factor, rotation);
        m_accumulatedWeightAbsolute += weight;
    }
}

void CalBone::lockState() {
    // The layer only gets what the layers locked before it left below 1.
    if (m_accumulatedWeightAbsolute > 1.0f - m_accumulatedWeight)
        m_accumulatedWeightAbsolute = 1.0f - m_accumulatedWeight;
    // Suppose a layer of 0.7 is already locked and a layer of 0.6 comes next. The new layer is
    // clamped to 0.3 and blended with factor 0.3 / 1.0, and the locked weight reaches 1. Any
    // further layer then clamps to 0 and is skipped.
    if (m_accumulatedWeightAbsolute > 0.0f) {
        if (m_accumulatedWeight == 0.0f) {
            m_translation = m_translationAbsolute;
            m_rotation = m_rotationAbsolute;
            m_accumulatedWeight = m_accumulatedWeightAbsolute;
        } else {
            const float factor =
                m_accumulatedWeightAbsolute / (m_accumulatedWeight + m_accumulatedWeightAbsolute);
            m_translation.blend(factor, m_translationAbsolute);
            m_rotation.blend(factor, m_rotationAbsolute);
            m_accumulatedWeight += m_accumulatedWeightAbsolute;
        }
        m_accumulatedWeightAbsolute = 0.0f;
    }
}

void CalBone::calculateOwnState() {
    if (!m_coreBone) return;
    const CalCoreBone& core = *m_coreBone;
    if (m_accumulatedWeight == 0.0f) {
        // No animation touched the bone: it takes the rest pose.
        m_translation = core.getTranslation();
        m_rotation = core.GetRotation();
    }

    const int32_t parentId = core.getParentId();
    // The parent must already hold this pass's model-space pose; calculateStateAtDepth computes a
    // bone before its children.
    const CalBone* parent = parentId == -1 ? nullptr : boneOf(parentId);
    m_translationAbsolute = m_translation;
    m_rotationAbsolute = m_rotation;
    if (parent) {  // a parent id that names no bone leaves the bone posed as a root
        // The relative translation is rotated into the parent's frame and then offset by the
        // parent's position; the rotation is composed with the parent's.
        m_translationAbsolute.multQuaternionLocal(parent->m_rotationAbsolute);
        m_translationAbsolute.addLocal(parent->m_translationAbsolute);
        m_rotationAbsolute.multQuaternionLocal(parent->m_rotationAbsolute);
    }

    // The core bone-space transform is carried by the current model-space pose, giving the
    // transform that skinning applies to rest-pose vertices.
    m_translationBoneSpace = core.getTranslationBoneSpace();
    m_translationBoneSpace.multQuaternionLocal(m_rotationAbsolute);
    m_translationBoneSpace.addLocal(m_translationAbsolute);
    m_rotationBoneSpace = core.getRotationBoneSpace();
    m_rotationBoneSpace.multQuaternionLocal(m_rotationAbsolute);
    m_transformMatrix.assign(m_rotationBoneSpace);
}

void CalBone::calculateStateAtDepth(int32_t depth) {
    calculateOwnState();
    // Depth reaches the bone count only when a child list loops back, so the walk stops there;
    // this bone's own state is still computed first.
    if (!m_coreBone || !m_skeleton || depth >= m_skeleton->getBoneCount()) return;
    for (int32_t childId : m_coreBone->getListChildId())
        if (CalBone* child = boneOf(childId)) child->calculateStateAtDepth(depth + 1);
}

void CalBone::calculateState() {
    calculateStateAtDepth(0);
}

void CalBone::applyCoreState() {
    m_translation = m_coreBone->getTranslation();
    m_rotation = m_coreBone->GetRotation();
    m_accumulatedWeight = 1.0f;
    m_accumulatedWeightAbsolute = 1.0f;
}

void CalBone::setCoreStateAtDepth(int32_t depth) {
    if (!m_coreBone) return;
    applyCoreState();
    // The children take their rest pose before this bone's calculateState, which then recomputes
    // the whole subtree, parents first.
    if (m_skeleton && depth < m_skeleton->getBoneCount())
        for (int32_t childId : m_coreBone->getListChildId())
            if (CalBone* child = boneOf(childId)) child->setCoreStateAtDepth(depth + 1);
    calculateState();
}

void CalBone::setCoreState() {
    if (!m_coreBone) return;
    applyCoreState();
    calculateState();
}

void CalBone::setCoreStateRecursive() {
    setCoreStateAtDepth(0);
}

void CalBone::SetRotation(const CalQuaternion& rotation) {
    m_rotation = rotation;
    // Full weight makes calculateOwnState keep this value instead of the rest pose, and a layer
    // locked after it in the same pass gets weight 0.
    m_accumulatedWeight = 1.0f;
    m_accumulatedWeightAbsolute = 1.0f;
}

void CalBone::setTranslation(const CalVector& translation) {
    m_translation = translation;
    m_accumulatedWeight = 1.0f;
    m_accumulatedWeightAbsolute = 1.0f;
}

void CalBone::calculateBoundingBox() {
    if (!m_coreBone || !m_coreBone->isBoundingBoxPrecomputed()) return;
    static const CalVector kAxes[6] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                       {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
    for (int i = 0; i < 6; ++i) {
        CalVector normal = kAxes[i];
        normal.multMatrixLocal(m_transformMatrix);
        m_boundingBox.plane[i].setNormal(normal);
    }
    for (int i = 0; i < 6; ++i) {
        CalVector point;
        m_coreBone->getBoundingData(i, point);
        point.multMatrixLocal(m_transformMatrix);
        point.addLocal(m_translationBoneSpace);
        // Each plane moves out to any point behind it. For example, normal (1, 0, 0) at d = -1e32
        // and a point with x = 2 give an eval below 0, so d becomes -2.
        for (CalPlane& plane : m_boundingBox.plane)
            if (plane.eval(point) < 0.0f) plane.setPosition(point);
    }
}
