/*
 * Drives a model instance's morph-target weights from a keyframed animated morph. blend picks the
 * played morph and records its wanted weight and delay. update advances the play time and, for
 * each track, derives a weight from that track's keys. ApplyWeightToMorphMesh then pushes that
 * weight by target name into every submesh. attach sizes the per-morph arrays once from the core
 * model's slot count, and every id check goes through isValidId against that size. Meshes come
 * either from the weakly held model or from a raw mesh vector, chosen by m_ofModel.
 */
#include "anim/morph_target_mixer.h"

#include <limits>

#include "anim/core_model.h"
#include "anim/delta_timer.h"
#include "anim/mesh.h"
#include "anim/model.h"
#include "runtime/debug_log.h"

std::shared_ptr<CalMorphTargetMixer> CalMorphTargetMixer::FromModel(
    const std::shared_ptr<CalModel>& model) {
    auto mixer = std::make_shared<CalMorphTargetMixer>();
    mixer->attach(model);
    return mixer;
}

void CalMorphTargetMixer::attach(const std::shared_ptr<CalModel>& model) {
    // A null model yields a null core model, so the arrays end up empty and every id is rejected
    // afterwards.
    attach(model, model ? model->getCoreModel() : nullptr, nullptr);
}

std::shared_ptr<CalMorphTargetMixer> CalMorphTargetMixer::FromParts(
    const std::shared_ptr<CalModel>& model, std::shared_ptr<CalCoreModel> coreModel,
    const std::vector<std::shared_ptr<CalMesh>>* meshes) {
    auto mixer = std::make_shared<CalMorphTargetMixer>();
    mixer->attach(model, std::move(coreModel), meshes);
    return mixer;
}

void CalMorphTargetMixer::attach(const std::shared_ptr<CalModel>& model,
                                 std::shared_ptr<CalCoreModel> coreModel,
                                 const std::vector<std::shared_ptr<CalMesh>>* meshes) {
    m_model = model;
    // m_ofModel lets ApplyWeightToMorphMesh tell a model that has since been destroyed (write
    // nothing) apart from the raw-mesh case.
    m_ofModel = model != nullptr;
    // The raw mesh vector is kept only without a model; with one, the model's own meshes are read
    // again at each write.
    m_meshes = model ? nullptr : meshes;
    const size_t count =
        coreModel ? static_cast<size_t>(coreModel->getCoreMorphAnimationCount()) : 0;
    // assign both resizes and zeroes, so calling attach again resets every per-morph entry.
    m_vectorCurrentWeight.assign(count, 0.0f);
    m_vectorEndWeight.assign(count, 0.0f);
    m_vectorDuration.assign(count, 0.0f);
    m_coreModel = std::move(coreModel);
}

bool CalMorphTargetMixer::blend(int32_t id, float weight, float delay) {
    if (!isValidId(id)) {
        rt::DebugLog("Invalid Morph ID");
        return false;
    }
    // Only the most recent id is played, and the play time is not reset, so a new id continues
    // from the old one's time. The weight is only tested against zero by update, and the delay is
    // only stored.
    mPlayedAnimatedMorphID = id;
    m_vectorEndWeight[static_cast<size_t>(id)] = weight;
    m_vectorDuration[static_cast<size_t>(id)] = delay;
    return true;
}

bool CalMorphTargetMixer::clear(int32_t id, float delay) {
    if (!isValidId(id)) {
        rt::DebugLog("Invalid Morph ID");
        return false;
    }
    // A zero end weight makes update return early when this id is the played one;
    // mPlayedAnimatedMorphID itself is left unchanged.
    m_vectorEndWeight[static_cast<size_t>(id)] = 0.0f;
    m_vectorDuration[static_cast<size_t>(id)] = delay;
    return true;
}

float CalMorphTargetMixer::getCurrentWeight(int32_t id) const {
    if (!isValidId(id)) {
        rt::DebugLog("Invalid Morph ID");
        return 0.0f;
    }
    return m_vectorCurrentWeight[static_cast<size_t>(id)];
}

float CalMorphTargetMixer::getCurrentWeightBase() const {
    float sum = 0.0f;
    // An empty array also gives 1.
    for (float w : m_vectorCurrentWeight) sum += w;
    return 1.0f - sum;
}

float CalMorphTargetMixer::getEndWeight(int32_t id) const {
    return isValidId(id) ? m_vectorEndWeight[static_cast<size_t>(id)] : 0.0f;
}

float CalMorphTargetMixer::getDuration(int32_t id) const {
    return isValidId(id) ? m_vectorDuration[static_cast<size_t>(id)] : 0.0f;
}

void CalMorphTargetMixer::update(float deltaTime) {
    const int32_t id = mPlayedAnimatedMorphID;
    // An invalid played id (including the initial 0 when there are no slots) or a zero end weight
    // stops play before the time advances.
    if (!isValidId(id) || m_vectorEndWeight[static_cast<size_t>(id)] == 0.0f) return;
    mPlayTime += deltaTime;
    std::shared_ptr<CalCoreAnimatedMorph> morph =
        m_coreModel ? m_coreModel->getCoreAnimatedMorph(id) : nullptr;
    if (!morph) {
        rt::DebugLog("Morph was null");
        return;
    }
    // Past the end the play starts over; the time that ran over is dropped.
    if (mPlayTime > morph->getDuration()) mPlayTime = 0.0f;
    // Example: with a duration of 2, a play time of 1.9 and a delta of 0.3, the sum 2.2 resets to
    // 0, so this frame samples time 0.
    SetTrackWeights(*morph, mPlayTime);
}

void CalMorphTargetMixer::SetTrackWeights(const CalCoreAnimatedMorph& morph, float time) {
    for (const auto& track : morph.getListCoreTrack()) {
        if (!track) continue;
        float weight = 0.0f;
        // A track without keys still writes 0, so its target returns to rest instead of keeping an
        // older weight.
        if (track->getCoreMorphKeyframeCount() == 0)
            rt::DebugLog("No Keyframes");
        else
            weight = CalcKeyframeWeight(track->getVectorCoreMorphKeyframes(), time);
        ApplyWeightToMorphMesh(track->getMorphName(), weight);
    }
}

float CalMorphTargetMixer::CalcKeyframeWeight(
    const std::vector<std::shared_ptr<CalCoreMorphKeyframe>>& keys, float time) const {
    const size_t n = keys.size();
    if (n == 0) return 0.0f;
    // An empty key slot counts as a key later than all others, of weight 0.
    auto timeOf = [&](size_t i) {
        return keys[i] ? keys[i]->getTime() : std::numeric_limits<float>::infinity();
    };
    auto weightOf = [&](size_t i) { return keys[i] ? keys[i]->getWeight() : 0.0f; };
    // index becomes the first key later than time, or stays at the last key when none is later.
    // Example: keys at 0, 1 and 2 with time 0.5 give index 1, so the segment from 0 to 1 is used.
    // Time 1.5 gives index 2, which equals n−1 and returns 0.
    size_t index = n - 1;
    for (size_t i = 0; i < n; ++i) {
        if (timeOf(i) > time) {
            index = i;
            break;
        }
    }
    // Before the first key, in the last segment and after the last key the weight is 0.
    if (index == n - 1 || index == 0) return 0.0f;
    // Example: key weights 0.2 and 0.6 with a frame of 0.016 s give 0.2 + 0.016 × 0.4 = 0.2064.
    return MapRangeValue(time, timeOf(index - 1), timeOf(index), weightOf(index - 1),
                         weightOf(index));
}

float CalMorphTargetMixer::MapRangeValue(float, float, float, float toLow, float toHigh) const {
    return Lerp(toLow, toHigh, GlobalFrameSeconds());
}

float CalMorphTargetMixer::CalcNormal(float value, float low, float) const {
    const float seconds = GlobalFrameSeconds();
    return seconds == 0.0f ? 0.0f : (value - low) / seconds;
}

void CalMorphTargetMixer::ApplyWeightToMorphMesh(std::string_view name, float weight) {
    // The model is held while its meshes are walked.
    std::shared_ptr<CalModel> model;
    // Defaults to the raw vector; it is replaced by the model's meshes when the mixer was made for
    // a model.
    const std::vector<std::shared_ptr<CalMesh>>* meshes = m_meshes;
    if (m_ofModel) {
        // lock yields null once the model is destroyed, and meshes then stays null so nothing is
        // written.
        model = m_model.lock();
        meshes = model ? &model->getVectorMesh() : nullptr;
    }
    if (!meshes) return;
    for (const auto& mesh : *meshes) {
        if (!mesh) continue;
        // Every non-null submesh of every mesh receives the call; matching by name happens inside
        // the submesh.
        for (const auto& submesh : mesh->getVectorSubmesh())
            if (submesh) submesh->setMorphTargetWeightbyName(name, weight);
    }
}
