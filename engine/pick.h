#pragma once
// TPick: picking by rays and swept spheres. This header holds the engine-wide pick state: the
// pickable entities and the results of the last pick.

#include <cstdint>
#include <memory>

#include "engine/list.h"

class TCamera;
class TEntity;
class TSurface;

class TPick {
public:
    // Every entity whose pick_mode is not 0.
    static TList<TEntity> pickables;

    // Results of the last pick.
    static float picked_x, picked_y, picked_z;
    static float picked_nx, picked_ny, picked_nz;
    static float picked_time;
    static std::shared_ptr<TEntity> picked_entity;
    static std::shared_ptr<TSurface> picked_surface;
    static int32_t picked_triangle;

    // Picks along the line under window pixel (x, y) (y downwards) as seen by cam at its last
    // render; needs the GL context the camera rendered in (gluUnProject).
    static std::shared_ptr<TEntity> CameraPick(TCamera* cam, float x, float y);
    // Picks from ent's world position to the point range units ahead along its own z axis.
    static std::shared_ptr<TEntity> EntityPick(TEntity* ent, float range);
    // Picks from (x, y, z) to (x + dx, y + dy, z + dz).
    static std::shared_ptr<TEntity> LinePick(float x, float y, float z, float dx, float dy,
                                             float dz, float radius = 0);
    // 1 when a ray from src's world position to dest's hits nothing or hits dest first, else 0.
    // The results of the last pick are left as they were.
    static int32_t EntityVisible(TEntity* src_ent, TEntity* dest_ent);

    static float PickedX() { return picked_x; }
    static float PickedY() { return picked_y; }
    static float PickedZ() { return picked_z; }
    static float PickedNX() { return picked_nx; }
    static float PickedNY() { return picked_ny; }
    static float PickedNZ() { return picked_nz; }
    static float PickedTime() { return picked_time; }
    static std::shared_ptr<TEntity> PickedEntity() { return picked_entity; }
    static std::shared_ptr<TSurface> PickedSurface() { return picked_surface; }
    static int32_t PickedTriangle() { return picked_triangle; }

    // The pickable entity hit nearest to a along the line to b, or null; radius 0 casts a ray,
    // a larger radius sweeps a sphere. Fills the results on a hit; without one only
    // picked_entity (null) and picked_time (1) change.
    static std::shared_ptr<TEntity> Pick(float ax, float ay, float az, float bx, float by, float bz,
                                         float radius = 0);
};
