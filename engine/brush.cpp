/*
 * Implements brush creation, copying, setters and comparison. Colours are given 0 to 255 and
 * stored divided by 255, while alpha and shininess are stored as given. Copies share texture
 * references rather than textures.
 */
#include "engine/brush.h"

#include "engine/entity.h"
#include "engine/surface.h"
#include "engine/texture.h"

std::shared_ptr<TBrush> TBrush::Copy() {
    auto bru = std::make_shared<TBrush>();
    bru->no_texs = no_texs;
    bru->name = name;
    bru->red = red;
    bru->green = green;
    bru->blue = blue;
    bru->alpha = alpha;
    bru->shine = shine;
    bru->blend = blend;
    bru->fx = fx;
    bru->tex_frame = tex_frame;
    bru->tex = tex;
    return bru;
}

int32_t TBrush::FreeBrush() {
    return 0;
}

// For example, CreateBrush(255, 128, 0) stores 1, about 0.502 and 0.
std::shared_ptr<TBrush> TBrush::CreateBrush(float r, float g, float b) {
    auto bru = std::make_shared<TBrush>();
    bru->red = r / 255.0f;
    bru->green = g / 255.0f;
    bru->blue = b / 255.0f;
    return bru;
}

std::shared_ptr<TBrush> TBrush::LoadBrush(const std::string& file, int32_t flags, float /*u*/,
                                          float /*v*/) {
    auto bru = std::make_shared<TBrush>();
    bru->tex[0] = TTexture::LoadTexture(file, flags);
    bru->no_texs = 1;
    return bru;
}

int32_t TBrush::BrushColor(float r, float g, float b) {
    red = r / 255.0f;
    green = g / 255.0f;
    blue = b / 255.0f;
    return 0;
}

int32_t TBrush::BrushAlpha(float a) {
    alpha = a;
    return 0;
}

int32_t TBrush::BrushShininess(float s) {
    shine = s;
    return 0;
}

int32_t TBrush::BrushTexture(const std::shared_ptr<TTexture>& texture, int32_t frame,
                             int32_t index) {
    // A Null texture or a layer outside 0 to 7 returns before anything changes. no_texs only
    // grows: index 3 on an empty brush makes it 4.
    if (!texture || index < 0 || index >= kMaxLayers) return 0;
    tex[static_cast<size_t>(index)] = texture;
    if (index + 1 > no_texs) no_texs = index + 1;
    // Frame is clamped to the texture's frames, so frame 9 on a 5-frame texture becomes 4.
    // tex_frame is shared by every layer.
    if (frame < 0) frame = 0;
    if (frame > texture->no_frames - 1) frame = texture->no_frames - 1;
    tex_frame = frame;
    return 0;
}

int32_t TBrush::BrushBlend(int32_t blend_no) {
    blend = blend_no;
    return 0;
}

int32_t TBrush::BrushFX(int32_t fx_no) {
    fx = fx_no;
    return 0;
}

// This returns a copy, so editing it leaves the entity's brush untouched.
std::shared_ptr<TBrush> TBrush::GetEntityBrush(const TEntity* ent) {
    if (ent == nullptr || !ent->brush) return nullptr;
    return ent->brush->Copy();
}

std::shared_ptr<TBrush> TBrush::GetSurfaceBrush(const TSurface* surf) {
    if (surf == nullptr || !surf->brush) return nullptr;
    return surf->brush->Copy();
}

int32_t TBrush::CompareBrushes(const TBrush* a, const TBrush* b) {
    // Two Null brushes count as alike; a Null brush and a real brush do not.
    if (a == nullptr || b == nullptr) return (a == nullptr && b == nullptr) ? 1 : 0;
    if (a->no_texs != b->no_texs) return 0;
    if (a->red != b->red || a->green != b->green || a->blue != b->blue || a->alpha != b->alpha ||
        a->shine != b->shine)
        return 0;
    if (a->blend != b->blend || a->fx != b->fx) return 0;
    // All eight slots are compared, not only those below no_texs. Textures are compared by
    // identity, so two separately loaded texture objects differ.
    for (size_t i = 0; i < static_cast<size_t>(kMaxLayers); ++i) {
        const TTexture* ta = a->tex[i].get();
        const TTexture* tb = b->tex[i].get();
        if ((ta == nullptr) != (tb == nullptr)) return 0;
        if (ta == nullptr) continue;
        if (ta != tb || ta->blend != tb->blend || ta->coords != tb->coords) return 0;
    }
    return 1;
}
