// The skeletal animation reader: an "animation" document becomes a CalCoreAnimation.
//
//   <ANIMATION DURATION="1.5" NUMTRACKS="n">
//     <TRACK BONEID="b" NUMKEYFRAMES="k">
//       <KEYFRAME TIME="t">
//         <TRANSLATION>x y z</TRANSLATION>   optional, (0, 0, 0) when missing
//         <ROTATION>x y z w</ROTATION>
//       </KEYFRAME> ...
//     </TRACK> ...
//   </ANIMATION>
//
// Keyframes of the skeleton's root bones get the same quarter turn as the root bones.

#include <cstdint>
#include <vector>

#include "anim/core_animation.h"
#include "anim/core_bone.h"
#include "anim/core_keyframe.h"
#include "anim/core_skeleton.h"
#include "anim/core_track.h"
#include "loading/document_reading.h"
#include "loading/key_order.h"
#include "loading/load_core.h"
#include "loading/loader.h"
#include "runtime/debug_log.h"

using namespace loading_detail;

LoadedObject XMLCalAnimationLoader::Load(const LoadSource& source) {
    OpenedDocument opened;
    if (!openDocument(source, opened)) return {};
    xmlNode& root = *opened.root;
    if (!rootIs(root, "animation")) {
        rt::DebugLog(wrongStartNode(root));
        loaded = 1;
        return {};
    }

    const float duration = rt::textToFloat(attributeValue(root, "DURATION"));
    auto animation = std::make_shared<CalCoreAnimation>();
    if (!validDuration(duration)) {
        rt::DebugLog("Invalid Duration");
        return {};
    }
    animation->setDuration(duration);

    const int32_t boneCount =
        skel ? static_cast<int32_t>(skel->getVectorCoreBone().size()) : INT32_MAX;
    std::vector<std::shared_ptr<CalCoreKeyframe>> keys;
    std::vector<float> times;
    bool failed = false;
    forEachElement(root, "track", [&](xmlNode& trackNode) {
        const int32_t boneId = rt::textToInt(attributeValue(trackNode, "BONEID"));
        if (boneId < 0 || boneId >= boneCount) {
            rt::DebugLog("Invalid Track Bone ID: " + rt::intToText(boneId));
            // Without a skeleton to check against, a track that names no bone is left out and
            // the rest of the animation kept; with one, the file does not fit the skeleton.
            if (!skel) return true;
            return failed = true, false;
        }
        auto track = std::make_shared<CalCoreTrack>();
        track->setCoreBoneId(boneId);
        const bool rootBone = skel && skel->getCoreBonebyID(boneId)->getParentId() == -1;

        keys.clear();
        times.clear();
        forEachElement(trackNode, "keyframe", [&](xmlNode& keyNode) {
            const float time = rt::textToFloat(attributeValue(keyNode, "TIME"));
            CalVector translation;
            if (xmlNode* node = findValue(keyNode, "TRANSLATION")) {
                readVector(node->Value, translation);
            } else if (!missingTranslation(translation)) {
                return failed = true, false;
            }
            xmlNode* rotationNode = findValue(keyNode, "ROTATION");
            if (!rotationNode) {
                rt::DebugLog("No Rotation keyframe data");
                return failed = true, false;
            }
            CalQuaternion rotation;
            readQuaternion(rotationNode->Value, rotation);
            if (rootBone) rootCorrection(translation, rotation);

            auto key = std::make_shared<CalCoreKeyframe>();
            key->setTime(time);
            key->setTranslation(translation);
            key->SetRotation(rotation);
            keys.push_back(std::move(key));
            times.push_back(time);
            return true;
        });
        if (failed) return false;
        for (const size_t i : keyInsertionOrder(times)) track->addCoreKeyframe(keys[i]);
        animation->addCoreTrack(track);
        return true;
    });
    if (failed) return {};

    loadedobject = animation;
    loaded = 1;
    return loadedobject;
}

bool XMLCalAnimationLoader::missingTranslation(CalVector& translation) const {
    translation = CalVector{};
    return true;
}

std::shared_ptr<CalCoreAnimation> LoadCoreAnimation(const LoadSource& source,
                                                    std::shared_ptr<CalCoreSkeleton> skeleton) {
    XMLCalAnimationLoader loader;
    loader.skel = std::move(skeleton);
    return loader.Load(source).as<CalCoreAnimation>();
}
