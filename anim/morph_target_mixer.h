#pragma once
// CalMorphTargetMixer: plays one keyframed morph animation (CalCoreAnimatedMorph) on a
// character instance.
//
// It keeps a play time; every frame it works out, for each morph track of the played
// animation, a weight from the track's keys and writes it to every attached submesh that has a
// morph target of the track's name. Between two keys the weight moves from the earlier key's
// weight by the length of the last frame (GlobalDeltaTimer: delta / targetfps seconds) times
// the difference of the two weights; the first segment before the first key and the last
// segment of a track give 0. Skin deformation then mixes the morph targets with these weights.
//
// The per-morph arrays have one entry per animated-morph slot the core model held when the
// instance was made; they are never resized.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class CalCoreAnimatedMorph;
class CalCoreModel;
class CalCoreMorphKeyframe;
class CalMesh;
class CalModel;

class CalMorphTargetMixer {
public:
    virtual ~CalMorphTargetMixer() = default;

    // The morph mixer of an instance: the model's core model and attached meshes. The model is
    // referred to weakly (it owns the mixer); once it is gone the weights go nowhere.
    static std::shared_ptr<CalMorphTargetMixer> FromModel(const std::shared_ptr<CalModel>& model);
    // The same from the parts themselves. With a model its attached meshes are used; without
    // one, meshes (not owned), which must then outlive the mixer.
    static std::shared_ptr<CalMorphTargetMixer> FromParts(
        const std::shared_ptr<CalModel>& model, std::shared_ptr<CalCoreModel> coreModel,
        const std::vector<std::shared_ptr<CalMesh>>* meshes);

    // Plays animated morph id from now on (the play time runs on), asking for weight. False
    // with "Invalid Morph ID" for an id outside the slots.
    virtual bool blend(int32_t id, float weight, float delay);
    // Stops id: update then changes no weights, and the weights written stay. False with
    // "Invalid Morph ID" for a bad id.
    bool clear(int32_t id, float delay);
    // Always 0 for a valid id; 0 with "Invalid Morph ID" for a bad one.
    float getCurrentWeight(int32_t id) const;
    // 1 minus the sum of the current weights.
    float getCurrentWeightBase() const;
    int32_t getMorphTargetCount() const { return static_cast<int32_t>(m_vectorEndWeight.size()); }

    // Advances the play time of the played morph by deltaTime seconds (back to 0 once past
    // its duration) and writes its track weights to the submeshes; nothing while it is not
    // playing.
    virtual void update(float deltaTime);

    // The weight of every track of morph at time, written to the submeshes.
    void SetTrackWeights(const CalCoreAnimatedMorph& morph, float time);
    // The weight of a track with these keys (sorted by time) at time.
    float CalcKeyframeWeight(const std::vector<std::shared_ptr<CalCoreMorphKeyframe>>& keys,
                             float time) const;
    // Sets the weight of the morph targets named name in every attached submesh.
    void ApplyWeightToMorphMesh(std::string_view name, float weight);

    static float Lerp(float a, float b, float t) { return a + t * (b - a); }
    // Lerp(toLow, toHigh, length of the last frame in seconds); value and the from range take
    // no part. The frame length counts as 0 when it is not a finite number.
    virtual float MapRangeValue(float value, float fromLow, float fromHigh, float toLow,
                                float toHigh) const;
    // (value - low) / length of the last frame in seconds; 0 for a frame of no length.
    virtual float CalcNormal(float value, float low, float high) const;

    float getPlayTime() const { return mPlayTime; }
    int32_t getPlayedAnimatedMorphID() const { return mPlayedAnimatedMorphID; }
    float getEndWeight(int32_t id) const;
    float getDuration(int32_t id) const;

protected:
    // Ties the mixer to an instance's parts, with the per-morph arrays sized by the core model's
    // animated-morph slots, all 0.
    void attach(const std::shared_ptr<CalModel>& model, std::shared_ptr<CalCoreModel> coreModel,
                const std::vector<std::shared_ptr<CalMesh>>* meshes);
    // The same with the model's core model and attached meshes (none for a null model).
    void attach(const std::shared_ptr<CalModel>& model);
    bool isValidId(int32_t id) const {
        return id >= 0 && static_cast<size_t>(id) < m_vectorEndWeight.size();
    }

    std::weak_ptr<CalModel> m_model;  // the instance, whose attached meshes take the weights
    bool m_ofModel = false;           // made for a model (which may be gone since)
    std::shared_ptr<CalCoreModel> m_coreModel;
    const std::vector<std::shared_ptr<CalMesh>>* m_meshes = nullptr;  // without a model
    std::vector<float> m_vectorCurrentWeight;                         // all 0; nothing changes them
    std::vector<float> m_vectorEndWeight;  // asked for by blend or clear; playing while not 0
    std::vector<float> m_vectorDuration;   // the delays given to blend or clear (kept only)
    float mPlayTime = 0.0f;                // seconds played of the current morph
    float mDuration = 0.0f;                // unused
    int32_t mPlayedAnimatedMorphID = 0;
};
