// The morph animation reader: an "animation" document of morph tracks becomes a
// CalCoreAnimatedMorph.
//
//   <ANIMATION DURATION="2" NUMTRACKS="n">
//     <TRACK MORPHNAME="smile" NUMKEYFRAMES="k">
//       <KEYFRAME TIME="t">
//         <WEIGHT>w</WEIGHT>
//       </KEYFRAME> ...
//     </TRACK> ...
//   </ANIMATION>

#include <cstdint>
#include <vector>

#include "anim/core_animated_morph.h"
#include "loading/document_reading.h"
#include "loading/key_order.h"
#include "loading/load_core.h"
#include "loading/loader.h"
#include "runtime/debug_log.h"

using namespace loading_detail;

// Load only returns a morph when the document's root is "animation", its duration is valid and
// every keyframe has a weight. A wrong root sets loaded with nothing loaded, while a bad duration
// or missing weight returns empty and leaves loaded unchanged.
LoadedObject XMLMorphCalAnimationLoader::Load(const LoadSource& source) {
    OpenedDocument opened;
    if (!openDocument(source, opened)) return {};
    xmlNode& root = *opened.root;
    if (!rootIs(root, "animation")) {
        rt::DebugLog(wrongStartNode(root));
        loaded = 1;
        return {};
    }

    const float duration = rt::textToFloat(attributeValue(root, "DURATION"));
    auto morph = std::make_shared<CalCoreAnimatedMorph>();
    if (!validDuration(duration)) {
        rt::DebugLog("Invalid Duration");
        return {};
    }
    morph->setDuration(duration);

    // Both vectors are reused for each track and cleared at its start. Index i of times always
    // holds the time of keys[i].
    std::vector<std::shared_ptr<CalCoreMorphKeyframe>> keys;
    std::vector<float> times;
    bool failed = false;
    forEachElement(root, "track", [&](xmlNode& trackNode) {
        auto track = std::make_shared<CalCoreMorphTrack>();
        track->setMorphName(attributeValue(trackNode, "MORPHNAME"));

        keys.clear();
        times.clear();
        forEachElement(trackNode, "keyframe", [&](xmlNode& keyNode) {
            const float time = rt::textToFloat(attributeValue(keyNode, "TIME"));
            if (rt::DebugLogEnabled()) rt::DebugLog("Keytime: " + rt::floatToText(time));
            xmlNode* weightNode = findValue(keyNode, "WEIGHT");
            if (!weightNode) {
                rt::DebugLog("No Weight keyframe data");
                // The comma expression records the failure for the outer walk and Load, then
                // returns false from this keyframe's callback.
                return failed = true, false;
            }
            auto key = std::make_shared<CalCoreMorphKeyframe>();
            key->setTime(time);
            key->setWeight(rt::textToFloat(weightNode->Value));
            keys.push_back(std::move(key));
            times.push_back(time);
            return true;
        });
        if (failed) return false;
        // keyInsertionOrder turns the collected times into a list of indices, and each track
        // receives its keyframes in that order.
        for (const size_t i : keyInsertionOrder(times)) track->addCoreMorphKeyframe(keys[i]);
        morph->addCoreTrack(track);
        return true;
    });
    // One keyframe without a weight discards the whole morph, including tracks already added to
    // it.
    if (failed) return {};

    loadedobject = morph;
    loaded = 1;
    return loadedobject;
}

std::shared_ptr<CalCoreAnimatedMorph> LoadCoreAnimatedMorph(const LoadSource& source) {
    // Each call gets a new loader, so no loaded state carries over between calls.
    XMLMorphCalAnimationLoader loader;
    return loader.Load(source).as<CalCoreAnimatedMorph>();
}
