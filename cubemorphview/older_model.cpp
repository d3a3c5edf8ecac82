/*
 * Implements the older bridge model and material. Apart from Animate and AnimateMorph, each model
 * method only forwards to the shared bridge_steps routines with *this. Building and refreshing
 * therefore follow the current model, while the records filled are the older ones. Animate and
 * AnimateMorph reach the instance's mixers only once CModel exists.
 */
#include "cubemorphview/older_model.h"

#include <charconv>
#include <cstdint>

#include "anim/mixer.h"
#include "anim/model.h"
#include "anim/morph_target_mixer.h"
#include "engine/brush.h"
#include "viewer/model_steps.h"

namespace older {

CB3DMaterial::CB3DMaterial() : B3dBrush(TBrush::CreateBrush(255.0f, 255.0f, 255.0f)) {}

int32_t CB3DMaterial::AddMap(const std::shared_ptr<CB3DTexture>& texture, int32_t index) {
    if (!texture) return 0;
    if (rt::DebugLogEnabled()) {
        // Two hexadecimal digits per byte fit the widest pointer value. to_chars writes no
        // terminator, so the text is built up to the returned end.
        char address[2 * sizeof(uintptr_t)];
        const auto end = std::to_chars(address, address + sizeof address,
                                       reinterpret_cast<uintptr_t>(texture.get()), 16)
                             .ptr;
        rt::DebugLog("added: " + std::string(address, end) + " id: " + rt::intToText(index));
    }
    // The record is kept even when the image failed to load or there is no brush, so maps lists
    // every map added.
    if (texture->tex && B3dBrush) B3dBrush->BrushTexture(texture->tex, 0, index);
    maps.push_back(texture);
    return 0;
}

int32_t CB3DModel::SetSkeleton(const std::shared_ptr<CalCoreSkeleton>& skeleton) {
    return bridge_steps::setSkeleton(*this, skeleton);
}

int32_t CB3DModel::Animate(int32_t n) {
    // n becomes the cycle's weight with no delay, so Animate(0) blends cycle 0 at weight 0.
    if (CModel) CModel->getMixer()->blendCycle(0, static_cast<float>(n), 0.0f);
    return 0;
}

int32_t CB3DModel::AnimateMorph(int32_t n) {
    if (CModel) CModel->getMorphTargetMixer()->blend(0, static_cast<float>(n), 0.0f);
    return 0;
}

std::shared_ptr<CB3DAnimation> CB3DModel::AddAnim(const std::shared_ptr<CalCoreAnimation>& anim) {
    return bridge_steps::addAnimation(*this, Anims, anim, &CalCoreModel::addCoreAnimation, "");
}

std::shared_ptr<CB3DMAnimation> CB3DModel::AddMorphAnim(
    const std::shared_ptr<CalCoreAnimatedMorph>& morph) {
    return bridge_steps::addAnimation(*this, MAnims, morph, &CalCoreModel::addCoreAnimatedMorph,
                                      "MORPH ID: ");
}

int32_t CB3DModel::AddMaterial(const std::shared_ptr<CalCoreMaterial>& cmat, int32_t matid) {
    bridge_steps::addMaterial(*this, cmat, matid, "");
    return 0;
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

int32_t CB3DModel::Update(float seconds) {
    return bridge_steps::update(*this, seconds);
}

}  // namespace older
