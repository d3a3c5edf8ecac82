#pragma once
// TBrush: the engine's material record.
//
// A colour with alpha, a shininess, a blend mode, effect bits and eight texture layers. Every
// entity and every surface owns one brush; painting copies a brush's values into the owned one.
// The textures in the layers are shared objects of the texture cache: copying a brush copies the
// references, never the textures. A brush holds no GL resource.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class TTexture;
class TSurface;
class TEntity;

class TBrush {
public:
    static constexpr int32_t kMaxLayers = 8;

    int32_t no_texs = 0;  // one more than the highest layer BrushTexture filled; never shrinks
    std::string name;     // material name (from model files)
    float red = 1.0f, green = 1.0f, blue = 1.0f;  // colour, 0 to 1
    float alpha = 1.0f;                           // opacity, 0 to 1
    float shine = 0.0f;                           // shininess, 0 to 1
    int32_t blend = 0;
    int32_t fx = 0;
    int32_t tex_frame = 0;  // frame of an animated texture shown by every layer
    std::array<std::shared_ptr<TTexture>, kMaxLayers> tex;  // layers 0 to 7

    virtual ~TBrush() = default;

    // A new brush with the same values and the same eight texture references.
    virtual std::shared_ptr<TBrush> Copy();
    // Does nothing: a brush is reclaimed when nothing refers to it.
    virtual int32_t FreeBrush();
    // A new brush of colour (r, g, b) given 0 to 255.
    static std::shared_ptr<TBrush> CreateBrush(float r = 255.0f, float g = 255.0f,
                                               float b = 255.0f);
    // A new brush whose layer 0 holds LoadTexture(file, flags) (Null when not found) and whose
    // no_texs is 1 either way. u and v have no effect.
    static std::shared_ptr<TBrush> LoadBrush(const std::string& file, int32_t flags = 9,
                                             float u = 1.0f, float v = 1.0f);
    // r, g, b given 0 to 255.
    virtual int32_t BrushColor(float r, float g, float b);
    virtual int32_t BrushAlpha(float a);
    virtual int32_t BrushShininess(float s);
    // Puts tex into layer index and shows frame (clamped to the texture's frames). A layer
    // outside 0 to 7 or a Null texture changes nothing.
    virtual int32_t BrushTexture(const std::shared_ptr<TTexture>& texture, int32_t frame = 0,
                                 int32_t index = 0);
    virtual int32_t BrushBlend(int32_t blend_no);
    virtual int32_t BrushFX(int32_t fx_no);
    // A copy of the entity's own brush (Null for a Null entity).
    static std::shared_ptr<TBrush> GetEntityBrush(const TEntity* ent);
    // A copy of the surface's brush (Null for a Null surface or brush).
    static std::shared_ptr<TBrush> GetSurfaceBrush(const TSurface* surf);
    // 1 when the two brushes draw alike (textures compared by identity), else 0.
    static int32_t CompareBrushes(const TBrush* a, const TBrush* b);
};
