#pragma once
// Small core characters for the instance tests: skeletons built bone by bone, clips whose
// tracks move a bone along x at one unit per second (so a bone's x shows the time a track was
// sampled at), and a core model holding them.

#include <memory>
#include <vector>

#include "anim/core_animation.h"
#include "anim/core_model.h"
#include "anim/core_skeleton.h"

namespace instance_fixtures {

struct BoneDesc {
    int32_t parent;
    CalVector translation;
    CalQuaternion rotation = {};
};

// Bones in id order, each listed as a child of its parent; every bone's bone-space transform
// is the inverse of its rest pose, so at rest each bone's skinning transform is the identity.
inline std::shared_ptr<CalCoreSkeleton> makeSkeleton(const std::vector<BoneDesc>& descs) {
    auto skeleton = std::make_shared<CalCoreSkeleton>();
    std::vector<std::shared_ptr<CalCoreBone>> bones;
    for (size_t i = 0; i < descs.size(); ++i) {
        auto bone = CalCoreBone::Create("bone" + std::to_string(i));
        bone->setParentId(descs[i].parent);
        bone->setTranslation(descs[i].translation);
        bone->SetRotation(descs[i].rotation);
        bone->setCoreSkeleton(skeleton);
        if (descs[i].parent >= 0) bones[descs[i].parent]->addChildId(static_cast<int32_t>(i));
        bones.push_back(bone);
        skeleton->addCoreBone(bone);
    }
    skeleton->calculateState();
    for (auto& bone : bones) {
        CalQuaternion inverse = bone->getRotationAbsolute();
        inverse.invert();
        CalVector translation = bone->getTranslationAbsolute();
        translation.multQuaternionLocal(inverse);
        translation.multScalarLocal(-1.0f);
        bone->setRotationBoneSpace(inverse);
        bone->setTranslationBoneSpace(translation);
    }
    return skeleton;
}

inline std::shared_ptr<CalCoreKeyframe> key(float time, float x, CalQuaternion rotation = {}) {
    return CalCoreKeyframe::FromData(time, CalVector{x, 0.0f, 0.0f}, rotation);
}

// A track of bone with keys (time, x).
inline std::shared_ptr<CalCoreTrack> track(int32_t bone,
                                           std::vector<std::pair<float, float>> keys) {
    auto t = std::make_shared<CalCoreTrack>();
    t->m_coreBoneId = bone;
    for (auto [time, x] : keys) t->addCoreKeyframe(key(time, x));
    return t;
}

// A clip of the given duration whose track moves bone's x from 0 to duration: x equals the
// time it is sampled at.
inline std::shared_ptr<CalCoreAnimation> rampClip(float duration, int32_t bone) {
    auto clip = std::make_shared<CalCoreAnimation>();
    clip->setDuration(duration);
    clip->addCoreTrack(track(bone, {{0.0f, 0.0f}, {duration, duration}}));
    return clip;
}

}  // namespace instance_fixtures
