/*
 * Gives a core bone its absolute pose, its scale and its bounding box. Inside a skeleton,
 * calculateState and scale hand the bone's index to the skeleton, so the walk covers the bone and
 * everything below it. A bone outside a skeleton changes only its own fields. The box is fitted to
 * mesh vertices in the bone's frame, and each plane records its extreme vertex in
 * m_boundingPosition for CalBone to carry into the current pose.
 */
#include "anim/core_bone.h"

#include "anim/core_mesh.h"
#include "anim/core_model.h"
#include "anim/core_skeleton.h"

void CalCoreBone::calculateState() {
    const std::shared_ptr<CalCoreSkeleton> skeleton = m_coreSkeleton.lock();
    const int32_t id = skeleton ? skeleton->indexOf(this) : -1;
    if (id >= 0) {
        skeleton->calculateStateFrom(id);
        return;
    }
    // Outside a skeleton there is no parent to reach: the bone is its own root.
    m_translationAbsolute = m_translation;
    m_rotationAbsolute = m_rotation;
}

void CalCoreBone::scale(float factor) {
    const std::shared_ptr<CalCoreSkeleton> skeleton = m_coreSkeleton.lock();
    const int32_t id = skeleton ? skeleton->indexOf(this) : -1;
    if (id >= 0) {
        skeleton->scaleFrom(id, factor);
        return;
    }
    m_translation.multScalarLocal(factor);
    m_translationAbsolute.multScalarLocal(factor);
    m_translationBoneSpace.multScalarLocal(factor);
}

void CalCoreBone::calculateBoundingBox(const CalCoreModel* coreModel) {
    const std::shared_ptr<CalCoreSkeleton> skeleton = m_coreSkeleton.lock();
    int32_t id = skeleton ? skeleton->indexOf(this) : -1;
    // A bone not found by pointer is looked up by its name.
    if (id < 0 && skeleton) id = skeleton->getCoreBoneId(m_name);
    calculateBoundingBox(coreModel, id);
}

void CalCoreBone::calculateBoundingBox(const CalCoreModel* coreModel, int32_t boneId) {
    // The normals are the six axes turned by the inverse bone-space rotation, so the box edges
    // follow the bone's own frame.
    CalQuaternion rot = m_rotationBoneSpace;
    rot.invert();
    static const CalVector kAxes[6] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                       {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
    for (int k = 0; k < 6; ++k) {
        CalVector n = kAxes[k];
        n.multQuaternionLocal(rot);
        m_boundingBox.plane[k].setNormal(n);
    }

    bool computed = false;
    if (coreModel) {
        for (const auto& mesh : coreModel->m_vectorCoreMesh) {
            if (!mesh) continue;
            for (const auto& submesh : mesh->m_vectorCoreSubmesh) {
                if (!submesh || submesh->getSpringCount() != 0) continue;
                for (const auto& vertex : submesh->m_vectorVertex) {
                    if (!vertex) continue;
                    for (const auto& influence : vertex->vectorInfluence) {
                        if (influence.boneId != boneId || !(influence.weight > 0.5f)) continue;
                        for (int k = 0; k < 6; ++k) {
                            CalPlane& plane = m_boundingBox.plane[k];
                            // A plane moves to a vertex behind it and records that vertex; the d =
                            // -1e32 set by setNormal makes the first qualifying vertex move it.
                            if (plane.eval(vertex->position) < 0.0f) {
                                plane.setPosition(vertex->position);
                                m_boundingPosition[k] = vertex->position;
                                computed = true;
                            }
                        }
                    }
                }
            }
        }
    }

    if (!computed) {
        for (int k = 0; k < 6; ++k) {
            m_boundingBox.plane[k].setPosition(m_translation);
            m_boundingPosition[k] = m_translation;
        }
    }
    // This flag is set on the fallback path too, so CalBone::calculateBoundingBox then uses the
    // translation as all six points.
    m_boundingBoxPrecomputed = true;
}
