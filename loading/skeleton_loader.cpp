// The skeleton reader: a "skeleton" document becomes a CalCoreSkeleton.
//
//   <SKELETON NUMBONES="n">
//     <BONE NAME="..." NUMCHILDS="k">
//       <TRANSLATION>x y z</TRANSLATION>        relative to the parent
//       <ROTATION>x y z w</ROTATION>
//       <LOCALTRANSLATION>x y z</LOCALTRANSLATION>  model space to bone space
//       <LOCALROTATION>x y z w</LOCALROTATION>
//       <PARENTID>-1</PARENTID>                 -1 for a root bone
//       <CHILDID>c</CHILDID> ...
//     </BONE> ...
//   </SKELETON>
//
// Bones take their ids from their order in the file. Root bones are turned 90 degrees about x
// (see rootCorrection); the bone-space values are taken as written.

#include <cstdint>
#include <vector>

#include "anim/core_bone.h"
#include "anim/core_skeleton.h"
#include "loading/document_reading.h"
#include "loading/load_core.h"
#include "loading/loader.h"
#include "runtime/debug_log.h"

using namespace loading_detail;

namespace {

// Deepest bone hierarchy accepted: posing walks it recursively.
constexpr int kMaxBoneDepth = 256;

struct BoneLinks {
    int32_t parentId = -1;
    std::vector<int32_t> childIds;
};

// The parent and child ids must describe a forest that posing can walk: every parent id is -1
// or a bone, every listed child is a bone whose parent is the listing bone, listed once, and no
// chain of parents is longer than kMaxBoneDepth. Logs the first fault found.
bool checkHierarchy(const std::vector<BoneLinks>& bones) {
    const auto count = static_cast<int32_t>(bones.size());
    for (int32_t id = 0; id < count; ++id) {
        const int32_t parent = bones[id].parentId;
        if (parent != -1 && (parent < 0 || parent >= count || parent == id)) {
            rt::DebugLog("Invalid Parent ID: " + rt::intToText(parent));
            return false;
        }
    }
    std::vector<uint8_t> listed(bones.size(), 0);
    for (int32_t id = 0; id < count; ++id) {
        for (const int32_t child : bones[id].childIds) {
            if (child < 0 || child >= count || bones[child].parentId != id || listed[child]) {
                rt::DebugLog("Invalid Child ID: " + rt::intToText(child));
                return false;
            }
            listed[child] = 1;
        }
    }
    // Depth of every bone along its parents (a root has 0), memoised. The walk up from a bone
    // marks the bones on its way; meeting a marked bone again means the parents form a cycle.
    constexpr int kUnknown = -1, kOnWay = -2;
    std::vector<int> depth(bones.size(), kUnknown);
    std::vector<int32_t> way;
    for (int32_t id = 0; id < count; ++id) {
        way.clear();
        int32_t at = id;
        while (at != -1 && depth[at] == kUnknown) {
            depth[at] = kOnWay;
            way.push_back(at);
            at = bones[at].parentId;
        }
        if (at != -1 && depth[at] == kOnWay) {
            rt::DebugLog("Bone hierarchy has a cycle");
            return false;
        }
        int d = at == -1 ? -1 : depth[at];
        for (auto it = way.rbegin(); it != way.rend(); ++it) depth[*it] = ++d;
        if (d >= kMaxBoneDepth) {
            rt::DebugLog("Bone hierarchy too deep");
            return false;
        }
    }
    return true;
}

}  // namespace

LoadedObject XMLCalSkeletonLoader::Load(const LoadSource& source) {
    OpenedDocument opened;
    if (!openDocument(source, opened)) return {};
    xmlNode& root = *opened.root;
    if (!rootIs(root, "skeleton")) {
        rt::DebugLog(wrongStartNode(root));
        loaded = 1;
        return {};
    }

    auto skeleton = std::make_shared<CalCoreSkeleton>();
    std::vector<BoneLinks> links;
    bool failed = false;
    forEachElement(root, "bone", [&](xmlNode& boneNode) {
        const std::string name = attributeValue(boneNode, "NAME");
        xmlNode* translationNode = findValue(boneNode, "TRANSLATION");
        if (!translationNode) {
            rt::DebugLog("No Translation bone data");
            return failed = true, false;
        }
        xmlNode* rotationNode = findValue(boneNode, "ROTATION");
        if (!rotationNode) {
            rt::DebugLog("No Rotation bone data");
            return failed = true, false;
        }
        xmlNode* localTranslationNode = findValue(boneNode, "LOCALTRANSLATION");
        if (!localTranslationNode) {
            rt::DebugLog("No Local Translation bone data");
            return failed = true, false;
        }
        xmlNode* localRotationNode = findValue(boneNode, "LOCALROTATION");
        if (!localRotationNode) {
            rt::DebugLog("No Local Rotation bone data");
            return failed = true, false;
        }
        xmlNode* parentNode = findValue(boneNode, "PARENTID");
        if (!parentNode) {
            rt::DebugLog("No Parent ID bone data");
            return failed = true, false;
        }
        const int32_t parentId = rt::textToInt(parentNode->Value);

        auto bone = CalCoreBone::Create(name);
        bone->setParentId(parentId);

        CalVector translation;
        CalQuaternion rotation;
        readVector(translationNode->Value, translation);
        readQuaternion(rotationNode->Value, rotation);
        if (parentId == -1) rootCorrection(translation, rotation);

        CalVector localTranslation;
        CalQuaternion localRotation;
        readVector(localTranslationNode->Value, localTranslation);
        readQuaternion(localRotationNode->Value, localRotation);

        bone->setTranslation(translation);
        bone->SetRotation(rotation);
        bone->setTranslationBoneSpace(localTranslation);
        bone->setRotationBoneSpace(localRotation);

        BoneLinks boneLinks;
        boneLinks.parentId = parentId;
        forEachElement(boneNode, "childid", [&](xmlNode& childNode) {
            const int32_t childId = rt::textToInt(childNode.Value);
            boneLinks.childIds.push_back(childId);
            bone->addChildId(childId);
            return true;
        });
        links.push_back(std::move(boneLinks));

        bone->setCoreSkeleton(skeleton);
        skeleton->addCoreBone(bone);
        return true;
    });
    if (failed || !checkHierarchy(links)) return {};

    skeleton->calculateState();
    loadedobject = skeleton;
    loaded = 1;
    return loadedobject;
}

std::shared_ptr<CalCoreSkeleton> LoadCoreSkeleton(const LoadSource& source) {
    XMLCalSkeletonLoader loader;
    return loader.Load(source).as<CalCoreSkeleton>();
}
