#pragma once
// CalSkeleton: the bones of one character instance, with the posing passes the mixer drives
// and queries over the current pose.
//
// It shares the core skeleton and owns one CalBone per core bone, with the same ids.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "anim/bone.h"
#include "anim/vector.h"

class CalCoreSkeleton;

// The two corners of a box, as getBoneBoundingBox returns them.
struct CalMinMax {
    CalVector Minimum;
    CalVector Maximum;
};

class CalSkeleton {
public:
    // One instance bone per core bone, in id order, each knowing this skeleton.
    static std::shared_ptr<CalSkeleton> FromCore(std::shared_ptr<CalCoreSkeleton> core);

    CalSkeleton() = default;
    CalSkeleton(const CalSkeleton&) = delete;  // the bones point back at their skeleton
    CalSkeleton& operator=(const CalSkeleton&) = delete;

    // Model-space state of every bone, from the roots down.
    void calculateState();
    // Starts a mixer pass on every bone.
    void clearState();
    // Closes the current layer on every bone.
    void lockState();
    // Only writes "Not Implemented Yet..." to the debug log.
    void Create(const std::shared_ptr<CalCoreSkeleton>& core);

    // The bone of that id; null for an id outside the skeleton.
    const std::shared_ptr<CalBone>& getBone(int32_t id) const;
    // The bone of that id without a range test or reference counting (hot paths).
    CalBone* boneAt(int32_t id) const { return m_vectorBone[static_cast<size_t>(id)].get(); }
    const std::shared_ptr<CalCoreSkeleton>& getCoreSkeleton() const { return m_coreSkeleton; }
    std::vector<std::shared_ptr<CalBone>>& getVectorBone() { return m_vectorBone; }
    const std::vector<std::shared_ptr<CalBone>>& getVectorBone() const { return m_vectorBone; }
    int32_t getBoneCount() const { return static_cast<int32_t>(m_vectorBone.size()); }

    // Per-axis minimum and maximum of the bones' model-space translations, written into min
    // and max when they are given (a null one is replaced by a fresh vector) and returned. With
    // no bones the vectors keep their values. Computes the bone boxes first if needed.
    CalMinMax getBoneBoundingBox(CalVector* min = nullptr, CalVector* max = nullptr);
    // The bone boxes of the current pose, computed at most once per pose.
    void calculateBoundingBoxes();
    bool isBoundingBoxesComputed() const { return m_isBoundingBoxesComputed; }

    // x, y, z of every bone's model-space translation (current pose, or rest pose for the
    // Static forms) at 3i, 3i + 1, 3i + 2; returns the bone count. Writes only what fits.
    int32_t getBonePoints(std::span<float> points) const;
    int32_t getBonePointsStatic(std::span<float> points) const;
    // For every bone with a parent, in bone order, six floats: the parent's model-space
    // translation then the bone's; returns the number of lines. Writes only what fits.
    int32_t getBoneLines(std::span<float> lines) const;
    int32_t getBoneLinesStatic(std::span<float> lines) const;

private:
    std::shared_ptr<CalCoreSkeleton> m_coreSkeleton;
    std::vector<std::shared_ptr<CalBone>> m_vectorBone;
    // The bones in the order the posing pass takes them: from each root down the child lists,
    // parents before children, each bone once (a hierarchy read from a file may list a bone
    // twice or loop).
    std::vector<int32_t> m_poseOrder;
    bool m_isBoundingBoxesComputed = false;
};
