#pragma once
// TSprite: a mesh of one textured quad (corners at +-1 in x and y) that the render pass turns
// towards the camera every frame unless `view_mode` is 2. The render pass builds `mat_sp` from
// `mat`, the camera and the sprite fields below, and the mesh draw uses it in place of `mat`.
// A copy shares the quad's surface with the sprite it was copied from.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/mesh.h"

class TSprite : public TMesh {
public:
    float angle = 0;     // roll in degrees
    float scale_x = 1;   // horizontal scale of the quad
    float scale_y = 1;   // vertical scale of the quad
    float handle_x = 0;  // the quad is shifted by minus the handle
    float handle_y = 0;
    int32_t view_mode = 1;  // 2: keeps the entity's own orientation; else faces the camera

    TSprite() = default;
    ~TSprite() override;

    static std::shared_ptr<TSprite> New() { return std::make_shared<TSprite>(); }

    std::shared_ptr<TEntity> CopyEntity(TEntity* parent_ent) override;

    // A full-bright sprite under parent_ent (or a root), registered in world_entities.
    static std::shared_ptr<TSprite> CreateSprite(TEntity* parent_ent = nullptr);
    // A sprite textured from the file; additive blending unless flags ask for alpha (2) or a
    // mask (4). A file that cannot be loaded leaves the sprite untextured.
    static std::shared_ptr<TSprite> LoadSprite(const std::string& file, int32_t flags = 1,
                                               TEntity* parent_ent = nullptr);

    virtual int32_t RotateSprite(float ang);
    virtual int32_t ScaleSprite(float s_x, float s_y);
    virtual int32_t HandleSprite(float h_x, float h_y);
    virtual int32_t SpriteViewMode(int32_t mode);

protected:
    const TMatrix& DrawMatrix() const override { return mat_sp; }
};
