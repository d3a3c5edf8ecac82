/*
 * Builds and runs one character instance. FromCore assembles the parts around a shared core model,
 * and update then drives the mixer, morph target mixer, physique and springs in turn. Instance
 * meshes live in a list in attach order and are found by the core mesh they show: every lookup
 * passes isValidCoreMeshId, then attachedIndex, and never relies on a position in the list. The
 * bounding box is a member that getBoundingBox updates in place on each call.
 */
#include "anim/model.h"

#include <array>

#include "anim/bone.h"
#include "anim/core_bone.h"
#include "anim/core_mesh.h"
#include "anim/core_model.h"
#include "anim/mesh.h"
#include "anim/mixer.h"
#include "anim/morph_target_mixer.h"
#include "anim/physique.h"
#include "anim/pieces.h"
#include "anim/renderer.h"
#include "anim/skeleton.h"
#include "anim/spring_system.h"
#include "runtime/debug_log.h"

CalModel::CalModel() = default;
CalModel::~CalModel() = default;

std::shared_ptr<CalModel> CalModel::FromCore(const std::shared_ptr<CalCoreModel>& core) {
    if (!core) return nullptr;
    auto model = std::make_shared<CalModel>();
    model->m_coreModel = core;
    // The skeleton must exist before the mixer is made, because CalMixer::FromModel takes the
    // model's skeleton. Without a core skeleton the model has none, and getBoundingBox returns its
    // planes untouched.
    if (core->getCoreSkeleton()) model->m_skeleton = CalSkeleton::FromCore(core->getCoreSkeleton());
    // The mixers size their tables from the core model as it is now.
    model->m_mixer = CalMixer::FromModel(model);
    // Mixer and physique in the versions the program is built with.
    const CalPieces& pieces = CalBuiltWith();
    model->m_morphTargetMixer = pieces.makeMorphTargetMixer(model);
    model->m_physique = pieces.makePhysique(model);
    model->m_springSystem = CalSpringSystem::FromModel(model);
    model->m_renderer = CalRenderer::FromModel(model);
    return model;
}

std::shared_ptr<CalModel> CalCoreModel::makemodel() {
    // weak_from_this is empty when no shared pointer owns this core model.
    std::shared_ptr<CalCoreModel> self = weak_from_this().lock();
    // A core model that no shared pointer owns is shared without ownership.
    if (!self) self = std::shared_ptr<CalCoreModel>(std::shared_ptr<CalCoreModel>{}, this);
    return CalModel::FromCore(self);
}

bool CalModel::isValidCoreMeshId(int32_t coreMeshId) const {
    return m_coreModel && coreMeshId >= 0 && coreMeshId < m_coreModel->getCoreMeshCount();
}

int32_t CalModel::attachedIndex(int32_t coreMeshId) const {
    // Needs a core model, which the callers ensure through isValidCoreMeshId. Matching compares
    // pointers, so two ids holding the same CalCoreMesh find the same instance mesh.
    const std::shared_ptr<CalCoreMesh> core = m_coreModel->getCoreMesh(coreMeshId);
    if (!core) return -1;
    for (size_t i = 0; i < m_vectorMesh.size(); ++i)
        if (m_vectorMesh[i] && m_vectorMesh[i]->getCoreMesh() == core)
            return static_cast<int32_t>(i);
    return -1;
}

bool CalModel::attachMesh(int32_t coreMeshId) {
    // An emptied core mesh slot has nothing to attach: refused like a bad id.
    if (!isValidCoreMeshId(coreMeshId) || !m_coreModel->getCoreMesh(coreMeshId)) {
        rt::DebugLog("Invalid Mesh ID 8===D -o -o");
        return false;
    }
    // Attaching again returns true without adding a copy, so each core mesh appears at most once
    // in the list.
    if (attachedIndex(coreMeshId) >= 0) return true;
    std::shared_ptr<CalMesh> mesh = CalMesh::FromCore(m_coreModel->getCoreMesh(coreMeshId));
    mesh->setModel(weak_from_this());
    m_vectorMesh.push_back(std::move(mesh));
    return true;
}

bool CalModel::detachMesh(int32_t coreMeshId) {
    if (!isValidCoreMeshId(coreMeshId)) {
        rt::DebugLog("Invalid Mesh (_o_Y_o_)");
        return false;
    }
    const int32_t index = attachedIndex(coreMeshId);
    // An id that is valid but not attached fails quietly, unlike a bad id.
    if (index < 0) return false;
    m_vectorMesh.erase(m_vectorMesh.begin() + index);
    return true;
}

std::shared_ptr<CalMesh> CalModel::getMesh(int32_t coreMeshId) const {
    if (!isValidCoreMeshId(coreMeshId)) {
        rt::DebugLog("Invalid Mesh ID");
        return nullptr;
    }
    const int32_t index = attachedIndex(coreMeshId);
    return index < 0 ? nullptr : m_vectorMesh[static_cast<size_t>(index)];
}

std::shared_ptr<CalMixer> CalModel::getMixer() const {
    if (!m_mixer) return nullptr;
    if (!m_mixer->isDefaultMixer()) {
        rt::DebugLog("Invalid Mixer");
        return nullptr;
    }
    return m_mixer;
}

std::shared_ptr<CalAbstractMixer> CalModel::getAbstractMixer() const {
    return m_mixer;
}

void CalModel::setAbstractMixer(const std::shared_ptr<CalAbstractMixer>& mixer) {
    // dynamic_pointer_cast yields null for any mixer that is not a CalMixer. Setting a plain
    // CalAbstractMixer therefore leaves the model with no mixer, and update skips animation.
    m_mixer = std::dynamic_pointer_cast<CalMixer>(mixer);
}

CalBoundingBox& CalModel::getBoundingBox(bool precision) {
    static const std::array<CalVector, 6> kAxes{
        CalVector{1.0f, 0.0f, 0.0f},  CalVector{-1.0f, 0.0f, 0.0f}, CalVector{0.0f, 1.0f, 0.0f},
        CalVector{0.0f, -1.0f, 0.0f}, CalVector{0.0f, 0.0f, 1.0f},  CalVector{0.0f, 0.0f, -1.0f}};
    // Each call points plane k along one axis direction: +x, -x, +y, -y, +z, -z.
    for (size_t k = 0; k < 6; ++k) m_boundingBox.plane[k].setNormal(kAxes[k]);
    if (!m_skeleton) return m_boundingBox;
    // Bone boxes are recomputed from the current pose before their corners are read.
    if (precision) m_skeleton->calculateBoundingBoxes();

    // A plane is moved onto any point at which it evaluates negative. After all points are
    // enclosed, every point evaluates nonnegative on all six planes.
    auto enclose = [this](const CalVector& point) {
        for (CalPlane& plane : m_boundingBox.plane)
            if (plane.eval(point) < 0.0f) plane.setPosition(point);
    };
    std::array<CalVector, 8> corners;
    for (const std::shared_ptr<CalBone>& bone : m_skeleton->getVectorBone()) {
        if (!bone) continue;
        const std::shared_ptr<CalCoreBone>& core = bone->getCoreBone();
        // Without precision, or without a precomputed box on the core bone, a bone adds only one
        // point: its absolute translation.
        if (!precision || !core || !core->isBoundingBoxPrecomputed()) {
            enclose(bone->getTranslationAbsolute());
            continue;
        }
        bone->getBoundingBox().computePoints(corners);
        for (const CalVector& corner : corners) enclose(corner);
    }
    return m_boundingBox;
}

void CalModel::setLodLevel(float level) {
    for (const std::shared_ptr<CalMesh>& mesh : m_vectorMesh)
        if (mesh) mesh->setLodLevel(level);
}

void CalModel::setMaterialSet(int32_t setId) {
    for (const std::shared_ptr<CalMesh>& mesh : m_vectorMesh)
        if (mesh) mesh->setMaterialSet(setId);
}

void CalModel::disableInternalData() {
    for (const std::shared_ptr<CalMesh>& mesh : m_vectorMesh)
        if (mesh) mesh->disableInternalData();
}

void CalModel::update(float deltaTime) {
    if (m_mixer) {
        // Times and weights are advanced first, because updateSkeleton poses from them. Physique
        // runs later and deforms the meshes from that pose.
        m_mixer->updateAnimation(deltaTime);
        m_mixer->updateSkeleton();
    }
    if (m_morphTargetMixer) m_morphTargetMixer->update(deltaTime);
    if (m_physique) m_physique->update();
    if (m_springSystem) m_springSystem->update(deltaTime);
}
