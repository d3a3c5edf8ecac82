/*
 * Implements the older mixer and physique, and the bundle that hands them to the library. Each
 * factory constructs with make_shared and attaches before returning, so the library receives only
 * objects already bound to a model. The mixer's update keeps its own play time and leaves writing
 * the weights to the base's SetTrackWeights. blend only stores values that update never reads.
 */
#include "cubemorphview/older_animation.h"

#include <cmath>
#include <string>

#include "anim/core_animated_morph.h"
#include "anim/core_model.h"
#include "anim/delta_timer.h"
#include "anim/model.h"
#include "runtime/debug_log.h"
#include "runtime/text.h"

namespace older {

std::shared_ptr<::CalMorphTargetMixer> CalMorphTargetMixer::FromModel(
    const std::shared_ptr<CalModel>& model) {
    auto mixer = std::make_shared<CalMorphTargetMixer>();
    mixer->attach(model);
    return mixer;
}

std::shared_ptr<CalMorphTargetMixer> CalMorphTargetMixer::FromParts(
    const std::shared_ptr<CalModel>& model, std::shared_ptr<CalCoreModel> coreModel,
    const std::vector<std::shared_ptr<CalMesh>>* meshes) {
    auto mixer = std::make_shared<CalMorphTargetMixer>();
    mixer->attach(model, std::move(coreModel), meshes);
    return mixer;
}

bool CalMorphTargetMixer::blend(int32_t id, float weight, float delay) {
    if (!isValidId(id)) {
        rt::DebugLog("Invalid Morph ID");
        return false;
    }
    m_vectorEndWeight[static_cast<size_t>(id)] = weight;
    m_vectorDuration[static_cast<size_t>(id)] = delay;
    return true;
}

void CalMorphTargetMixer::update(float deltaTime) {
    mPlayTime += deltaTime;
    std::shared_ptr<CalCoreAnimatedMorph> morph =
        m_coreModel ? m_coreModel->getCoreAnimatedMorph(0) : nullptr;
    if (!morph) {
        rt::DebugLog("Morph was null");
        return;
    }
    // Wrapping sets the time to 0 rather than subtracting the duration, so the overshoot is
    // dropped: with duration 2, a play time of 1.95 plus 0.1 gives 0, not 0.05.
    if (mPlayTime > morph->getDuration()) mPlayTime = 0.0f;
    SetTrackWeights(*morph, mPlayTime);
}

float CalMorphTargetMixer::MapRangeValue(float value, float fromLow, float fromHigh, float toLow,
                                         float toHigh) const {
    return Lerp(toLow, toHigh, CalcNormal(value, fromLow, fromHigh));
}

float CalMorphTargetMixer::CalcNormal(float value, float low, float high) const {
    if (rt::DebugLogEnabled())
        rt::DebugLog("Normal: " + rt::floatToText(value) + " " + rt::floatToText(high));
    // high is only logged, and the span is the timer's delta rather than high - low: value 0.5,
    // low 0.25 and delta 2 give 0.125.
    const float delta = GlobalDeltaTimer ? GlobalDeltaTimer->delta : 0.0f;
    if (delta == 0.0f) return 0.0f;
    const float normal = (value - low) / delta;
    // A delta so small that the quotient overflows falls back to 0, as a zero delta does.
    return std::isfinite(normal) ? normal : 0.0f;
}

std::shared_ptr<::CalPhysique> CalPhysique::FromModel(const std::shared_ptr<CalModel>& model) {
    auto physique = std::make_shared<CalPhysique>();
    physique->attach(model);
    return physique;
}

void CalPhysique::reportShortInternalArrays() const {
    rt::DebugLog(
        "internal error: buffer is not large enough to contain all the vertex/normal data");
}

CalPieces AnimationPieces() {
    return CalPieces{30.0f, &CalMorphTargetMixer::FromModel, &CalPhysique::FromModel};
}

}  // namespace older
