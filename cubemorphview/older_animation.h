#pragma once
// The older versions of three pieces of the animation library:
// - the start-up creates the frame timer with a target of 30 frames per second;
// - the morph target mixer always plays animated morph 0, whatever blend and clear ask for, and
//   moves a weight between two keys by (time since the earlier key) / delta, delta being the
//   timer's last frame in target frames, times the difference of the two weights (not clamped);
// - the physique says so when the arrays of a submesh's own vertex store are too short.
// AnimationPieces gives them to CalBuildWith (anim/pieces.h).

#include <cstdint>
#include <memory>
#include <vector>

#include "anim/morph_target_mixer.h"
#include "anim/physique.h"
#include "anim/pieces.h"

namespace older {

class CalMorphTargetMixer : public ::CalMorphTargetMixer {
public:
    static std::shared_ptr<::CalMorphTargetMixer> FromModel(const std::shared_ptr<CalModel>& model);
    // The same from the parts themselves; meshes (not owned) must outlive the mixer.
    static std::shared_ptr<CalMorphTargetMixer> FromParts(
        const std::shared_ptr<CalModel>& model, std::shared_ptr<CalCoreModel> coreModel,
        const std::vector<std::shared_ptr<CalMesh>>* meshes);

    // Records weight and delay for id; chooses nothing to play. False with "Invalid Morph ID"
    // for an id outside the slots.
    bool blend(int32_t id, float weight, float delay) override;
    // Advances the play time by deltaTime seconds (back to 0 once past the duration) and writes
    // the track weights of animated morph 0; "Morph was null" when the core model has none.
    void update(float deltaTime) override;
    // Lerp(toLow, toHigh, CalcNormal(value, fromLow, fromHigh)).
    float MapRangeValue(float value, float fromLow, float fromHigh, float toLow,
                        float toHigh) const override;
    // (value - low) / the timer's delta, logging "Normal: " value " " high. A frame of no length
    // (delta 0, two timer updates within one millisecond), or no timer, gives 0: the earlier
    // key's weight.
    float CalcNormal(float value, float low, float high) const override;
};

class CalPhysique : public ::CalPhysique {
public:
    static std::shared_ptr<::CalPhysique> FromModel(const std::shared_ptr<CalModel>& model);

protected:
    // "internal error: buffer is not large enough to contain all the vertex/normal data".
    void reportShortInternalArrays() const override;
};

// Timer target 30 and the two classes above.
CalPieces AnimationPieces();

}  // namespace older
