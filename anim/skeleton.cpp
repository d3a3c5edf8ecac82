/*
 * Builds an instance skeleton from a core skeleton, with one bone per core bone that points back
 * to this skeleton. A pre-order list of bone ids, walked once from the roots at creation, fixes
 * the order in which calculateState poses the bones, so each parent is reached before its
 * children. Bone bounding boxes are computed lazily behind a flag that calculateState and
 * clearState reset. The point and line queries write absolute translations of the current or the
 * rest pose into flat float arrays, three floats per point, skipping points that do not fit.
 */
#include "anim/skeleton.h"

#include "anim/core_skeleton.h"
#include "runtime/debug_log.h"

namespace {

// A static empty pointer, so that getBone can return a reference even for an id out of range.
const std::shared_ptr<CalBone> kNoBone;

}  // namespace

std::shared_ptr<CalSkeleton> CalSkeleton::FromCore(std::shared_ptr<CalCoreSkeleton> core) {
    auto skeleton = std::make_shared<CalSkeleton>();
    skeleton->m_coreSkeleton = std::move(core);
    // A null core gives a skeleton with no bones and an empty pose order.
    if (!skeleton->m_coreSkeleton) return skeleton;
    const CalCoreSkeleton& coreSkeleton = *skeleton->m_coreSkeleton;
    const auto& coreBones = coreSkeleton.getVectorCoreBone();
    skeleton->m_vectorBone.reserve(coreBones.size());
    for (const auto& coreBone : coreBones) {
        auto bone = CalBone::FromCore(coreBone);
        // The skeleton owns its bones through shared pointers; each bone gets only a raw pointer
        // back.
        bone->setSkeleton(skeleton.get());
        skeleton->m_vectorBone.push_back(std::move(bone));
    }

    // Pre-order walk with an explicit stack; children are pushed in reverse so that they come
    // off in list order, as the recursive walk of a single bone takes them.
    const size_t count = coreBones.size();
    // visited keeps a bone reached twice, through a repeated root or a repeated child id, from
    // being posed twice. Ids out of range and null core bones are skipped.
    std::vector<char> visited(count, 0);
    std::vector<int32_t> stack;
    for (int32_t root : coreSkeleton.getVectorRootCoreBoneId()) {
        stack.push_back(root);
        while (!stack.empty()) {
            const int32_t id = stack.back();
            stack.pop_back();
            if (id < 0 || static_cast<size_t>(id) >= count || visited[id] || !coreBones[id])
                continue;
            visited[id] = 1;
            skeleton->m_poseOrder.push_back(id);
            const auto& children = coreBones[id]->getListChildId();
            // Example: bone 0 with children {1, 2} pushes 2 and then 1, so 1 comes off first and
            // the order is 0, 1, its subtree, then 2.
            for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
        }
    }
    return skeleton;
}

void CalSkeleton::calculateState() {
    // Only bones reached from a root are posed here; the bounding boxes then count as stale.
    for (int32_t id : m_poseOrder) m_vectorBone[static_cast<size_t>(id)]->calculateOwnState();
    m_isBoundingBoxesComputed = false;
}

void CalSkeleton::clearState() {
    for (const auto& bone : m_vectorBone) bone->clearState();
    m_isBoundingBoxesComputed = false;
}

void CalSkeleton::lockState() {
    for (const auto& bone : m_vectorBone) bone->lockState();
}

void CalSkeleton::Create(const std::shared_ptr<CalCoreSkeleton>&) {
    rt::DebugLog("Not Implemented Yet...");
}

const std::shared_ptr<CalBone>& CalSkeleton::getBone(int32_t id) const {
    if (id < 0 || id >= getBoneCount()) return kNoBone;
    return m_vectorBone[static_cast<size_t>(id)];
}

void CalSkeleton::calculateBoundingBoxes() {
    // The cached boxes stand until calculateState or clearState resets the flag.
    if (m_isBoundingBoxesComputed) return;
    for (const auto& bone : m_vectorBone) bone->calculateBoundingBox();
    m_isBoundingBoxesComputed = true;
}

CalMinMax CalSkeleton::getBoneBoundingBox(CalVector* min, CalVector* max) {
    // A null argument is replaced by a local, so the result still comes back in the returned
    // CalMinMax.
    CalVector ownMin, ownMax;
    CalVector& lo = min ? *min : ownMin;
    CalVector& hi = max ? *max : ownMax;
    if (!m_isBoundingBoxesComputed) calculateBoundingBoxes();
    // With no bones, lo and hi are never written.
    if (!m_vectorBone.empty()) {
        lo = hi = m_vectorBone.front()->getTranslationAbsolute();
        for (size_t i = 1; i < m_vectorBone.size(); ++i) {
            const CalVector& t = m_vectorBone[i]->getTranslationAbsolute();
            // The else-if holds because lo <= hi on each axis from the first bone on. Example: x
            // values 1, 3, 0 give hi 3 and lo 0.
            if (t.x > hi.x)
                hi.x = t.x;
            else if (t.x < lo.x)
                lo.x = t.x;
            if (t.y > hi.y)
                hi.y = t.y;
            else if (t.y < lo.y)
                lo.y = t.y;
            if (t.z > hi.z)
                hi.z = t.z;
            else if (t.z < lo.z)
                lo.z = t.z;
        }
    }
    return CalMinMax{lo, hi};
}

namespace {

void writePoint(std::span<float> out, size_t index, const CalVector& v) {
    // Example: a span of 7 floats takes points 0 and 1 (ends 3 and 6) but not point 2, which would
    // end at 9.
    if (3 * index + 3 > out.size()) return;
    out[3 * index] = v.x;
    out[3 * index + 1] = v.y;
    out[3 * index + 2] = v.z;
}

// Absolute translations of the current pose or of the rest pose, by bone id.
template <typename AbsoluteOf>
int32_t writeLines(const CalCoreSkeleton* core, int32_t boneCount, std::span<float> lines,
                   AbsoluteOf absoluteOf) {
    if (!core) return 0;
    const auto& coreBones = core->getVectorCoreBone();
    int32_t written = 0;
    for (int32_t id = 0; id < boneCount; ++id) {
        if (!coreBones[id]) continue;
        const int32_t parentId = coreBones[id]->getParentId();
        // Root bones give no line, and so does a parent id that is out of range or has no core
        // bone.
        if (parentId == -1) continue;
        if (parentId < 0 || parentId >= boneCount || !coreBones[parentId]) continue;
        // Line k takes points 2k and 2k + 1, the parent's first, which is floats 6k to 6k + 5.
        writePoint(lines, 2 * static_cast<size_t>(written), absoluteOf(parentId));
        writePoint(lines, 2 * static_cast<size_t>(written) + 1, absoluteOf(id));
        ++written;
    }
    // The count includes lines whose points did not fit in the span.
    return written;
}

}  // namespace

int32_t CalSkeleton::getBonePoints(std::span<float> points) const {
    for (size_t i = 0; i < m_vectorBone.size(); ++i)
        writePoint(points, i, m_vectorBone[i]->getTranslationAbsolute());
    // The bone count is returned however many points fit.
    return getBoneCount();
}

int32_t CalSkeleton::getBonePointsStatic(std::span<float> points) const {
    for (size_t i = 0; i < m_vectorBone.size(); ++i)
        if (const auto& core = m_vectorBone[i]->getCoreBone())
            writePoint(points, i, core->getTranslationAbsolute());
    return getBoneCount();
}

int32_t CalSkeleton::getBoneLines(std::span<float> lines) const {
    return writeLines(m_coreSkeleton.get(), getBoneCount(), lines, [this](int32_t id) {
        // Current pose: each instance bone's absolute translation.
        return m_vectorBone[static_cast<size_t>(id)]->getTranslationAbsolute();
    });
}

int32_t CalSkeleton::getBoneLinesStatic(std::span<float> lines) const {
    return writeLines(m_coreSkeleton.get(), getBoneCount(), lines, [this](int32_t id) {
        // Rest pose: the core bone's absolute translation.
        return m_coreSkeleton->getVectorCoreBone()[static_cast<size_t>(id)]
            ->getTranslationAbsolute();
    });
}
