/*
 * Builds the skeleton by appending bones, recording roots and mapping names. Posing and scaling
 * share one iterative pre-order walk that starts from the given ids and marks each bone visited.
 * poseBone combines a bone's relative transform with its parent's absolute one, so a parent must
 * be posed before its children, which the walk order provides.
 */
#include "anim/core_skeleton.h"

#include "runtime/debug_log.h"
#include "runtime/text.h"

int CalCoreSkeleton::addCoreBone(std::shared_ptr<CalCoreBone> bone) {
    if (!bone) return -1;
    // The new bone's id is its index, taken before the push.
    const int32_t id = static_cast<int32_t>(m_vectorCoreBone.size());
    if (rt::DebugLogEnabled()) rt::DebugLog("Bonesize: " + rt::intToText(id));
    // The name and root flag are read before the shared_ptr is moved into the vector.
    const std::string name = bone->m_name;
    const bool root = bone->m_parentId == -1;
    m_vectorCoreBone.push_back(std::move(bone));
    if (root) m_vectorRootCoreBoneId.push_back(id);
    // The name is mapped only after the push, because mapCoreBoneName rejects ids not yet in the
    // vector.
    mapCoreBoneName(id, name);
    return id;
}

std::shared_ptr<CalCoreBone> CalCoreSkeleton::getCoreBonebyID(int32_t id) const {
    if (id < 0 || static_cast<size_t>(id) >= m_vectorCoreBone.size()) {
        if (rt::DebugLogEnabled()) rt::DebugLog("Invalid Bone ID: " + rt::intToText(id));
        return nullptr;
    }
    return m_vectorCoreBone[id];
}

std::shared_ptr<CalCoreBone> CalCoreSkeleton::getCoreBone(std::string_view name) const {
    const int32_t id = getCoreBoneId(name);
    if (id < 0 || static_cast<size_t>(id) >= m_vectorCoreBone.size()) {
        if (rt::DebugLogEnabled()) rt::DebugLog("Invalid Bone ID: " + std::string(name));
        return nullptr;
    }
    return m_vectorCoreBone[id];
}

int32_t CalCoreSkeleton::getCoreBoneId(std::string_view name) const {
    // Ids are stored in the name map as decimal text.
    if (!m_mapCoreBoneNames.Contains(name)) return -1;
    return rt::textToInt(m_mapCoreBoneNames.Get(name));
}

bool CalCoreSkeleton::mapCoreBoneName(int32_t id, std::string_view name) {
    if (id < 0 || static_cast<size_t>(id) >= m_vectorCoreBone.size()) return false;
    m_mapCoreBoneNames.Add(name, rt::intToText(id));
    return true;
}

// A linear search by object identity, not by name.
int32_t CalCoreSkeleton::indexOf(const CalCoreBone* bone) const {
    for (size_t i = 0; i < m_vectorCoreBone.size(); ++i)
        if (m_vectorCoreBone[i].get() == bone) return static_cast<int32_t>(i);
    return -1;
}

template <typename Visit>
void CalCoreSkeleton::walk(const std::vector<int32_t>& startIds, Visit&& visit) {
    // An explicit stack keeps deep hierarchies off the call stack; children are pushed in
    // reverse so they come off in list order, as a recursive walk would take them.
    std::vector<char> visited(m_vectorCoreBone.size(), 0);
    std::vector<int32_t> stack;
    for (int32_t start : startIds) {
        stack.push_back(start);
        while (!stack.empty()) {
            const int32_t id = stack.back();
            stack.pop_back();
            const std::shared_ptr<CalCoreBone> bone = getCoreBonebyID(id);
            // Short-circuiting means visited is indexed only for a valid id; getCoreBonebyID has
            // already logged a bad id.
            if (!bone || visited[id]) continue;
            // Marking the bone before pushing its children means a cycle back to it is skipped.
            visited[id] = 1;
            visit(*bone);
            const auto& children = bone->m_listChildId;
            for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
        }
    }
}

void CalCoreSkeleton::poseBone(CalCoreBone& bone) const {
    std::shared_ptr<CalCoreBone> parent;
    // A parent id that is neither -1 nor valid is logged, and the bone is posed as a root.
    if (bone.m_parentId != -1) parent = getCoreBonebyID(bone.m_parentId);
    if (!parent) {
        bone.m_translationAbsolute = bone.m_translation;
        bone.m_rotationAbsolute = bone.m_rotation;
        return;
    }
    // The local translation is rotated by the parent's absolute rotation and then offset by its
    // absolute translation. The rotation is composed with the parent's absolute rotation.
    bone.m_translationAbsolute = bone.m_translation;
    bone.m_translationAbsolute.multQuaternionLocal(parent->m_rotationAbsolute);
    bone.m_translationAbsolute.addLocal(parent->m_translationAbsolute);
    bone.m_rotationAbsolute = bone.m_rotation;
    bone.m_rotationAbsolute.multQuaternionLocal(parent->m_rotationAbsolute);
}

void CalCoreSkeleton::calculateState() {
    walk(m_vectorRootCoreBoneId, [this](CalCoreBone& bone) { poseBone(bone); });
}

void CalCoreSkeleton::calculateStateFrom(int32_t startId) {
    // Parents above startId are not posed here, so their current absolute values are used as they
    // stand.
    walk({startId}, [this](CalCoreBone& bone) { poseBone(bone); });
}

namespace {

void scaleBone(CalCoreBone& bone, float factor) {
    // Only the three translations are scaled; rotations stay unchanged.
    bone.m_translation.multScalarLocal(factor);
    bone.m_translationAbsolute.multScalarLocal(factor);
    bone.m_translationBoneSpace.multScalarLocal(factor);
}

}  // namespace

void CalCoreSkeleton::scale(float factor) {
    walk(m_vectorRootCoreBoneId, [factor](CalCoreBone& bone) { scaleBone(bone, factor); });
}

void CalCoreSkeleton::scaleFrom(int32_t startId, float factor) {
    walk({startId}, [factor](CalCoreBone& bone) { scaleBone(bone, factor); });
}

void CalCoreSkeleton::calculateBoundingBoxes(const CalCoreModel* coreModel) {
    // This runs over every bone slot directly rather than through the walk, so bones unreachable
    // from the roots are included; null slots are skipped.
    for (size_t i = 0; i < m_vectorCoreBone.size(); ++i)
        if (m_vectorCoreBone[i])
            m_vectorCoreBone[i]->calculateBoundingBox(coreModel, static_cast<int32_t>(i));
}
