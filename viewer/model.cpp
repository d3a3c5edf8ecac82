/*
 * Most CB3DModel operations hand the model by reference to bridge_steps functions, which do the
 * work. The mixer calls act directly on the CalModel instance and are skipped until CModel exists.
 * AddAnim and AddMorphAnim share one step, which differs only in the record list, the registering
 * CalCoreModel member and the log label. Destroy releases engine objects before it drops the
 * records.
 */
#include "viewer/model.h"

#include <utility>

#include "anim/core_model.h"
#include "anim/delta_timer.h"
#include "anim/mixer.h"
#include "anim/model.h"
#include "anim/morph_target_mixer.h"
#include "engine/brush.h"
#include "engine/engine.h"
#include "engine/global.h"
#include "engine/texture.h"
#include "viewer/model_steps.h"

int32_t BridgeInit() {
    // The static flag makes later calls return at once, so CalInit and EngineInit each run once,
    // in that order.
    static bool done = false;
    if (done) return 0;
    done = true;
    CalInit();
    EngineInit();
    return 0;
}

CB3DModelBase::CB3DModelBase()
    : CoreModel(std::make_shared<CalCoreModel>()), B3dModel(TMesh::CreateMesh(nullptr)) {}

int32_t CB3DModel::SetSkeleton(const std::shared_ptr<CalCoreSkeleton>& skeleton) {
    return bridge_steps::setSkeleton(*this, skeleton);
}

int32_t CB3DModel::Animate(int32_t id) {
    // Weight 1 with zero delay: the cycle takes full weight at once.
    if (CModel) CModel->getMixer()->blendCycle(id, 1.0f, 0.0f);
    return 0;
}

int32_t CB3DModel::StopAnimation(int32_t id) {
    // Zero delay drops the cycle without fading it out.
    if (CModel) CModel->getMixer()->clearCycle(id, 0.0f);
    return 0;
}

int32_t CB3DModel::AnimateMorph(int32_t id) {
    if (CModel) CModel->getMorphTargetMixer()->blend(id, 1.0f, 0.0f);
    return 0;
}

int32_t CB3DModel::StopMorphAnimation(int32_t id) {
    if (CModel) CModel->getMorphTargetMixer()->clear(id, 0.0f);
    return 0;
}

std::shared_ptr<CB3DAnimation> CB3DModel::AddAnim(const std::shared_ptr<CalCoreAnimation>& anim) {
    return bridge_steps::addAnimation(*this, Anims, anim, &CalCoreModel::addCoreAnimation,
                                      "ANIM ID: ");
}

std::shared_ptr<CB3DMAnimation> CB3DModel::AddMorphAnim(
    const std::shared_ptr<CalCoreAnimatedMorph>& morph) {
    return bridge_steps::addAnimation(*this, MAnims, morph, &CalCoreModel::addCoreAnimatedMorph,
                                      "MORPH ID: ");
}

std::shared_ptr<CB3DMaterial> CB3DModel::AddMaterial(const std::shared_ptr<CalCoreMaterial>& cmat,
                                                     int32_t matid, const std::string& path) {
    return bridge_steps::addMaterial(*this, cmat, matid, path);
}

std::shared_ptr<CB3DMaterial> CB3DModel::GetMaterial(int32_t id) {
    return bridge_steps::getMaterial(*this, id);
}

std::shared_ptr<CB3DMesh> CB3DModel::AddMesh(const std::shared_ptr<CalCoreMesh>& cmesh) {
    return bridge_steps::addMesh(*this, cmesh);
}

int32_t CB3DModel::Build() {
    return bridge_steps::build(*this);
}

int32_t CB3DModel::Destroy() {
    // Only the child engine meshes, map textures and brushes are freed; the root mesh B3dModel,
    // CoreModel, CModel, cal_renderer and Skele remain.
    for (const auto& mesh : Meshes)
        if (mesh && mesh->B3dMesh) FreeEntity(mesh->B3dMesh);
    for (const auto& material : Materials) {
        if (!material) continue;
        for (const auto& texture : material->maps)
            if (texture && texture->tex) FreeTexture(texture->tex);
        if (material->B3dBrush) FreeBrush(material->B3dBrush);
    }
    // The records are dropped only after the loops above have walked them to free their engine
    // objects.
    Meshes.clear();
    Materials.clear();
    Anims.clear();
    MAnims.clear();
    return 0;
}

int32_t CB3DModel::Update(float seconds) {
    return bridge_steps::update(*this, seconds);
}
