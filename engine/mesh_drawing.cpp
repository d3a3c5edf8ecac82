// Drawing a mesh: one glDrawElements per surface, from client arrays or, for surfaces of 250
// triangles or more while the engine's use_vbo switch is on, from the surface's vertex buffer
// objects. The entity brush and each surface brush are merged into the GL material, blend and
// effect state, and up to the brushes' layer count of textures are bound with their flags,
// environment modes and texture matrices.

#include <GL/glew.h>

#include <algorithm>
#include <vector>

#include "engine/brush.h"
#include "engine/global.h"
#include "engine/hardware_info.h"
#include "engine/mesh.h"
#include "engine/surface.h"
#include "engine/texture.h"

namespace {

constexpr int32_t kVboMinTris = 250;

// The brush values one surface is drawn with.
struct MergedBrush {
    float red, green, blue, alpha, shine;
    int32_t blend, fx;
};

MergedBrush mergeBrushes(const TBrush& e, const TBrush& s, float fade_alpha) {
    MergedBrush m{};
    m.red = e.red * s.red;
    m.green = e.green * s.green;
    m.blue = e.blue * s.blue;
    m.alpha = e.alpha * s.alpha;
    // An entity shine of 0 takes the surface's; a non-zero value is then scaled by it, so an
    // entity shine of 0 gives the surface's shine squared.
    m.shine = e.shine;
    if (m.shine == 0.0f) m.shine = s.shine;
    if (m.shine != 0.0f && s.shine != 0.0f) m.shine *= s.shine;
    m.blend = e.blend != 0 ? e.blend : s.blend;
    m.fx = e.fx | s.fx;
    m.alpha -= fade_alpha;
    return m;
}

void applyBlendFunc(int32_t blend) {
    switch (blend) {
        case 0:
        case 1:
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case 2:
            glBlendFunc(GL_DST_COLOR, GL_ZERO);
            break;
        case 3:
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            break;
        case 4:
            glBlendFunc(GL_ONE, GL_ONE);
            break;
        default:
            break;  // the previous function stays
    }
}

void depthByOrder(int32_t order) {
    if (order != 0)
        glDisable(GL_DEPTH_TEST);
    else
        glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
}

void blendingByAlpha(int32_t alpha_enable) {
    if (alpha_enable == 1)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
}

void maskedLayer(bool masked) {
    if (masked) {
        glEnable(GL_ALPHA_TEST);
        glDepthMask(GL_TRUE);
        glAlphaFunc(GL_GEQUAL, 0.5f);
    } else {
        glDisable(GL_ALPHA_TEST);
    }
}

void applyTextureEnv(int32_t blend) {
    switch (blend) {
        case 0:
        case 1:
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
            break;
        case 2:
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            break;
        case 3:
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD);
            break;
        case 4:
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
            glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_DOT3_RGB_EXT);
            break;
        case 5:
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
            glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
            glTexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE, 2);
            break;
        default:
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            break;
    }
}

// Texture units are selected through the multitexture entry points when the driver offers
// vertex buffers (taken to offer multitexturing too) and the entry points are loaded.
bool selectUnits() {
    return THardwareInfo::vbo_support != 0 && glActiveTextureARB != nullptr &&
           glClientActiveTextureARB != nullptr;
}

void selectUnit(int32_t layer) {
    const GLenum unit = static_cast<GLenum>(GL_TEXTURE0_ARB + layer);
    glActiveTextureARB(unit);
    glClientActiveTextureARB(unit);
}

// Uploads the positions of an animated copy. The copy holds positions and bone data only, so
// nothing but its positions is uploaded, whatever its dirty bits say.
void updateAnimVBO(TSurface& anim_surf) {
    if (anim_surf.reset_vbo == 0 && anim_surf.vbo_id[0] != 0) return;
    anim_surf.reset_vbo = TSurface::kVboCoords;
    anim_surf.UpdateVBO();
}

// True when the arrays a draw of the surface reads hold every vertex its triangles name: arrays
// written directly into a surface may be shorter, triangles may name vertices past no_verts
// (added before the vertices, or left by ClearSurface of the vertices alone), and the driver
// must not read past any of them. `largest` is the surface's largest index, taken before the
// upload (MaxTriIndex).
bool arraysFit(const TSurface& s, const TSurface& pos, int32_t largest) {
    const size_t nt = static_cast<size_t>(std::max(s.no_tris, 0));
    if (s.tris.size() < nt * 3) return false;
    const size_t nv = static_cast<size_t>(largest + 1);
    if (largest >= s.no_verts || largest >= pos.no_verts) return false;
    if (pos.vert_coords.size() < nv * 3) return false;
    return s.vert_norm.size() >= nv * 3 && s.vert_col.size() >= nv * 4;
}

// The surfaces of a mesh paired with their animated copies, reused between draws.
struct SurfacePair {
    TSurface* surf;
    TSurface* anim_surf;
};
std::vector<SurfacePair>& drawList() {
    static std::vector<SurfacePair> list;
    return list;
}

}  // namespace

TMesh::DrawingStates TMesh::CurrentDrawingStates() {
    return {depthByOrder, blendingByAlpha, applyBlendFunc, maskedLayer};
}

TMesh::DrawingStates TMesh::drawing_states = {depthByOrder, blendingByAlpha, applyBlendFunc,
                                              maskedLayer};

int32_t TMesh::Update() {
    const DrawingStates states = drawing_states;
    const bool fog_on = glIsEnabled(GL_FOG) == GL_TRUE;
    glDisable(GL_ALPHA_TEST);
    states.depth(order);

    // Opaque surfaces first: stable insertion by alpha_enable, each keeping its animated copy.
    std::vector<SurfacePair>& list = drawList();
    list.clear();
    {
        auto anim_it = anim_surf_list.begin();
        for (const auto& surf : surf_list) {
            TSurface* anim_surf = nullptr;
            if (anim_it != anim_surf_list.end()) anim_surf = (anim_it++)->get();
            if (!surf) continue;
            SurfacePair p{surf.get(), anim_surf};
            size_t i = list.size();
            list.push_back(p);
            while (i > 0 && list[i - 1].surf->Compare(p.surf) > 0) {
                list[i] = list[i - 1];
                --i;
            }
            list[i] = p;
        }
    }

    static const TBrush default_brush{};
    const TBrush& ebrush = brush ? *brush : default_brush;
    const bool units = selectUnits();
    const int32_t max_layers = (units && THardwareInfo::max_tex_units > 0)
                                   ? std::min(THardwareInfo::max_tex_units, TBrush::kMaxLayers)
                                   : TBrush::kMaxLayers;
    const bool vbo_calls = glBindBufferARB != nullptr;

    for (const SurfacePair& pair : list) {
        TSurface& surf = *pair.surf;
        TSurface* anim_surf = anim != 0 ? pair.anim_surf : nullptr;
        const TBrush& sbrush = surf.brush ? *surf.brush : default_brush;
        // Before the upload clears the dirty bits that say the triangles changed.
        const int32_t largest = surf.MaxTriIndex();

        // 1-2. Buffers: only for large surfaces; smaller ones give theirs back.
        const bool buffered = surf.no_tris >= kVboMinTris && TGlobal::use_vbo != 0 &&
                              glGenBuffersARB != nullptr && vbo_calls;
        if (!buffered && surf.vbo_id[0] != 0) surf.FreeVBO();
        if (buffered) {
            if (surf.reset_vbo != 0) {
                surf.UpdateVBO();
            } else if (surf.vbo_id[0] == 0) {
                surf.reset_vbo = -1;
                surf.UpdateVBO();
            }
            if (anim_surf) updateAnimVBO(*anim_surf);
        }

        // 3. Merged brush.
        const MergedBrush mb = mergeBrushes(ebrush, sbrush, fade_alpha);

        // 4-5. Blending.
        states.blending(surf.alpha_enable);
        states.blend_function(mb.blend);

        // 6. Effects.
        float ambient[4] = {TGlobal::ambient_r, TGlobal::ambient_g, TGlobal::ambient_b, 1.0f};
        if (mb.fx & 1) ambient[0] = ambient[1] = ambient[2] = 1.0f;
        if (mb.fx & 2)
            glEnable(GL_COLOR_MATERIAL);
        else
            glDisable(GL_COLOR_MATERIAL);
        glShadeModel((mb.fx & 4) ? GL_FLAT : GL_SMOOTH);
        if (mb.fx & 8) glDisable(GL_FOG);
        if (mb.fx & 16)
            glDisable(GL_CULL_FACE);
        else
            glEnable(GL_CULL_FACE);

        // Texture layers in use: the larger layer count of the two brushes, and no more than
        // the driver has texture units when layers go to units of their own.
        const int32_t layers = std::clamp(std::max(ebrush.no_texs, sbrush.no_texs), 0, max_layers);

        // 7. Vertex data: positions from the animated copy once animation has posed it.
        const TSurface& pos = (anim_render != 0 && anim_surf) ? *anim_surf : surf;
        const bool fits = arraysFit(surf, pos, largest);
        if (buffered) {
            glBindBufferARB(GL_ARRAY_BUFFER_ARB, static_cast<GLuint>(pos.vbo_id[0]));
            glVertexPointer(3, GL_FLOAT, 0, nullptr);
            glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, static_cast<GLuint>(surf.vbo_id[5]));
            glBindBufferARB(GL_ARRAY_BUFFER_ARB, static_cast<GLuint>(surf.vbo_id[3]));
            glNormalPointer(GL_FLOAT, 0, nullptr);
            glBindBufferARB(GL_ARRAY_BUFFER_ARB, static_cast<GLuint>(surf.vbo_id[4]));
            glColorPointer(4, GL_FLOAT, 0, nullptr);
        } else {
            if (vbo_calls) {
                glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
                glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
            }
            glVertexPointer(3, GL_FLOAT, 0, pos.vert_coords.data());
            glColorPointer(4, GL_FLOAT, 0, surf.vert_col.data());
            glNormalPointer(GL_FLOAT, 0, surf.vert_norm.data());
        }

        // 8. Material.
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        const float colour[4] = {mb.red, mb.green, mb.blue, mb.alpha};
        const float specular[4] = {mb.shine, mb.shine, mb.shine, mb.shine};
        glMaterialfv(GL_FRONT, GL_AMBIENT, colour);
        glMaterialfv(GL_FRONT, GL_DIFFUSE, colour);
        glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
        glMaterialf(GL_FRONT, GL_SHININESS, 100.0f);

        // 9. Texture layers.
        for (int32_t l = 0; l < layers; ++l) {
            const size_t slot = static_cast<size_t>(l);
            const bool from_entity = ebrush.tex[slot] != nullptr;
            const TTexture* tex = from_entity ? ebrush.tex[slot].get() : sbrush.tex[slot].get();
            if (!tex) continue;
            const int32_t frame = from_entity ? ebrush.tex_frame : sbrush.tex_frame;
            // A texture freed while a brush holds it, or a frame it does not have: the layer
            // draws as an empty one.
            if (frame < 0 || static_cast<size_t>(frame) >= tex->gltex.size()) continue;
            // A coordinate set shorter than the vertices (a model with one set only) likewise.
            const std::vector<float>& tex_coords =
                tex->coords == 0 ? surf.vert_tex_coords0 : surf.vert_tex_coords1;
            if (tex_coords.size() < static_cast<size_t>(largest + 1) * 2) continue;
            const GLuint name = static_cast<GLuint>(tex->gltex[static_cast<size_t>(frame)]);
            const int32_t flags = tex->flags;

            if (units) selectUnit(l);
            glEnable(GL_TEXTURE_2D);
            // A cube map's name cannot be bound to the 2D target (GL refuses it and the previous
            // 2D texture would stay bound): the cube-map target below takes it.
            glBindTexture(GL_TEXTURE_2D, (flags & TTexture::kFlagCubeMap) ? 0 : name);

            states.masked_layer((flags & TTexture::kFlagMasked) != 0);
            if (flags & TTexture::kFlagMipmapped) {
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
            } else {
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            }
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S,
                            (flags & TTexture::kFlagClampU) ? GL_CLAMP_TO_EDGE : GL_REPEAT);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T,
                            (flags & TTexture::kFlagClampV) ? GL_CLAMP_TO_EDGE : GL_REPEAT);
            if (flags & TTexture::kFlagSphereMap) {
                glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
                glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
                glEnable(GL_TEXTURE_GEN_S);
                glEnable(GL_TEXTURE_GEN_T);
            } else {
                glDisable(GL_TEXTURE_GEN_S);
                glDisable(GL_TEXTURE_GEN_T);
            }
            if (flags & TTexture::kFlagCubeMap) {
                glEnable(GL_TEXTURE_CUBE_MAP);
                glBindTexture(GL_TEXTURE_CUBE_MAP, name);
                glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
                glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
                glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
                glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
                glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
                glEnable(GL_TEXTURE_GEN_S);
                glEnable(GL_TEXTURE_GEN_T);
                glEnable(GL_TEXTURE_GEN_R);
                if (tex->cube_mode == 1 || tex->cube_mode == 2) {
                    const GLint mode = tex->cube_mode == 1 ? GL_REFLECTION_MAP : GL_NORMAL_MAP;
                    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, mode);
                    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, mode);
                    glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, mode);
                }
            } else {
                glDisable(GL_TEXTURE_CUBE_MAP);
                if (!(flags & TTexture::kFlagSphereMap)) {
                    glDisable(GL_TEXTURE_GEN_S);
                    glDisable(GL_TEXTURE_GEN_T);
                }
                glDisable(GL_TEXTURE_GEN_R);
            }
            applyTextureEnv(tex->blend);

            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            if (buffered) {
                glBindBufferARB(GL_ARRAY_BUFFER_ARB,
                                static_cast<GLuint>(surf.vbo_id[tex->coords == 0 ? 1 : 2]));
                glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
            } else {
                glTexCoordPointer(2, GL_FLOAT, 0, tex_coords.data());
            }

            glMatrixMode(GL_TEXTURE);
            glLoadIdentity();
            if (tex->u_pos != 0.0f || tex->v_pos != 0.0f) glTranslatef(tex->u_pos, tex->v_pos, 0);
            if (tex->angle != 0.0f) glRotatef(tex->angle, 0, 0, 1);
            if (tex->u_scale != 0.0f || tex->v_scale != 0.0f)
                glScalef(tex->u_scale, tex->v_scale, 1);
            if (flags & TTexture::kFlagSphereMap) glScalef(1, -1, -1);
            if (flags & TTexture::kFlagCubeMap) {
                glScalef(1, -1, -1);
                // Eye-space reflection vectors back into world space: the transpose of the
                // modelview's rotation.
                double mv[16];
                glGetDoublev(GL_MODELVIEW_MATRIX, mv);
                TMatrix t;
                t.LoadIdentity();
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) t.grid[i][j] = static_cast<float>(mv[j * 4 + i]);
                glMultMatrixf(t.data());
            }
        }

        // 10. Draw.
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glMultMatrixf(DrawMatrix().data());
        if (fits && surf.no_tris > 0)
            glDrawElements(GL_TRIANGLES, surf.no_tris * 3, GL_UNSIGNED_SHORT,
                           buffered ? nullptr : surf.tris.data());
        glPopMatrix();

        // 11. Texture clean-up, the skipped layers too.
        for (int32_t l = 0; l < layers; ++l) {
            if (units) selectUnit(l);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glMatrixMode(GL_TEXTURE);
            glLoadIdentity();
            glDisable(GL_TEXTURE_2D);
            glDisable(GL_TEXTURE_CUBE_MAP);
            glDisable(GL_TEXTURE_GEN_S);
            glDisable(GL_TEXTURE_GEN_T);
            glDisable(GL_TEXTURE_GEN_R);
        }

        // 12. Fog back on for the next surface.
        if (fog_on) glEnable(GL_FOG);
    }
    return 0;
}
