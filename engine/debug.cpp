/*
 * Draws a text overlay describing the world and one selected entity, plus two overlay meshes of
 * its own that highlight that entity's bounds and surface. DebugEntity runs once per frame. It
 * reads the keys, moves the selection through root's descendants depth first, picks a surface,
 * refreshes the sphere, highlight and screen markers, then draws the chosen info page. Selection,
 * surface number, page and the geometry switch live in static fields, so they carry over between
 * frames until Reset. The overlay meshes are created on first use and kept out of the selection by
 * IsOwnMesh.
 */
#include "engine/debug.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/bone.h"
#include "engine/brush.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/entity.h"
#include "engine/light.h"
#include "engine/mesh.h"
#include "engine/quenda2d.h"
#include "engine/sprite.h"
#include "engine/surface.h"
#include "engine/texture.h"
#include "runtime/keyboard.h"
#include "runtime/text.h"

// 0 selects root itself; 1 up to the count of selectable descendants picks one of them.
int32_t TDebug::ent_no = 0;
int32_t TDebug::surf_no = 0;
int32_t TDebug::page = 1;
// 1 shows the bounding sphere and the surface highlight, 0 hides both.
int32_t TDebug::show_geom = 1;
std::shared_ptr<TMesh> TDebug::sphere;
std::shared_ptr<TMesh> TDebug::surf_mesh;
std::shared_ptr<TSurface> TDebug::surf;

namespace {

// The highlight's vertices are addressed by 16-bit indices: three per triangle copied.
constexpr int32_t kMaxHighlightTris = 65536 / 3;

// Callers wrap integers in int64_t{} so this overload is chosen; the braces reject a narrowing
// value.
std::string num(int64_t value) {
    return rt::intToText(value);
}
std::string num(float value) {
    return rt::floatToText(value);
}
// A position or angle: a value this close to 0 is shown as 0, not as a rounding residue.
std::string coord(float value) {
    // For example, −0.00003 shows as 0.
    return (value > -0.0001f && value < 0.0001f) ? "0" : rt::floatToText(value);
}

// The descendants of ent that can be selected (the overlay's own meshes and what hangs below
// them are left out), depth first, children in order. Counts them, or finds the n-th (from 1).
int32_t countSelectable(TEntity* ent) {
    // A root with children A (which has child B) and C counts 3, and nthSelectable numbers them A
    // 1, B 2, C 3.
    int32_t n = 0;
    for (int32_t i = 1, count = ent->CountChildren(); i <= count; ++i) {
        std::shared_ptr<TEntity> child = ent->GetChild(i);
        if (!child || TDebug::IsOwnMesh(child.get())) continue;
        n += 1 + countSelectable(child.get());
    }
    return n;
}
std::shared_ptr<TEntity> nthSelectable(TEntity* ent, int32_t& n) {
    for (int32_t i = 1, count = ent->CountChildren(); i <= count; ++i) {
        std::shared_ptr<TEntity> child = ent->GetChild(i);
        if (!child || TDebug::IsOwnMesh(child.get())) continue;
        // n is shared by reference through the recursion, so each visited entity uses up one
        // number, and n reaches 0 at the wanted one.
        if (--n == 0) return child;
        if (std::shared_ptr<TEntity> found = nthSelectable(child.get(), n)) return found;
    }
    return nullptr;
}

// The centre of a mesh's bounds in world space, into TEntity's tformed values.
void boundsCentre(TMesh* mesh) {
    mesh->GetBounds();
    TEntity::TFormPoint(mesh->min_x + (mesh->max_x - mesh->min_x) / 2.0f,
                        mesh->min_y + (mesh->max_y - mesh->min_y) / 2.0f,
                        mesh->min_z + (mesh->max_z - mesh->min_z) / 2.0f, mesh, nullptr);
}

// Page 3's lines for one brush, in the column at x (title drawn by the caller).
void brushLines(int32_t x, const TBrush& brush) {
    TQuenda2D::Text(x, 100, "Name: " + brush.name);
    TQuenda2D::Text(x, 120, "Red: " + num(brush.red));
    TQuenda2D::Text(x, 140, "Green: " + num(brush.green));
    TQuenda2D::Text(x, 160, "Blue: " + num(brush.blue));
    TQuenda2D::Text(x, 180, "Alpha: " + num(brush.alpha));
    TQuenda2D::Text(x, 200, "Blend: " + num(int64_t{brush.blend}));
    TQuenda2D::Text(x, 220, "FX: " + num(int64_t{brush.fx}));
    for (int32_t slot = 0; slot < 4; ++slot) {
        const TTexture* tex = brush.tex[slot].get();
        if (!tex) continue;
        const std::string label = "Tex" + num(int64_t{slot});
        // Each texture slot takes three 20-pixel rows in a 60-pixel band from y 240, so slot 3
        // sits at 420 to 460. An empty slot leaves its band blank.
        const int32_t y = 240 + slot * 60;
        TQuenda2D::Text(x, y, label + " Name: " + tex->file);
        TQuenda2D::Text(x, y + 20, label + " Flags: " + num(int64_t{tex->flags}));
        TQuenda2D::Text(x, y + 40, label + " Blend: " + num(int64_t{tex->blend}));
    }
}

}  // namespace

bool TDebug::IsOwnMesh(const TEntity* ent) {
    return ent && ((sphere && ent == sphere.get()) || (surf_mesh && ent == surf_mesh.get()));
}

void TDebug::Reset() {
    // Both meshes are freed and forgotten, so the next DebugEntity creates them afresh.
    if (sphere) sphere->FreeEntity();
    if (surf_mesh) surf_mesh->FreeEntity();
    sphere = nullptr;
    surf_mesh = nullptr;
    surf = nullptr;
    ent_no = 0;
    surf_no = 0;
    page = 1;
    show_geom = 1;
}

int32_t TDebug::DebugWorld() {
    int32_t entities = 0, cameras = 0, lights = 0, pivots = 0, meshes = 0, sprites = 0, bones = 0;
    // Each cast is tested on its own, so an entity whose class derives from more than one of these
    // types is counted under each.
    for (const std::shared_ptr<TEntity>& ent : TEntity::world_entities) {
        TEntity* e = ent.get();
        ++entities;
        if (dynamic_cast<TCamera*>(e)) ++cameras;
        if (dynamic_cast<TLight*>(e)) ++lights;
        if (dynamic_cast<TPivot*>(e)) ++pivots;
        if (dynamic_cast<TMesh*>(e)) ++meshes;
        if (dynamic_cast<TSprite*>(e)) ++sprites;
        if (dynamic_cast<TBone*>(e)) ++bones;
    }
    TQuenda2D::Text(0, 120, "Entities: " + num(int64_t{entities}));
    TQuenda2D::Text(0, 140, "Cameras: " + num(int64_t{cameras}));
    TQuenda2D::Text(0, 160, "Lights: " + num(int64_t{lights}));
    TQuenda2D::Text(0, 180, "Pivots: " + num(int64_t{pivots}));
    TQuenda2D::Text(0, 200, "Meshes: " + num(int64_t{meshes}));
    TQuenda2D::Text(0, 220, "Sprites: " + num(int64_t{sprites}));
    TQuenda2D::Text(0, 240, "Bones: " + num(int64_t{bones}));
    return 0;
}

std::shared_ptr<TEntity> TDebug::DebugEntity(const std::shared_ptr<TEntity>& root,
                                             const std::shared_ptr<TCamera>& camera) {
    if (!root) return nullptr;

    // The selection is only shown by the overlay's own geometry and texts: the user's entity
    // keeps its colour.
    ent_no += rt::keyHit(kKeyNext);
    ent_no -= rt::keyHit(kKeyPrevious);
    const int32_t count = countSelectable(root.get());
    // Stepping below 0 stays on root, and stepping past count stays on the last descendant.
    ent_no = std::clamp(ent_no, 0, count);
    std::shared_ptr<TEntity> selected;
    if (ent_no > 0) {
        int32_t n = ent_no;
        // A copy is passed because nthSelectable counts it down.
        selected = nthSelectable(root.get(), n);
    }
    // ent_no 0, or a lookup that finds nothing, falls back to root.
    if (!selected) selected = root;

    std::shared_ptr<TSurface> surface;
    if (auto* mesh = dynamic_cast<TMesh*>(selected.get())) {
        surf_no -= rt::keyHit(kKeyPrevSurf);
        surf_no += rt::keyHit(kKeyNextSurf);
        // max is taken before min, so a mesh with no surfaces ends with surf_no 0, and one with 3
        // surfaces keeps surf_no within 1 to 3.
        surf_no = std::max(surf_no, 1);
        surf_no = std::min(surf_no, mesh->CountSurfaces());
        surface = mesh->GetSurface(surf_no);
    } else {
        // Resetting here means the next mesh selected starts from its first surface.
        surf_no = 0;
    }

    if (rt::keyHit(kKeyGeometry)) show_geom = show_geom ? 0 : 1;

    // These run every frame, whichever page is shown, so the highlight follows the selection.
    UpdateBoundingSphere(selected.get());
    UpdateSurface(selected.get(), surface.get());
    UpdateMarker(selected.get(), camera.get());

    // Key kKeyPage1 + p − 1 selects page p; pages 4 and 5 both fall to the default case below.
    for (int32_t p = 1; p <= 5; ++p)
        if (rt::keyHit(kKeyPage1 + p - 1)) page = p;

    TQuenda2D::Text(0, 0,
                    "Entity: " + num(int64_t{ent_no}) + "/" + num(int64_t{count}) + ". Name: " +
                        selected->EntityName() + ". Class: " + selected->EntityClass());
    switch (page) {
        case 1:
            EntityInfo1(selected.get());
            break;
        case 2:
            EntityInfo2(selected.get(), surface.get());
            break;
        case 3:
            EntityInfo3(selected.get(), surface.get());
            break;
        default:
            EntityInfo4(selected.get(), camera.get());
            break;
    }
    return selected;
}

int32_t TDebug::UpdateBoundingSphere(TEntity* ent) {
    // The sphere is created once and reused across frames and selections.
    if (!sphere) {
        sphere = TMesh::CreateSphere(16);
        sphere->EntityAlpha(0.25f);
        sphere->EntityColor(255, 0, 0);
    }
    auto* mesh = dynamic_cast<TMesh*>(ent);
    if (!show_geom || !mesh) {
        sphere->HideEntity();
        return 0;
    }
    // Centre and radius follow TCamera::EntityInFrustum: the bounds centre in world space, and
    // |cull_radius| times the largest absolute scale. The sphere therefore shows what culling
    // tests.
    boundsCentre(mesh);
    const float x = TEntity::TFormedX(), y = TEntity::TFormedY(), z = TEntity::TFormedZ();
    const float radius = std::fabs(mesh->cull_radius);
    const float scale = std::max({std::fabs(radius * mesh->EntityScaleX(1)),
                                  std::fabs(radius * mesh->EntityScaleY(1)),
                                  std::fabs(radius * mesh->EntityScaleZ(1))});
    sphere->ShowEntity();
    sphere->ScaleEntity(scale, scale, scale, 1);
    sphere->PositionEntity(x, y, z, 1);
    return 0;
}

int32_t TDebug::UpdateSurface(TEntity* ent, TSurface* surface) {
    if (!surf_mesh) {
        surf_mesh = TMesh::CreateMesh();
        surf = surf_mesh->CreateSurface();
        surf_mesh->EntityColor(255, 0, 0);
        surf_mesh->EntityAlpha(0.5f);
        surf_mesh->EntityOrder(-99);
    } else {
        // The surface is cleared before every rebuild, so a changed or deselected surface leaves
        // nothing behind.
        surf->ClearSurface(1, 1);
    }
    if (!show_geom || !surface) {
        surf_mesh->HideEntity();
        return 0;
    }
    surf_mesh->ShowEntity();
    // Capped at 21845 triangles, whose 3 × 21845 = 65535 new vertices still fit 16-bit indices.
    // Larger surfaces are highlighted only in part.
    const int32_t tris = std::min(surface->CountTriangles(), kMaxHighlightTris);
    for (int32_t t = 0; t < tris; ++t) {
        int32_t corner[3];
        for (int32_t c = 0; c < 3; ++c) {
            const int32_t v = surface->TriangleVertex(t, c);
            // Each corner is taken into world space through ent, so the highlight lines up with
            // ent without copying ent's transform.
            TEntity::TFormPoint(surface->VertexX(v), surface->VertexY(v), surface->VertexZ(v), ent,
                                nullptr);
            corner[c] =
                surf->AddVertex(TEntity::TFormedX(), TEntity::TFormedY(), TEntity::TFormedZ());
        }
        // Corners are not shared between triangles: every triangle adds three vertices of its own.
        surf->AddTriangle(corner[0], corner[1], corner[2]);
    }
    // Marks the highlight's bounds and buffers stale.
    surf_mesh->PositionMesh(0, 0, 0);
    return 0;
}

int32_t TDebug::UpdateMarker(TEntity* ent, TCamera* camera) {
    // Without a camera, neither marker is drawn.
    if (!camera) return 0;
    if (auto* mesh = dynamic_cast<TMesh*>(ent)) {
        boundsCentre(mesh);
        // 'X' marks a mesh's bounds centre and 'O' the entity's origin. Both use the matrices of
        // the camera's last Update and land relative to its viewport's top-left corner.
        camera->CameraProject(TEntity::TFormedX(), TEntity::TFormedY(), TEntity::TFormedZ());
        TQuenda2D::Text(static_cast<int32_t>(TCamera::projected_x),
                        static_cast<int32_t>(TCamera::projected_y), "X");
    }
    camera->CameraProject(ent->EntityX(1), ent->EntityY(1), ent->EntityZ(1));
    TQuenda2D::Text(static_cast<int32_t>(TCamera::projected_x),
                    static_cast<int32_t>(TCamera::projected_y), "O");
    return 0;
}

int32_t TDebug::EntityInfo1(TEntity* ent) {
    TQuenda2D::Text(0, 40, "1. Entity Position Info");
    const char* labels[] = {"X: ", "Y: ", "Z: ", "Pitch: ", "Yaw: ", "Roll: "};
    // Global values come first (heading at 80, rows 100 to 200), then local ones (heading at 240,
    // rows 260 to 360).
    for (int32_t glob : {1, 0}) {
        const float values[] = {ent->EntityX(glob),   ent->EntityY(glob),
                                ent->EntityZ(glob),   ent->EntityPitch(glob),
                                ent->EntityYaw(glob), ent->EntityRoll(glob)};
        const int32_t top = glob ? 80 : 240;
        TQuenda2D::Text(0, top, glob ? "Global:" : "Local:");
        for (int32_t i = 0; i < 6; ++i)
            TQuenda2D::Text(0, top + 20 + 20 * i, labels[i] + coord(values[i]));
    }
    return 0;
}

int32_t TDebug::EntityInfo2(TEntity* ent, TSurface* surface) {
    TQuenda2D::Text(0, 40, "2. Surface Info");
    auto* mesh = dynamic_cast<TMesh*>(ent);
    if (!mesh) {
        TQuenda2D::Text(0, 80, "Entity is not a mesh!");
    } else if (!surface) {
        TQuenda2D::Text(0, 80, "No surface");
    } else {
        TQuenda2D::Text(
            0, 80, "Surface " + num(int64_t{surf_no}) + "/" + num(int64_t{mesh->CountSurfaces()}));
        TQuenda2D::Text(0, 100, "Vertices: " + num(int64_t{surface->CountVertices()}));
        TQuenda2D::Text(0, 120, "Triangles: " + num(int64_t{surface->CountTriangles()}));
        TQuenda2D::Text(0, 160, "Alpha Enabled: " + num(int64_t{surface->alpha_enable}));
        TQuenda2D::Text(0, 200, "Surf Vmin: " + num(int64_t{surface->vmin}));
        TQuenda2D::Text(0, 220, "Surf Vmax: " + num(int64_t{surface->vmax}));
    }
    return 0;
}

int32_t TDebug::EntityInfo3(TEntity* ent, TSurface* surface) {
    TQuenda2D::Text(0, 40, "3. Brush Info");
    auto* mesh = dynamic_cast<TMesh*>(ent);
    // A non-mesh shows 0 surfaces, and its null surface gives "No surface".
    TQuenda2D::Text(0, 80,
                    "Surface " + num(int64_t{surf_no}) + "/" +
                        num(int64_t{mesh ? mesh->CountSurfaces() : 0}) + " Brush:");
    if (!surface) {
        TQuenda2D::Text(0, 100, "No surface");
    } else if (!surface->brush) {
        TQuenda2D::Text(0, 100, "No brush");
    } else {
        brushLines(0, *surface->brush);
    }
    // The entity's brush in the right-hand column, its "No brush" too, so that it never covers
    // the surface's lines.
    TQuenda2D::Text(200, 80, "Entity Brush:");
    if (!ent->brush)
        TQuenda2D::Text(200, 100, "No brush");
    else
        brushLines(200, *ent->brush);
    return 0;
}

int32_t TDebug::EntityInfo4(TEntity* ent, TCamera* camera) {
    // The page is the fourth; its title is the one users know it by.
    TQuenda2D::Text(0, 40, "3. Camera Info");
    // EntityInView refreshes a mesh's bounds and tests it against the frustum of the camera's last
    // Update.
    if (camera)
        TQuenda2D::Text(0, 80, "EntityInView: " + num(camera->EntityInView(ent)));
    else
        TQuenda2D::Text(0, 80, "Camera entity not specified!");
    return 0;
}
