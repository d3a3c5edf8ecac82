// The collision pass: entities of a collision type swept against the entities their type's
// rules pair them with, through the collision kernel.

#include "engine/collision_front.h"

#include <vector>

#include "collision/query.h"
#include "engine/col_tree.h"
#include "engine/collision_pair.h"
#include "engine/entity.h"
#include "engine/global.h"
#include "engine/matrix.h"
#include "engine/mesh.h"

void ColPlaceMatrix(const TMatrix& m, ColTransform* t) {
    const auto& g = m.grid;
    ColVec3 i, j, k, p;
    ColVec3Set(&i, g[0][0], g[0][1], -g[0][2]);
    ColVec3Set(&j, g[1][0], g[1][1], -g[1][2]);
    ColVec3Set(&k, -g[2][0], -g[2][1], g[2][2]);
    ColVec3Set(&p, g[3][0], g[3][1], -g[3][2]);
    ColMat3 rows;
    ColMat3Set(&rows, &i, &j, &k);
    ColTransformSet(t, &rows, &p);
}

int32_t EntityMoved(TEntity* ent) {
    if (!ent) return 0;
    return (ent->EntityX(1) == ent->old_x && ent->EntityY(1) == ent->old_y &&
            ent->EntityZ(1) == ent->old_z)
               ? 0
               : 1;
}

namespace {

// Kernel records made on the first pass and reused by every later one, so a steady pass
// allocates nothing.
struct PassRecords {
    ColVec3* position = nullptr;
    ColVec3* previous = nullptr;
    ColVec3* radii = nullptr;
    ColTransform* transform = nullptr;
    ColHit* hit = nullptr;
    ColHit fresh_hit{};  // a hit record as ColHitNew makes it
    ColQuery query{};    // started afresh for every entity
    // Impacts of earlier passes that nothing else holds any more, emptied, for the next
    // contacts to take before a new one is made.
    std::vector<std::shared_ptr<TCollisionImpact>> spare_impacts;

    PassRecords() {
        position = ColVec3New(0, 0, 0);
        previous = ColVec3New(0, 0, 0);
        radii = ColVec3New(0, 0, 0);
        ColMat3 identity = ColMat3Identity();
        transform = ColTransformNew(&identity, position);
        hit = ColHitNew();
        fresh_hit = *hit;
    }
    ~PassRecords() {
        ColHitFree(hit);
        ColVec3Free(position);
        ColVec3Free(previous);
        ColVec3Free(radii);
        ColTransformFree(transform);
    }
};

PassRecords& passRecords() {
    static PassRecords records;
    return records;
}

// Empties e's impacts of the last pass; those only e held are kept as spares.
void releaseImpacts(TEntity& e, PassRecords& rec) {
    for (auto& impact : e.collision) {
        if (!impact || impact.use_count() != 1) continue;
        *impact = TCollisionImpact{};  // lets go of the entity and surface it hit
        rec.spare_impacts.push_back(std::move(impact));
    }
    e.collision.clear();
}

std::shared_ptr<TCollisionImpact> newImpact(PassRecords& rec) {
    if (rec.spare_impacts.empty()) return std::make_shared<TCollisionImpact>();
    auto impact = std::move(rec.spare_impacts.back());
    rec.spare_impacts.pop_back();
    return impact;
}

// One entity's sweep over this update.
void collideEntity(TEntity& e, int32_t type, PassRecords& rec) {
    ColVec3Set(rec.position, e.EntityX(1), e.EntityY(1), e.EntityZ(1));
    ColVec3Set(rec.previous, e.old_x, e.old_y, e.old_z);
    ColVec3Set(rec.radii, e.radius_x, e.radius_y, e.radius_x);
    ColQuery* query = &rec.query;
    ColQueryStart(query, rec.position, rec.previous, rec.radii);
    // An entity that stands still tests nothing, even when another one moved into it.
    const bool moved = EntityMoved(&e) != 0;

    for (;;) {
        // Every detection pass starts from a hit record in the state of a new one.
        ColHit* hit = rec.hit;
        *hit = rec.fresh_hit;
        std::shared_ptr<TEntity> hit_ent;
        TMesh* hit_mesh = nullptr;
        int32_t response = 0;
        if (moved) {
            for (const auto& rule : TCollisionPair::collision_pairs) {
                if (rule->src_type != type || !TCollisionPair::ValidType(rule->des_type)) continue;
                const auto& targets = TCollisionPair::type_lists[rule->des_type];
                if (!targets) continue;
                for (const auto& target : *targets) {
                    if (target.get() == &e || target->Hidden() != 0) continue;
                    ColPlaceMatrix(target->mat, rec.transform);
                    if (rule->col_method != kColMethodMesh)
                        ColQuerySetShape(query, target->radius_x, target->box_x, target->box_y,
                                         target->box_z, target->box_x + target->box_w,
                                         target->box_y + target->box_h,
                                         target->box_z + target->box_d);
                    auto* mesh = dynamic_cast<TMesh*>(target.get());
                    ColMesh* col_mesh = nullptr;
                    if (mesh && mesh->col_tree) {
                        mesh->col_tree->TreeCheck(*mesh);
                        col_mesh = mesh->col_tree->c_col_tree;
                    }
                    if (ColQueryDetect(query, hit, rec.transform, col_mesh, rule->col_method)) {
                        hit_ent = target;
                        hit_mesh = mesh;
                        response = rule->response;
                    }
                }
            }
        }
        if (!hit_ent) break;
        const bool again = ColQueryRespond(query, hit, response);
        auto impact = newImpact(rec);
        impact->x = ColImpactX();
        impact->y = ColImpactY();
        impact->z = ColImpactZ();
        impact->nx = ColImpactNX();
        impact->ny = ColImpactNY();
        impact->nz = ColImpactNZ();
        impact->time = ColImpactTime();
        impact->ent = hit_ent;
        impact->surf = hit_mesh ? hit_mesh->GetSurface(ColImpactSurface()) : nullptr;
        impact->tri = ColImpactTriangle();
        e.collision.push_back(std::move(impact));
        e.no_collisions += 1;
        if (!again) break;
    }

    if (ColQueryFinish(query)) e.PositionEntity(ColFinalX(), ColFinalY(), ColFinalZ(), 1);
}

// UpdateWorld runs the pass through this hook.
const bool kInstalled = [] {
    TGlobal::update_collisions = &UpdateCollisions;
    return true;
}();

}  // namespace

void UpdateCollisions() {
    (void)kInstalled;
    PassRecords& rec = passRecords();
    for (int32_t t = 0; t < TCollisionPair::kTypeCount; ++t) {
        const auto& list = TCollisionPair::type_lists[t];
        if (!list) continue;
        for (const auto& ent : *list) {
            TEntity& e = *ent;
            e.no_collisions = 0;
            releaseImpacts(e, rec);
            if (e.Hidden() != 0) continue;
            collideEntity(e, t, rec);
            e.old_x = e.EntityX(1);
            e.old_y = e.EntityY(1);
            e.old_z = e.EntityZ(1);
        }
    }
}
