// TPick: rays and swept spheres against the pickable entities, through the collision kernel.

#include "engine/pick.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include "collision/query.h"
#include "engine/camera.h"
#include "engine/col_tree.h"
#include "engine/collision_front.h"
#include "engine/entity.h"
#include "engine/global.h"
#include "engine/mesh.h"

namespace {

// Kernel records made on the first pick and reused by every later one.
struct PickRecords {
    // Each record is created once by the constructor below, and Pick overwrites the line,
    // transform and shape on every call instead of allocating new ones.
    ColQuery* query = nullptr;
    ColLine* line = nullptr;
    ColTransform* transform = nullptr;
    ColHit* hit = nullptr;
    ColHit fresh_hit{};  // a hit record as ColHitNew makes it

    PickRecords() {
        ColVec3 zero{0, 0, 0};
        query = ColQueryNew(&zero, &zero, &zero);
        line = ColLineNew(0, 0, 0, 0, 0, 0);
        ColMat3 identity = ColMat3Identity();
        transform = ColTransformNew(&identity, &zero);
        hit = ColHitNew();
        // The copy is taken before any query has touched hit, so Pick can reset the record by
        // assignment without freeing and reallocating it.
        fresh_hit = *hit;
    }
    ~PickRecords() {
        ColHitFree(hit);
        ColQueryFree(query);
        ColLineFree(line);
        ColTransformFree(transform);
    }
};

PickRecords& pickRecords() {
    // This local static is built on the first call, so no kernel record exists before the first
    // pick. It is destroyed at program exit.
    static PickRecords records;
    return records;
}

}  // namespace

std::shared_ptr<TEntity> TPick::Pick(float ax, float ay, float az, float bx, float by, float bz,
                                     float radius) {
    PickRecords& rec = pickRecords();
    // These are reset before the search. A miss therefore leaves picked_entity null and
    // picked_time 1, while the other results keep the values of the previous hit.
    picked_entity = nullptr;
    picked_time = 1.0f;
    // The line is stored as an origin and an offset. For a=(1,0,0) and b=(1,0,10) the offset is
    // (0,0,10).
    ColLineSet(rec.line, ax, ay, az, bx - ax, by - ay, bz - az);
    // The pick's hit record, reused: reset to the state of a new record.
    ColHit* hit = rec.hit;
    *hit = rec.fresh_hit;

    // The mesh of the accepted entity is kept so that the surface index can be turned into a
    // surface after the loop.
    TMesh* picked_mesh = nullptr;
    // The kernel's hit record only takes a contact nearer than the one it holds, so the last
    // entity accepted is the nearest whatever the list order.
    for (const auto& ent : pickables) {
        // Entities with pick_mode 0 are not pickable, and hidden ones are skipped.
        if (ent->pick_mode == 0 || ent->Hidden() != 0) continue;
        auto* mesh = dynamic_cast<TMesh*>(ent.get());
        // The mesh mode needs a TMesh. Any other entity type set to that mode is passed over.
        if (ent->pick_mode == kColMethodMesh && !mesh) continue;
        ColPlaceMatrix(ent->mat, rec.transform);
        // The box is given as a corner plus a size. For example, box_x -1 with box_w 2 spans x
        // from -1 to 1.
        if (ent->pick_mode != kColMethodMesh)
            ColQuerySetShape(rec.query, ent->radius_x, ent->box_x, ent->box_y, ent->box_z,
                             ent->box_x + ent->box_w, ent->box_y + ent->box_h,
                             ent->box_z + ent->box_d);
        ColMesh* col_mesh = nullptr;
        // TreeCheck runs before c_col_tree is read. A mesh without a col_tree, or an entity that
        // is not a mesh, passes a null mesh.
        if (mesh && mesh->col_tree) {
            mesh->col_tree->TreeCheck(*mesh);
            col_mesh = mesh->col_tree->c_col_tree;
        }
        if (ColQueryPick(rec.query, rec.line, radius, hit, rec.transform, col_mesh,
                         ent->pick_mode)) {
            picked_entity = ent;
            picked_mesh = mesh;
        }
    }

    if (picked_entity) {
        // These values are read once, after the loop, from the kernel's impact. They belong to the
        // last accepted contact, which is the contact with picked_entity.
        picked_x = ColImpactX();
        picked_y = ColImpactY();
        picked_z = ColImpactZ();
        picked_nx = ColImpactNX();
        picked_ny = ColImpactNY();
        picked_nz = ColImpactNZ();
        picked_time = ColImpactTime();
        // Only a mesh can turn the impact's surface index into a surface. For other entities the
        // surface is null.
        picked_surface = picked_mesh ? picked_mesh->GetSurface(ColImpactSurface()) : nullptr;
        picked_triangle = ColImpactTriangle();
    }
    return picked_entity;
}

std::shared_ptr<TEntity> TPick::LinePick(float x, float y, float z, float dx, float dy, float dz,
                                         float radius) {
    // The offset is turned into an end point. For example, (1,2,3) plus (0,0,5) gives b=(1,2,8).
    return Pick(x, y, z, x + dx, y + dy, z + dz, radius);
}

std::shared_ptr<TEntity> TPick::EntityPick(TEntity* ent, float range) {
    if (!ent) return nullptr;
    // TFormPoint writes to the shared tformed_* fields, so the start point must be copied before
    // the second call overwrites them.
    TEntity::TFormPoint(0, 0, 0, ent, nullptr);
    const float ax = TEntity::tformed_x, ay = TEntity::tformed_y, az = TEntity::tformed_z;
    // The point range units along ent's own z axis is taken into world space. This pick is always
    // a ray, with radius 0.
    TEntity::TFormPoint(0, 0, range, ent, nullptr);
    return Pick(ax, ay, az, TEntity::tformed_x, TEntity::tformed_y, TEntity::tformed_z, 0);
}

std::shared_ptr<TEntity> TPick::CameraPick(TCamera* cam, float x, float y) {
    if (!cam) return nullptr;
    // GL window rows count up from the bottom. With a height of 600, a pixel at y=10 becomes row
    // 590.
    const double wy = static_cast<double>(TGlobal::graphics_height) - y;
    GLdouble nx = 0, ny = 0, nz = 0, fx = 0, fy = 0, fz = 0;
    // Depth 0 unprojects to the near plane and depth 1 to the far plane, using the matrices and
    // viewport the camera kept from its last render.
    gluUnProject(x, wy, 0.0, cam->mod_mat, cam->proj_mat, cam->viewport, &nx, &ny, &nz);
    gluUnProject(x, wy, 1.0, cam->mod_mat, cam->proj_mat, cam->viewport, &fx, &fy, &fz);
    return Pick(static_cast<float>(nx), static_cast<float>(ny), static_cast<float>(-nz),
                static_cast<float>(fx), static_cast<float>(fy), static_cast<float>(-fz), 0);
}

int32_t TPick::EntityVisible(TEntity* src_ent, TEntity* dest_ent) {
    if (!src_ent || !dest_ent) return 0;
    // Every result is saved here because Pick overwrites them.
    const float sx = picked_x, sy = picked_y, sz = picked_z;
    const float snx = picked_nx, sny = picked_ny, snz = picked_nz;
    const float stime = picked_time;
    const auto sent = picked_entity;
    const auto ssurf = picked_surface;
    const int32_t stri = picked_triangle;

    const auto hit = Pick(src_ent->EntityX(1), src_ent->EntityY(1), src_ent->EntityZ(1),
                          dest_ent->EntityX(1), dest_ent->EntityY(1), dest_ent->EntityZ(1), 0);
    // Only a pickable dest can be hit. Otherwise only pickable obstacles on the way make the
    // result 0.
    const int32_t visible = (!hit || hit.get() == dest_ent) ? 1 : 0;

    picked_x = sx, picked_y = sy, picked_z = sz;
    picked_nx = snx, picked_ny = sny, picked_nz = snz;
    picked_time = stime;
    picked_entity = sent;
    picked_surface = ssurf;
    picked_triangle = stri;
    return visible;
}
