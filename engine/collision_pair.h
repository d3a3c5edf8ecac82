#pragma once
// Collision rules and the contacts a collision pass records.
//
// TCollisionPair is one rule "entities of src_type collide with entities of des_type, the
// target shaped by col_method (1 sphere, 2 polygons, 3 box), answered by response (1 stop,
// 2 slide, 3 slide without sliding down slopes)". The rules live in `collision_pairs`, in the
// order the collision pass tries them; the entities of collision type t live in `type_lists`[t],
// a list created when an entity first takes type t.

#include <array>
#include <cstdint>
#include <memory>

#include "engine/list.h"

class TEntity;
class TSurface;

class TCollisionPair {
public:
    static constexpr int kTypeCount = 100;  // collision types 0 to 99

    int32_t src_type = 0;
    int32_t des_type = 0;
    int32_t col_method = 0;
    int32_t response = 0;

    static TList<TCollisionPair> collision_pairs;
    // Element t: the entities of collision type t, or null before the first one took it.
    static std::array<std::shared_ptr<TList<TEntity>>, kTypeCount> type_lists;

    // True for a collision type 0 to 99 (one that has a list).
    static bool ValidType(int32_t t) { return t >= 0 && t < kTypeCount; }
    // The list of collision type t (a valid type), created on first use.
    static TList<TEntity>& TypeList(int32_t t) {
        auto& slot = type_lists[static_cast<size_t>(t)];
        if (!slot) slot = std::make_shared<TList<TEntity>>();
        return *slot;
    }
};

// One contact of one collision pass.
class TCollisionImpact {
public:
    float x = 0, y = 0, z = 0;       // contact point
    float nx = 0, ny = 0, nz = 0;    // contact normal
    float time = 0;                  // fraction of the pass's movement at the contact
    std::shared_ptr<TEntity> ent;    // entity hit
    std::shared_ptr<TSurface> surf;  // surface hit, null unless a mesh was hit
    int32_t tri = 0;                 // triangle index within the surface
};
