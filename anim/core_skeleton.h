#pragma once
// CalCoreSkeleton: the shared skeleton of a character kind: the core bones by id (their index;
// bones never move or leave), a map from bone names to ids and the ids of the root bones.
//
// Passes over the hierarchy (posing, scaling) start at the roots and follow the child lists;
// they visit each bone at most once, so a cycle or a bone listed under two parents cannot loop
// or pose twice, and a child id that names no bone is logged and skipped.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "anim/core_bone.h"
#include "anim/string_map.h"

class CalCoreModel;

class CalCoreSkeleton {
public:
    // Logs "Bonesize: " and the new id, appends the bone, notes it as a root when its parent id
    // is -1 and maps its name. Returns the id (-1 for a null bone, which is not added).
    int addCoreBone(std::shared_ptr<CalCoreBone> bone);
    // Poses every bone from the roots down, parents before children.
    void calculateState();
    // Null after logging "Invalid Bone ID: <id>" for a bad id.
    std::shared_ptr<CalCoreBone> getCoreBonebyID(int32_t id) const;
    // Null after logging "Invalid Bone ID: <name>" for an unknown name.
    std::shared_ptr<CalCoreBone> getCoreBone(std::string_view name) const;
    // -1 for an unknown name.
    int32_t getCoreBoneId(std::string_view name) const;
    // Maps the name to the id (the later id wins); False for a bad id.
    bool mapCoreBoneName(int32_t id, std::string_view name);
    std::vector<int32_t>& getVectorRootCoreBoneId() { return m_vectorRootCoreBoneId; }
    const std::vector<int32_t>& getVectorRootCoreBoneId() const { return m_vectorRootCoreBoneId; }
    std::vector<std::shared_ptr<CalCoreBone>>& getVectorCoreBone() { return m_vectorCoreBone; }
    const std::vector<std::shared_ptr<CalCoreBone>>& getVectorCoreBone() const {
        return m_vectorCoreBone;
    }
    // Fits every bone's box, each with its own id.
    void calculateBoundingBoxes(const CalCoreModel* coreModel);
    void calculateBoundingBoxes(const std::shared_ptr<CalCoreModel>& coreModel) {
        calculateBoundingBoxes(coreModel.get());
    }
    // Scales every bone reachable from the roots once.
    void scale(float factor);

    // The index of this bone object in the skeleton, or -1.
    int32_t indexOf(const CalCoreBone* bone) const;
    // Poses the bone of id startId and everything below it (each bone once).
    void calculateStateFrom(int32_t startId);
    // Scales the bone of id startId and everything below it (each bone once).
    void scaleFrom(int32_t startId, float factor);

    std::vector<std::shared_ptr<CalCoreBone>> m_vectorCoreBone;
    StringMap m_mapCoreBoneNames;
    std::vector<int32_t> m_vectorRootCoreBoneId;

private:
    // Pre-order walk over the child lists from the given ids, each bone once.
    template <typename Visit>
    void walk(const std::vector<int32_t>& startIds, Visit&& visit);
    void poseBone(CalCoreBone& bone) const;
};
