#pragma once
// TLight drives one of OpenGL's eight fixed-function lights (directional, point or spot);
// TPivot is an entity with nothing to draw, a parent or marker.
//
// A light holds no GL id of its own: ids 0 to lights_in_use - 1 of light_ids are enabled, and
// each Update takes the next id in rotation, so with every light updated once per camera pass
// the n-th light of world_lights drives the n-th id.

#include <array>
#include <cstdint>
#include <memory>

#include "engine/entity.h"

class TLight : public TEntity {
public:
    int32_t light_type = 0;  // 1 directional, 2 point, 3 spot
    float range = 0.001f;    // linear attenuation: 1 / the range given to LightRange
    float red = 1.0f, green = 1.0f, blue = 1.0f;
    float inner_ang = 0.0f;   // half the inner cone angle (kept, not drawn)
    float outer_ang = 45.0f;  // half the outer cone angle: the GL spot cut-off

    static std::array<int32_t, 8> light_ids;  // GL_LIGHT0 to GL_LIGHT7
    static int32_t lights_in_use;
    static int32_t max_lights;
    static int32_t light_slot;  // 1-based index of the id the last Update used
    static TList<TLight> world_lights;

    std::shared_ptr<TEntity> CopyEntity(TEntity* parent_ent) override;
    // Programs one GL light from this light; the camera's view must be the modelview matrix.
    int32_t Update() override;
    int32_t FreeEntity() override;

    // Null when all eight GL lights are taken.
    static std::shared_ptr<TLight> CreateLight(int32_t l_type = 1, TEntity* parent_ent = nullptr);
    virtual int32_t LightRange(float light_range);
    virtual int32_t LightColor(float r, float g, float b);
    // The full cone angles; the halves are kept.
    virtual int32_t LightConeAngles(float inner, float outer);
};

class TPivot : public TEntity {
public:
    std::shared_ptr<TEntity> CopyEntity(TEntity* parent_ent) override;
    int32_t Update() override { return 0; }
    int32_t FreeEntity() override { return TEntity::FreeEntity(); }

    static std::shared_ptr<TPivot> CreatePivot(TEntity* parent_ent = nullptr);
};
