/*
 * Builds and copies sprites. CreateSprite registers a sprite with a quad surface of four vertices
 * and two triangles, and LoadSprite adds a texture and, unless flags say otherwise, additive
 * blending. The setters only store fields that the render pass reads when it rebuilds mat_sp each
 * frame.
 */
#include "engine/sprite.h"

#include "engine/brush.h"
#include "engine/surface.h"
#include "engine/texture.h"

TSprite::~TSprite() = default;

std::shared_ptr<TEntity> TSprite::CopyEntity(TEntity* parent_ent) {
    auto copy = New();
    CopyBaseInto(copy, parent_ent);
    TSprite& c = *copy;
    c.auto_fade = auto_fade;
    c.fade_near = fade_near;
    c.fade_far = fade_far;
    // The brush is copied so that the copy's texture and blend can change without touching the
    // original. A sprite without a brush gives a copy without one.
    c.brush = brush ? brush->Copy() : nullptr;
    c.no_surfs = no_surfs;
    c.surf_list = surf_list;  // the same surface objects: the quad is shared
    c.mat_sp = mat_sp;
    c.angle = angle;
    c.scale_x = scale_x;
    c.scale_y = scale_y;
    c.handle_x = handle_x;
    c.handle_y = handle_y;
    c.view_mode = view_mode;
    return copy;
}

std::shared_ptr<TSprite> TSprite::CreateSprite(TEntity* parent_ent) {
    auto sprite = New();
    Register(sprite, parent_ent, "Sprite");

    auto surf = sprite->CreateSurface(nullptr);
    surf->AddVertex(-1, -1, 0, 0, 1, 0);
    surf->AddVertex(-1, 1, 0, 0, 0, 0);
    surf->AddVertex(1, 1, 0, 1, 0, 0);
    surf->AddVertex(1, -1, 0, 1, 1, 0);
    // The two triangles share the diagonal from vertex 0 to vertex 2.
    surf->AddTriangle(0, 1, 2);
    surf->AddTriangle(0, 2, 3);

    sprite->EntityFX(1);  // full-bright
    return sprite;
}

std::shared_ptr<TSprite> TSprite::LoadSprite(const std::string& file, int32_t flags,
                                             TEntity* parent_ent) {
    auto sprite = CreateSprite(parent_ent);
    auto tex = TTexture::LoadTexture(file, flags);
    sprite->EntityTexture(tex, 0, 0);
    // Additive blending is chosen only when neither bit 2 nor bit 4 is set. The default flags of 1
    // therefore give additive blending.
    if ((flags & 2) == 0 && (flags & 4) == 0) sprite->EntityBlend(3);  // additive
    return sprite;
}

// The angle is only stored here. It takes effect at the next render, and only when view_mode is
// not 2.
int32_t TSprite::RotateSprite(float ang) {
    angle = ang;
    return 0;
}

int32_t TSprite::ScaleSprite(float s_x, float s_y) {
    scale_x = s_x;
    scale_y = s_y;
    return 0;
}

int32_t TSprite::HandleSprite(float h_x, float h_y) {
    handle_x = h_x;
    handle_y = h_y;
    return 0;
}

int32_t TSprite::SpriteViewMode(int32_t mode) {
    view_mode = mode;
    return 0;
}
