#pragma once
// TPick: picking by rays and swept spheres. This header holds the engine-wide pick state: the
// pickable entities and the results of the last pick.

#include <cstdint>
#include <memory>

#include "engine/list.h"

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
};
