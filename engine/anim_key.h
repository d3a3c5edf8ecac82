#pragma once
// TAnimationKeys: the keyframes of one bone, indexed by frame number 0 to `frames`.
//
// Every array holds one element per frame once the model loader has sized it (frames + 1); a
// frame's `flags` say which of its values are keys: 1 position, 2 scale, 4 rotation (summed).
// Values are stored in the engine's right-handed convention: position z and quaternion w and z
// already negated. Scale keys are kept but take no part in posing.

#include <cstdint>
#include <memory>
#include <vector>

class TAnimationKeys {
public:
    static constexpr int32_t kPosition = 1;
    static constexpr int32_t kScale = 2;
    static constexpr int32_t kRotation = 4;

    int32_t frames = 0;                             // last frame number
    std::vector<int32_t> flags{0};                  // key kinds present at each frame
    std::vector<float> px{0}, py{0}, pz{0};         // key position
    std::vector<float> sx{0}, sy{0}, sz{0};         // key scale
    std::vector<float> qw{0}, qx{0}, qy{0}, qz{0};  // key rotation quaternion

    TAnimationKeys() = default;
    // Keys for frames 0 to last_frame: every array sized last_frame + 1, all 0 (as Resize makes
    // them, without first making the one-element arrays), with room to grow up to frame `room`
    // without moving.
    TAnimationKeys(int32_t last_frame, int32_t room);
    virtual ~TAnimationKeys() = default;

    static std::shared_ptr<TAnimationKeys> New() { return std::make_shared<TAnimationKeys>(); }
    static std::shared_ptr<TAnimationKeys> New(int32_t last_frame, int32_t room) {
        return std::make_shared<TAnimationKeys>(last_frame, room);
    }

    // A new record with the same frame count and copies of all eleven arrays.
    virtual std::shared_ptr<TAnimationKeys> Copy();

    // Sets `frames` and sizes every array to frames + 1 elements (new elements 0).
    void Resize(int32_t last_frame);

    // Number of leading frames for which every array has an element: frame numbers at or above
    // it have no key of any kind.
    int32_t UsableFrames() const;
};
