/*
 * Builds, edits, measures and flattens meshes: each mesh owns a list of surfaces whose flat
 * position, normal and triangle arrays are changed in place, plus a collision tree held by shared
 * pointer. Creation goes through New and Register, which parents the mesh and adds it to
 * world_entities; the primitive builders then fill surfaces with AddVertex and AddTriangle and
 * finish with UpdateNormals. FitMesh, ScaleMesh, RotateMesh and PositionMesh call MarkChanged, so
 * GetBounds rescans lazily and the collision tree is flagged, and they set reset_vbo bits on each
 * surface. Stored z is the negative of the z the public functions use, which GetBounds,
 * appendVertices and PositionMesh account for.
 */
#include "engine/mesh.h"

#include <algorithm>
#include <cmath>

#include "collision/normals.h"
#include "engine/b3d_loader.h"
#include "engine/bone.h"
#include "engine/brush.h"
#include "engine/col_tree.h"
#include "engine/surface.h"
#include "engine/texture.h"
#include "runtime/files.h"
#include "runtime/maths.h"

// LoadAnimMesh calls through this pointer; when it is null, loading an existing file returns
// nullptr.
TMesh::AnimMeshLoader TMesh::anim_mesh_loader = &TModel::LoadAnimMeshHook;

namespace {

// Vertices whose positions a surface really holds: direct writers may leave arrays shorter than
// the count says.
size_t coordVerts(const TSurface& s) {
    // A count of 10 with 24 coordinates gives 8; a negative count gives 0.
    return std::min(static_cast<size_t>(std::max(s.no_verts, 0)), s.vert_coords.size() / 3);
}
size_t normVerts(const TSurface& s) {
    return std::min(static_cast<size_t>(std::max(s.no_verts, 0)), s.vert_norm.size() / 3);
}
size_t storedTris(const TSurface& s) {
    return std::min(static_cast<size_t>(std::max(s.no_tris, 0)), s.tris.size() / 3);
}

float sinf_(float a) {
    return static_cast<float>(rt::sinDeg(a));
}
float cosf_(float a) {
    return static_cast<float>(rt::cosDeg(a));
}

// Position and normal rows of a matrix applied to the stored arrays (row 3 is the translation).
void transformSurface(TSurface& s, const TMatrix& m, bool normals_with_translation) {
    const auto& g = m.grid;
    const size_t nv = coordVerts(s);
    for (size_t v = 0; v < nv; ++v) {
        float* p = &s.vert_coords[v * 3];
        const float x = p[0], y = p[1], z = p[2];
        // The copied x, y, z are used because each output component reads all three inputs. The
        // matrix acts on stored coordinates, z not negated.
        for (int k = 0; k < 3; ++k) p[k] = x * g[0][k] + y * g[1][k] + z * g[2][k] + g[3][k];
    }
    const size_t nn = normVerts(s);
    for (size_t v = 0; v < nn; ++v) {
        float* n = &s.vert_norm[v * 3];
        const float x = n[0], y = n[1], z = n[2];
        for (int k = 0; k < 3; ++k) {
            // Normals take only the 3 x 3 block and are not renormalised, so a scaling matrix
            // leaves them off unit length.
            n[k] = x * g[0][k] + y * g[1][k] + z * g[2][k];
            if (normals_with_translation) n[k] += g[3][k];
        }
    }
}

// The brush test of Alpha: blending is needed for partial alpha, multiply or add blending, the
// "force alpha" effect (32) or a first texture with alpha from colour (flag 2).
bool brushNeedsBlend(const TBrush& b) {
    if (b.alpha < 1.0f) return true;
    if (b.blend == 2 || b.blend == 3) return true;
    if ((b.fx & 32) != 0) return true;
    return b.tex[0] && (b.tex[0]->flags & TTexture::kFlagAlpha) != 0;
}

// Value k of vertex v in an array of `per` values a vertex; 0 past the end of an array a direct
// writer left shorter than the count.
float heldValue(const std::vector<float>& array, int32_t v, size_t per, size_t k) {
    const size_t i = static_cast<size_t>(v) * per + k;
    return i < array.size() ? array[i] : 0.0f;
}

// Appends every vertex of s to t through the setters, reading what s holds of each.
void appendVertices(TSurface& s, TSurface& t, int32_t count) {
    for (int32_t v = 0; v < count; ++v) {
        // z of positions and normals is negated as read, the same negation GetBounds applies to
        // stored z. r, g and b are multiplied by 255 while alpha is passed as held, so a stored
        // red of 0.5 goes out as 127.5.
        const float x = heldValue(s.vert_coords, v, 3, 0), y = heldValue(s.vert_coords, v, 3, 1);
        const float z = -heldValue(s.vert_coords, v, 3, 2);
        const float r = heldValue(s.vert_col, v, 4, 0) * 255.0f;
        const float g = heldValue(s.vert_col, v, 4, 1) * 255.0f;
        const float b = heldValue(s.vert_col, v, 4, 2) * 255.0f;
        const float a = heldValue(s.vert_col, v, 4, 3);
        const float nx = heldValue(s.vert_norm, v, 3, 0), ny = heldValue(s.vert_norm, v, 3, 1);
        const float nz = -heldValue(s.vert_norm, v, 3, 2);
        const float u0 = heldValue(s.vert_tex_coords0, v, 2, 0);
        const float v0 = heldValue(s.vert_tex_coords0, v, 2, 1);
        const float u1 = heldValue(s.vert_tex_coords1, v, 2, 0);
        const float v1 = heldValue(s.vert_tex_coords1, v, 2, 1);
        // The vertex starts with zero texture coordinates, which both VertexTexCoords calls then
        // set, each with the w value s holds for that set.
        const int32_t n = t.AddVertex(x, y, z, 0, 0, 0);
        t.VertexColor(n, r, g, b, a);
        t.VertexNormal(n, nx, ny, nz);
        t.VertexTexCoords(n, u0, v0, s.VertexW(v, 0), 0);
        t.VertexTexCoords(n, u1, v1, s.VertexW(v, 1), 1);
    }
}

// A normal factor of FitMesh for one axis: the mesh's extent over the box's. A flat axis (the
// same band FitMesh's positions treat as flat) or a factor that is not a finite, non-zero number
// (a box side of 0) leaves that normal component as it is.
float normalFactor(float extent, float side) {
    // Extent 2 over side 4 gives 0.5, the inverse of the factor 2 by which FitMesh moves
    // positions, which keeps normals perpendicular under an axis scale; a side of 0 gives infinity
    // and so 1.
    if (extent > -0.0001f && extent < 0.0001f) return 1.0f;
    const float f = extent / side;
    if (!std::isfinite(f) || f == 0.0f) return 1.0f;
    return f;
}

}  // namespace

TMesh::TMesh() : col_tree(std::make_shared<TColTree>()) {}

TMesh::~TMesh() = default;

void TMesh::MarkChanged() {
    // reset_bounds makes the next GetBounds rescan the vertices; the collision tree gets its own
    // reset flag.
    reset_bounds = 1;
    if (col_tree) col_tree->reset_col_tree = 1;
}

void TMesh::Register(const std::shared_ptr<TMesh>& mesh, TEntity* parent_ent,
                     const char* class_name_) {
    mesh->class_name = class_name_;
    mesh->AddParent(parent_ent);
    mesh->EntityListAdd(world_entities);
    if (parent_ent) {
        mesh->mat.Overwrite(parent_ent->mat);
        mesh->UpdateMat(0);
    } else {
        mesh->UpdateMat(1);
    }
}

// ---- Creation ---------------------------------------------------------------------------------

std::shared_ptr<TMesh> TMesh::CreateMesh(TEntity* parent_ent) {
    auto mesh = New();
    Register(mesh, parent_ent);
    return mesh;
}

std::shared_ptr<TEntity> TMesh::LoadAnimMesh(const std::string& file, TEntity* parent_ent) {
    std::string name = file;
    // Only a name ending in .3ds is rewritten, and then every .3ds in it becomes .b3d:
    // dir.3ds/a.3ds turns into dir.b3d/a.b3d. The search resumes 4 characters on, past a
    // replacement of equal length.
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".3ds") == 0) {
        for (size_t at = name.find(".3ds"); at != std::string::npos; at = name.find(".3ds", at + 4))
            name.replace(at, 4, ".b3d");
    }
    // When rt::fileType reports 0, a cube with no parent is returned instead of nullptr, and
    // parent_ent is not used.
    if (rt::fileType(name) == 0) return CreateCube(nullptr);
    if (!anim_mesh_loader) return nullptr;
    return anim_mesh_loader(name, parent_ent);
}

std::shared_ptr<TMesh> TMesh::LoadMesh(const std::string& file, TEntity* parent_ent) {
    // The model is loaded without a parent and hidden, its meshes are copied into one mesh in
    // world coordinates, and the loaded tree is freed before the result is registered under
    // parent_ent.
    const auto ent = LoadAnimMesh(file, nullptr);
    if (!ent) return nullptr;
    ent->HideEntity();
    std::shared_ptr<TMesh> mesh;
    if (auto* root = dynamic_cast<TMesh*>(ent.get()))
        mesh = root->CollapseAnimMesh(nullptr);
    else  // a model whose root is a pivot or a bone: collapse the meshes below it
        mesh = CollapseChildren(ent.get(), New());
    ent->FreeEntity();
    Register(mesh, parent_ent);
    return mesh;
}

std::shared_ptr<TMesh> TMesh::CreateCube(TEntity* parent_ent) {
    struct V {
        float x, y, z, nx, ny, nz, u, v;
    };
    // Four vertices per face, so each face has its own normals and texture coordinates; the cube
    // spans -1 to 1 on each axis and the second texture set repeats the first.
    static const V verts[24] = {
        {-1, -1, -1, 0, 0, -1, 0, 1}, {-1, 1, -1, 0, 0, -1, 0, 0}, {1, 1, -1, 0, 0, -1, 1, 0},
        {1, -1, -1, 0, 0, -1, 1, 1},  {-1, -1, 1, 0, 0, 1, 1, 1},  {-1, 1, 1, 0, 0, 1, 1, 0},
        {1, 1, 1, 0, 0, 1, 0, 0},     {1, -1, 1, 0, 0, 1, 0, 1},   {-1, -1, 1, 0, -1, 0, 0, 1},
        {-1, 1, 1, 0, 1, 0, 0, 0},    {1, 1, 1, 0, 1, 0, 1, 0},    {1, -1, 1, 0, -1, 0, 1, 1},
        {-1, -1, -1, 0, -1, 0, 0, 0}, {-1, 1, -1, 0, 1, 0, 0, 1},  {1, 1, -1, 0, 1, 0, 1, 1},
        {1, -1, -1, 0, -1, 0, 1, 0},  {-1, -1, 1, -1, 0, 0, 0, 1}, {-1, 1, 1, -1, 0, 0, 0, 0},
        {1, 1, 1, 1, 0, 0, 1, 0},     {1, -1, 1, 1, 0, 0, 1, 1},   {-1, -1, -1, -1, 0, 0, 1, 1},
        {-1, 1, -1, -1, 0, 0, 1, 0},  {1, 1, -1, 1, 0, 0, 0, 0},   {1, -1, -1, 1, 0, 0, 0, 1},
    };
    static const int32_t tris[12][3] = {{0, 1, 2},    {0, 2, 3},    {6, 5, 4},    {7, 6, 4},
                                        {14, 13, 9},  {10, 14, 9},  {8, 12, 15},  {8, 15, 11},
                                        {22, 18, 19}, {23, 22, 19}, {16, 17, 21}, {16, 21, 20}};
    auto mesh = CreateMesh(parent_ent);
    auto surf = mesh->CreateSurface(nullptr);
    for (const V& v : verts) {
        const int32_t n = surf->AddVertex(v.x, v.y, v.z, v.u, v.v, 0);
        surf->VertexNormal(n, v.nx, v.ny, v.nz);
        surf->VertexTexCoords(n, v.u, v.v, 0, 1);
    }
    for (const auto& t : tris) surf->AddTriangle(t[0], t[1], t[2]);
    return mesh;
}

std::shared_ptr<TMesh> TMesh::CreateSphere(int32_t segments, TEntity* parent_ent) {
    // segments counts the divisions from pole to pole; around the equator there are twice as many
    // sectors.
    if (segments < 2 || segments > 100) return nullptr;
    auto mesh = CreateMesh(parent_ent);
    auto surf = mesh->CreateSurface(nullptr);
    TSurface& s = *surf;
    const int32_t seg = segments;
    // With segments 8: d = 22.5 degrees, du = 1/16 and dv = 1/8.
    const float d = 360.0f / static_cast<float>(seg * 2);  // angle step
    const float du = 1.0f / static_cast<float>(seg * 2);
    const float dv = 1.0f / static_cast<float>(seg);
    // Point at polar step p and azimuth a.
    auto P = [d](int32_t p, float a, float& x, float& y, float& z) {
        const float pd = static_cast<float>(p) * d;
        // p * d is the angle from +y and a the azimuth; at the starting a = 90, x is 0 and the
        // point lies in the +z half.
        x = -cosf_(a) * sinf_(pd);
        y = cosf_(pd);
        z = sinf_(a) * sinf_(pd);
    };

    float a = 90.0f;
    float u = 1.0f;
    // Two segments leave no rings off the equator: four sectors, each with its own poles and two
    // equator vertices, eight triangles in all.
    if (seg == 2) {
        for (int32_t i = 0; i < seg * 2; ++i) {
            const int32_t north = s.AddVertex(0, 1, 0, u - du / 2, 0);
            const int32_t south = s.AddVertex(0, -1, 0, u - du / 2, 1);
            const int32_t e1 = s.AddVertex(-cosf_(a), 0, sinf_(a), u, 0.5f);
            a += d;
            if (a >= 360.0f) a -= 360.0f;
            u -= du;
            const int32_t e2 = s.AddVertex(-cosf_(a), 0, sinf_(a), u, 0.5f);
            s.AddTriangle(north, e1, e2);
            s.AddTriangle(e2, e1, south);
        }
        mesh->UpdateNormals();
        return mesh;
    }

    // Caps.
    for (int32_t i = 0; i < seg * 2; ++i) {
        float x, y, z;
        // Each sector gets its own pole vertices, placed at the centre u of that sector.
        const int32_t north = s.AddVertex(0, 1, 0, u - du / 2, 0);
        const int32_t south = s.AddVertex(0, -1, 0, u - du / 2, 1);
        P(1, a, x, y, z);
        const int32_t top1 = s.AddVertex(x, y, z, u, dv);
        const int32_t bottom1 = s.AddVertex(x, -y, z, u, 1 - dv);
        a += d;
        u -= du;
        P(1, a, x, y, z);
        const int32_t top2 = s.AddVertex(x, y, z, u, dv);
        const int32_t bottom2 = s.AddVertex(x, -y, z, u, 1 - dv);
        s.AddTriangle(north, top1, top2);
        s.AddTriangle(bottom2, bottom1, south);
    }

    // Bands between the caps.
    u = 1.0f;
    a = 90.0f;
    for (int32_t i = 0; i < seg * 2; ++i) {
        float v = dv;
        // Bands run from ring 1 to ring seg - 1; since (seg - 1) * d = 180 - d, ring seg - 1 is
        // ring 1 with y mirrored, where the bottom cap was built.
        for (int32_t j = 1; j <= seg - 2; ++j) {
            float x, y, z;
            P(j, a, x, y, z);
            // Each quad adds four unshared vertices, both texture sets and two triangles; with
            // segments 8 the bands add 4 x 6 x 16 = 384 vertices.
            const int32_t A = s.AddVertex(x, y, z, u, v);
            s.VertexTexCoords(A, u, v, 0, 1);
            P(j + 1, a, x, y, z);
            const int32_t B = s.AddVertex(x, y, z, u, v + dv);
            s.VertexTexCoords(B, u, v + dv, 0, 1);
            P(j, a + d, x, y, z);
            const int32_t C = s.AddVertex(x, y, z, u - du, v);
            s.VertexTexCoords(C, u - du, v, 0, 1);
            P(j + 1, a + d, x, y, z);
            const int32_t D = s.AddVertex(x, y, z, u - du, v + dv);
            s.VertexTexCoords(D, u - du, v + dv, 0, 1);
            s.AddTriangle(C, A, B);
            s.AddTriangle(D, C, B);
            v += dv;
        }
        u -= du;
        a += d;
    }
    mesh->UpdateNormals();
    return mesh;
}

std::shared_ptr<TMesh> TMesh::CreateCylinder(int32_t segments, int32_t solid, TEntity* parent_ent) {
    // solid 1 adds a second surface for the caps; any other value leaves the ends open.
    if (segments < 3 || segments > 100) return nullptr;
    auto mesh = CreateMesh(parent_ent);
    auto side = mesh->CreateSurface(nullptr);
    const int32_t seg = segments;
    const float d = 360.0f / static_cast<float>(seg);

    if (solid == 1) {
        auto caps = mesh->CreateSurface(nullptr);
        TSurface& c = *caps;
        // A top (y = 1) and bottom (y = -1) vertex at angle a, both texture sets planar.
        auto pair = [&c](float a, int32_t& top, int32_t& bottom) {
            const float x = -cosf_(a), z = sinf_(a);
            // x / 2 + 0.5 maps -1..1 to 0..1, laying the unit texture square over the disc.
            const float u = x / 2 + 0.5f, v = z / 2 + 0.5f;
            top = c.AddVertex(x, 1, z, u, v);
            c.VertexTexCoords(top, u, v, 0, 1);
            bottom = c.AddVertex(x, -1, z, u, v);
            c.VertexTexCoords(bottom, u, v, 0, 1);
        };
        // Each cap is a fan from the first pair: seg - 2 triangles per end, the bottom wound
        // opposite to the top.
        float a = 90.0f;
        int32_t top0, bottom0, prev_top, prev_bottom;
        pair(a, top0, bottom0);
        a += d;
        pair(a, prev_top, prev_bottom);
        for (int32_t i = 1; i <= seg - 2; ++i) {
            a += d;
            int32_t top, bottom;
            pair(a, top, bottom);
            c.AddTriangle(top0, prev_top, top);
            c.AddTriangle(bottom, prev_bottom, bottom0);
            prev_top = top;
            prev_bottom = bottom;
        }
    }

    TSurface& s = *side;
    for (int32_t ring = 0; ring < 2; ++ring) {
        const float y = ring == 0 ? 1.0f : -1.0f;
        const float v = ring == 0 ? 0.0f : 1.0f;
        // Each ring has seg + 1 vertices: the last sits where the first does but with u = 0
        // against 1, giving the texture seam its own vertices.
        for (int32_t i = 0; i <= seg; ++i) {
            const float a = 90.0f + static_cast<float>(i) * d;
            const float u = 1.0f - static_cast<float>(i) / static_cast<float>(seg);
            const int32_t n = s.AddVertex(-cosf_(a), y, sinf_(a), u, v);
            s.VertexTexCoords(n, u, v, 0, 1);
        }
    }
    // The top ring holds 0 to seg, the bottom seg + 1 to 2 * seg + 1. With segments 3, bottom is 4
    // and the first quad is (1, 0, 4) and (5, 1, 4).
    const int32_t bottom = seg + 1;  // first vertex of the bottom ring
    for (int32_t i = 1; i <= seg; ++i) {
        s.AddTriangle(i, i - 1, bottom + i - 1);
        s.AddTriangle(bottom + i, i, bottom + i - 1);
    }
    mesh->UpdateNormals();
    return mesh;
}

std::shared_ptr<TMesh> TMesh::CreateCone(int32_t segments, int32_t solid, TEntity* parent_ent) {
    if (segments < 3 || segments > 100) return nullptr;
    auto mesh = CreateMesh(parent_ent);
    auto side = mesh->CreateSurface(nullptr);
    std::shared_ptr<TSurface> base;
    if (solid == 1) base = mesh->CreateSurface(nullptr);
    TSurface& s = *side;
    const int32_t seg = segments;
    const float d = 360.0f / static_cast<float>(seg);
    const float du = 1.0f / static_cast<float>(seg);

    // A vertex in both texture sets.
    auto both = [](TSurface& surf, float x, float y, float z, float u, float v) {
        const int32_t n = surf.AddVertex(x, y, z, u, v);
        surf.VertexTexCoords(n, u, v, 0, 1);
        return n;
    };
    // A base-surface vertex at angle a with planar texture coordinates.
    auto baseVertex = [&both, &base](float a) {
        const float x = -cosf_(a), z = sinf_(a);
        return both(*base, x, -1, z, x / 2 + 0.5f, z / 2 + 0.5f);
    };

    float a = 90.0f;
    float u = 1.0f;
    // Each side triangle has its own apex vertex, with u at the middle of its sector.
    int32_t apex = both(s, 0, 1, 0, u - du / 2, 0);
    int32_t prev = both(s, -cosf_(a), -1, sinf_(a), u, 1);
    int32_t b0 = 0, prev_b = 0;
    if (base) b0 = baseVertex(a);
    a += d;
    // One side triangle is built here and seg - 1 in the loop, seg in all; the last next vertex
    // returns to angle 90 + 360 with u = 0, the seam twin of the first rim vertex.
    int32_t next = both(s, -cosf_(a), -1, sinf_(a), u - du, 1);
    if (base) prev_b = baseVertex(a);
    s.AddTriangle(next, apex, prev);
    prev = next;
    for (int32_t i = 1; i <= seg - 1; ++i) {
        u -= du;
        apex = both(s, 0, 1, 0, u - du / 2, 0);
        a += d;
        next = both(s, -cosf_(a), -1, sinf_(a), u - du, 1);
        s.AddTriangle(next, apex, prev);
        prev = next;
        if (base) {
            const int32_t b = baseVertex(a);
            // The base is a fan around b0, the first base vertex.
            base->AddTriangle(b, prev_b, b0);
            prev_b = b;
        }
    }
    mesh->UpdateNormals();
    return mesh;
}

// ---- Editing ----------------------------------------------------------------------------------

std::shared_ptr<TMesh> TMesh::CopyMesh(TEntity* parent_ent) {
    // Unlike CopyEntity, the copy gets new surfaces with copied vertices and brushes through
    // AddMesh, so editing one mesh leaves the other alone.
    auto mesh = CreateMesh(parent_ent);
    AddMesh(mesh.get());
    return mesh;
}

int32_t TMesh::AddMesh(TMesh* mesh2) {
    if (!mesh2) return 0;
    const int32_t count = CountSurfaces();
    for (int32_t sn = 1; sn <= count; ++sn) {
        const auto s = GetSurface(sn);
        if (!s) continue;
        // Counts taken first: the target may be this very surface. Triangles the surface does
        // not hold in its array are not there to copy.
        const int32_t nv = s->CountVertices();
        const int32_t nt = static_cast<int32_t>(storedTris(*s));
        // Empty surfaces are skipped, so they create no empty target surfaces.
        if (nv == 0 && nt == 0) continue;

        std::shared_ptr<TSurface> t;
        const int32_t target_count = mesh2->CountSurfaces();
        for (int32_t tn = 1; tn <= target_count && !t; ++tn) {
            auto candidate = mesh2->GetSurface(tn);
            // Surfaces merge by brush: the first target surface whose brush CompareBrushes reports
            // equal receives the vertices, and indices are shifted by its vertex count.
            if (candidate && TBrush::CompareBrushes(s->brush.get(), candidate->brush.get()) == 1)
                t = candidate;
        }
        int32_t offset = 0;
        if (t) {
            // A target already holding 24 vertices turns triangle (0, 1, 2) into (24, 25, 26).
            offset = t->CountVertices();
        } else {
            t = mesh2->CreateSurface(nullptr);
            if (s->brush) t->brush = s->brush->Copy();
        }
        appendVertices(*s, *t, nv);
        for (int32_t tri = 0; tri < nt; ++tri) {
            const int32_t a = s->TriangleVertex(tri, 0);
            const int32_t b = s->TriangleVertex(tri, 1);
            const int32_t c = s->TriangleVertex(tri, 2);
            // A triangle naming a vertex the surface does not have names none of the target.
            if (a >= nv || b >= nv || c >= nv) continue;
            t->AddTriangle(offset + a, offset + b, offset + c);
        }
        // -1 sets every reset_vbo flag, as the target may have grown in every attribute.
        t->reset_vbo = -1;
    }
    mesh2->MarkChanged();
    return 0;
}

int32_t TMesh::FlipMesh() {
    for (const auto& surf : surf_list) {
        TSurface& s = *surf;
        const size_t nt = storedTris(s);
        // Swapping the first and third index reverses each triangle's winding; the normals are
        // negated to match.
        for (size_t t = 0; t < nt; ++t) std::swap(s.tris[t * 3], s.tris[t * 3 + 2]);
        const size_t nn = normVerts(s);
        for (size_t i = 0; i < nn * 3; ++i) s.vert_norm[i] = -s.vert_norm[i];
        s.reset_vbo |= TSurface::kVboNormals | TSurface::kVboTris;
    }
    // Positions do not move, so only the collision tree is flagged and the bounds stay valid.
    if (col_tree) col_tree->reset_col_tree = 1;
    return 0;
}

int32_t TMesh::PaintMesh(const std::shared_ptr<TBrush>& bru) {
    if (!bru) return 0;
    for (const auto& surf : surf_list) surf->PaintSurface(bru);
    return 0;
}

int32_t TMesh::FitMesh(float x, float y, float z, float width, float height, float depth,
                       int32_t uniform) {
    float W = MeshWidth(), H = MeshHeight(), D = MeshDepth();
    if (uniform == 1) {
        // The largest extent-to-side ratio decides, so the mesh fits the box on every axis; the
        // other two sides shrink to keep its proportions and are centred. Mesh 4 x 2 x 2 into box
        // 2 x 2 x 2: wr = 2, height and depth become 1, and y and z move by 0.5.
        const float wr = W / width, hr = H / height, dr = D / depth;
        // The ratio that decides divides the other two extents: one that is 0 or not finite (a
        // mesh flat in that axis, a box side of 0) would make them NaN or infinite, so the box
        // is then taken as given.
        const float r = (wr >= hr && wr >= dr) ? wr : (hr > dr ? hr : dr);
        const bool usable = std::isfinite(r) && r != 0.0f;
        if (!usable) {
            // the box as given
        } else if (wr >= hr && wr >= dr) {
            y += (height - H / wr) / 2;
            z += (depth - D / wr) / 2;
            height = H / wr;
            depth = D / wr;
        } else if (hr > dr) {
            x += (width - W / hr) / 2;
            z += (depth - D / hr) / 2;
            width = W / hr;
            depth = D / hr;
        } else {
            x += (width - W / dr) / 2;
            y += (height - H / dr) / 2;
            width = W / dr;
            height = H / dr;
        }
    }
    W = MeshWidth(), H = MeshHeight(), D = MeshDepth();
    const float fx_ = normalFactor(W, width), fy_ = normalFactor(H, height),
                fz_ = normalFactor(D, depth);

    // Bounds are taken again through the vertex accessors, in the frame VertexCoords writes, so
    // relative positions and the writes below agree.
    float minx = 1410065408.0f, miny = 1410065408.0f, minz = 1410065408.0f;
    float maxx = -1410065408.0f, maxy = -1410065408.0f, maxz = -1410065408.0f;
    for (const auto& surf : surf_list) {
        const int32_t nv = static_cast<int32_t>(coordVerts(*surf));
        for (int32_t v = 0; v < nv; ++v) {
            const float vx = surf->VertexX(v), vy = surf->VertexY(v), vz = surf->VertexZ(v);
            minx = std::min(minx, vx), maxx = std::max(maxx, vx);
            miny = std::min(miny, vy), maxy = std::max(maxy, vy);
            minz = std::min(minz, vz), maxz = std::max(maxz, vz);
        }
    }
    // A coordinate maps to 0..1 across the mesh's extent: in -1 to 3, 1 maps to 0.5 and lands at x
    // + 0.5 * width. A flat axis maps every vertex to 0, the box's low side.
    auto relative = [](float value, float lo, float hi) {
        const float e = hi - lo;
        if (e > -0.0001f && e < 0.0001f) return 0.0f;
        return (value - lo) / e;
    };
    for (const auto& surf : surf_list) {
        TSurface& s = *surf;
        // Only vertices with both a position and a normal stored are moved, as each gets both
        // written.
        const int32_t nv = static_cast<int32_t>(std::min(coordVerts(s), normVerts(s)));
        for (int32_t v = 0; v < nv; ++v) {
            const float rx_ = relative(s.VertexX(v), minx, maxx);
            const float ry_ = relative(s.VertexY(v), miny, maxy);
            const float rz_ = relative(s.VertexZ(v), minz, maxz);
            s.VertexCoords(v, x + rx_ * width, y + ry_ * height, z + rz_ * depth);
            s.VertexNormal(v, s.VertexNX(v) * fx_, s.VertexNY(v) * fy_, s.VertexNZ(v) * fz_);
        }
        s.reset_vbo |= TSurface::kVboCoords | TSurface::kVboNormals;
    }
    MarkChanged();
    return 0;
}

int32_t TMesh::ScaleMesh(float sx_, float sy_, float sz_) {
    for (const auto& surf : surf_list) {
        TSurface& s = *surf;
        const size_t nv = coordVerts(s);
        for (size_t v = 0; v < nv; ++v) {
            // Scaling stored z by sz_ also scales the public z, since negation and scaling
            // commute; normals are left as they are.
            s.vert_coords[v * 3] *= sx_;
            s.vert_coords[v * 3 + 1] *= sy_;
            s.vert_coords[v * 3 + 2] *= sz_;
        }
        s.reset_vbo |= TSurface::kVboCoords;
    }
    MarkChanged();
    return 0;
}

int32_t TMesh::RotateMesh(float pitch, float yaw, float roll) {
    TMatrix m;
    m.LoadIdentity();
    // The matrix holds only rotation, so its translation row is zero and adding it to normals in
    // transformSurface changes nothing.
    m.Rotate(-pitch, yaw, roll);
    for (const auto& surf : surf_list) {
        transformSurface(*surf, m, true);
        surf->reset_vbo |= TSurface::kVboCoords | TSurface::kVboNormals;
    }
    MarkChanged();
    return 0;
}

int32_t TMesh::PositionMesh(float px_, float py_, float pz_) {
    for (const auto& surf : surf_list) {
        TSurface& s = *surf;
        const size_t nv = coordVerts(s);
        for (size_t v = 0; v < nv; ++v) {
            s.vert_coords[v * 3] += px_;
            s.vert_coords[v * 3 + 1] += py_;
            // Stored z is the negative of the public z, so PositionMesh(0, 0, 2) lowers stored z
            // by 2 and raises the public z by 2.
            s.vert_coords[v * 3 + 2] -= pz_;
        }
        s.reset_vbo |= TSurface::kVboCoords;
    }
    MarkChanged();
    return 0;
}

int32_t TMesh::UpdateNormals() {
    const int32_t count = CountSurfaces();
    for (int32_t sn = 1; sn <= count; ++sn) {
        const auto surf = GetSurface(sn);
        if (!surf) continue;
        TSurface& s = *surf;
        // Capped by both arrays so the kernel writes no normal past vert_norm; no MarkChanged is
        // needed, as positions are unchanged.
        const auto nv = static_cast<int32_t>(std::min(coordVerts(s), normVerts(s)));
        const auto nt = static_cast<int32_t>(storedTris(s));
        // The kernel leaves out triangles with a corner past the vertices it is given.
        ColSmoothNormals(nt, nv, reinterpret_cast<const int16_t*>(s.tris.data()),
                         s.vert_coords.data(), s.vert_norm.data());
        s.reset_vbo |= TSurface::kVboNormals;
    }
    return 0;
}

std::shared_ptr<TSurface> TMesh::CreateSurface(const std::shared_ptr<TBrush>& bru) {
    auto surf = TSurface::New();
    surf_list.push_back(surf);
    // CountSurfaces reports no_surfs, so it has to rise with every push_back.
    ++no_surfs;
    if (bru) {
        // The surface and the mesh each get a separate copy; the mesh's brush is replaced by the
        // latest one given.
        surf->brush = bru->Copy();
        brush = bru->Copy();
    }
    MarkChanged();
    return surf;
}

// ---- Measuring and searching ------------------------------------------------------------------

float TMesh::MeshWidth() {
    GetBounds();
    // With no stored vertices GetBounds leaves min at 1e9 and max at -1e9, so the width comes out
    // as -2e9.
    return max_x - min_x;
}

float TMesh::MeshHeight() {
    GetBounds();
    return max_y - min_y;
}

float TMesh::MeshDepth() {
    GetBounds();
    return max_z - min_z;
}

int32_t TMesh::CountSurfaces() {
    return no_surfs;
}

std::shared_ptr<TSurface> TMesh::GetSurface(int32_t surf_no) {
    // A valid surf_no proves the list non-empty, and the size test below short-circuits first, so
    // front and back are reached only on non-empty vectors.
    if (surf_no < 1 || static_cast<size_t>(surf_no) > surf_list.size()) return nullptr;
    // The list is appended to or replaced whole: the index is made again when its size or its
    // ends differ from the list's.
    if (surf_index_.size() != surf_list.size() || surf_index_.front() != surf_list.front() ||
        surf_index_.back() != surf_list.back())
        surf_index_.assign(surf_list.begin(), surf_list.end());
    return surf_index_[static_cast<size_t>(surf_no - 1)];
}

std::shared_ptr<TSurface> TMesh::FindSurface(const std::shared_ptr<TBrush>& bru) {
    // The first matching surface is returned, even when later ones also match.
    for (const auto& surf : surf_list)
        if (TBrush::CompareBrushes(surf->brush.get(), bru.get()) == 1) return surf;
    return nullptr;
}

int32_t TMesh::CountVertices() {
    int32_t total = 0;
    const int32_t count = CountSurfaces();
    for (int32_t sn = 1; sn <= count; ++sn)
        if (const auto surf = GetSurface(sn)) total += surf->CountVertices();
    return total;
}

int32_t TMesh::CountTriangles() {
    int32_t total = 0;
    const int32_t count = CountSurfaces();
    for (int32_t sn = 1; sn <= count; ++sn)
        if (const auto surf = GetSurface(sn)) total += surf->CountTriangles();
    return total;
}

int32_t TMesh::CopyBonesList(TEntity* ent, std::vector<std::shared_ptr<TBone>>& bone_list,
                             int32_t& no_bones_) {
    if (!ent) return 0;
    // Depth first, pre-order: a bone is appended before the bones below it. no_bones_ must equal
    // bone_list's size on entry, as the resize uses it to put each bone at the end.
    for (const auto& child : ListSnapshot(ent->child_list)) {
        if (auto bone = std::dynamic_pointer_cast<TBone>(child)) {
            ++no_bones_;
            bone_list.resize(static_cast<size_t>(no_bones_));
            bone_list.back() = bone;
        }
        CopyBonesList(child.get(), bone_list, no_bones_);
    }
    return 0;
}

std::shared_ptr<TMesh> TMesh::CollapseAnimMesh(std::shared_ptr<TMesh> mesh2) {
    if (!mesh2) mesh2 = New();
    // This mesh's own vertices are moved by mat in place before copying, so the mesh itself stays
    // transformed; CollapseChildren treats every child mesh below the same way.
    TransformMesh(mat);
    AddMesh(mesh2.get());
    CollapseChildren(this, mesh2);
    return mesh2;
}

std::shared_ptr<TMesh> TMesh::CollapseChildren(TEntity* ent0, std::shared_ptr<TMesh> mesh2) {
    if (!mesh2) mesh2 = New();
    if (!ent0) return mesh2;
    // The recursion also walks through children that are not meshes, so meshes under pivots and
    // bones are collected.
    for (const auto& child : ListSnapshot(ent0->child_list)) {
        if (auto* mesh = dynamic_cast<TMesh*>(child.get())) {
            mesh->TransformMesh(mesh->mat);
            mesh->AddMesh(mesh2.get());
        }
        CollapseChildren(child.get(), mesh2);
    }
    return mesh2;
}

int32_t TMesh::TransformMesh(const TMatrix& mat0) {
    const TMatrix m = mat0;  // mat0 may be this mesh's own matrix
    const int32_t count = CountSurfaces();
    for (int32_t sn = 1; sn <= count; ++sn)
        if (const auto surf = GetSurface(sn)) transformSurface(*surf, m, false);
    return 0;
}

int32_t TMesh::GetBounds() {
    if (reset_bounds != 1) return 0;
    reset_bounds = 0;
    // The rescan runs only while reset_bounds is 1, which MarkChanged sets; any stored vertex
    // replaces the 1e9 starts.
    min_x = min_y = min_z = 1.0e9f;
    max_x = max_y = max_z = -1.0e9f;
    for (const auto& surf : surf_list) {
        const size_t nv = coordVerts(*surf);
        const float* c = surf->vert_coords.data();
        for (size_t v = 0; v < nv; ++v) {
            const float x = c[v * 3], y = c[v * 3 + 1], z = -c[v * 3 + 2];
            if (x < min_x) min_x = x;
            if (x > max_x) max_x = x;
            if (y < min_y) min_y = y;
            if (y > max_y) max_y = y;
            if (z < min_z) min_z = z;
            if (z > max_z) max_z = z;
        }
    }
    // A negative cull_radius is kept as it is. Otherwise it is the half-diagonal of a cube whose
    // side is the largest extent: extents 2, 1, 1 give r = 1 and a radius of sqrt(3), about 1.732.
    if (cull_radius >= 0) {
        const float width = max_x - min_x, height = max_y - min_y, depth = max_z - min_z;
        float r = width;
        if (height > r) r = height;
        if (depth > r) r = depth;
        r /= 2;
        cull_radius = std::sqrt(r * r + r * r + r * r);
    }
    return 0;
}

int32_t TMesh::Alpha() {
    int32_t a = 0;
    if (brush && brushNeedsBlend(*brush)) a = 1;
    // Once a is 1 it stays 1, so every later surface is marked too: opaque, blended, opaque
    // surfaces get 0, 1, 1. A blending mesh brush or a non-zero fade_alpha marks every surface.
    for (const auto& surf : surf_list) {
        surf->alpha_enable = 0;
        if (surf->brush && brushNeedsBlend(*surf->brush)) a = 1;
        if (fade_alpha != 0) a = 1;
        if (a == 1) surf->alpha_enable = 1;
    }
    return a;
}

// ---- Entity overrides -------------------------------------------------------------------------

std::shared_ptr<TEntity> TMesh::CopyEntity(TEntity* parent_ent) {
    auto copy = New();
    CopyBaseInto(copy, parent_ent);
    TMesh& c = *copy;

    c.auto_fade = auto_fade;
    c.fade_near = fade_near;
    c.fade_far = fade_far;
    c.brush = brush ? brush->Copy() : nullptr;
    c.anim = anim;
    c.anim_render = anim_render;
    c.anim_mode = anim_mode;
    c.anim_time = anim_time;
    c.anim_speed = anim_speed;
    c.anim_seq = anim_seq;
    c.anim_trans = anim_trans;
    c.anim_dir = anim_dir;
    c.anim_seqs_first = anim_seqs_first;
    c.anim_seqs_last = anim_seqs_last;
    c.no_seqs = no_seqs;
    c.anim_update = anim_update;

    c.min_x = min_x, c.min_y = min_y, c.min_z = min_z;
    c.max_x = max_x, c.max_y = max_y, c.max_z = max_z;
    c.no_surfs = no_surfs;
    // The copy shares the original's surfaces and collision tree, so vertex edits to either show
    // in both; only the animated surfaces below are new objects.
    c.surf_list = surf_list;  // the same surface objects
    c.col_tree = col_tree;
    c.reset_bounds = reset_bounds;
    for (const auto& anim_surf : anim_surf_list) {
        auto s = TSurface::New();
        if (anim_surf) {
            // Each animated surface is rebuilt from its source's positions, bone indices and
            // weights, and reset_vbo = -1 flags all its buffers.
            s->no_verts = anim_surf->no_verts;
            s->vert_coords = anim_surf->vert_coords;
            s->vert_bone1_no = anim_surf->vert_bone1_no;
            s->vert_bone2_no = anim_surf->vert_bone2_no;
            s->vert_bone3_no = anim_surf->vert_bone3_no;
            s->vert_bone4_no = anim_surf->vert_bone4_no;
            s->vert_weight1 = anim_surf->vert_weight1;
            s->vert_weight2 = anim_surf->vert_weight2;
            s->vert_weight3 = anim_surf->vert_weight3;
            s->vert_weight4 = anim_surf->vert_weight4;
            s->vert_array_size = anim_surf->vert_array_size;
            s->tri_array_size = anim_surf->tri_array_size;
            s->vmin = anim_surf->vmin;
            s->vmax = anim_surf->vmax;
        }
        s->reset_vbo = -1;
        c.anim_surf_list.push_back(s);
    }
    // Bones are gathered from the entities below the copy; counter starts at 0, so the bones list
    // is expected to be empty.
    int32_t counter = 0;
    CopyBonesList(copy.get(), c.bones, counter);
    return copy;
}

int32_t TMesh::FreeEntity() {
    // The lists the entity leaves may hold its last owners.
    const auto self = weak_from_this().lock();
    TEntity::FreeEntity();
    // The mesh's own lists are cleared after the base free, while self keeps the object alive.
    anim_surf_list.clear();
    bones.clear();
    surf_index_.clear();
    return 0;
}
