// Meshes: primitives, editing in place, bounds and cull radius, alpha classification, merging,
// copying, collapsing and loading. No GL context needed.

#include "engine/mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "collision/mesh.h"
#include "engine/bone.h"
#include "engine/brush.h"
#include "engine/col_tree.h"
#include "engine/global.h"
#include "engine/light.h"
#include "engine/surface.h"
#include "engine/texture.h"
#include "tests/support/test_support.h"

namespace {

class MeshTest : public ::testing::Test {
protected:
    void SetUp() override {
        EngineInit();
        EngineReset();
        saved_loader_ = TMesh::anim_mesh_loader;
        TMesh::anim_mesh_loader = nullptr;
    }
    void TearDown() override {
        TMesh::anim_mesh_loader = saved_loader_;
        EngineReset();
    }

    TMesh::AnimMeshLoader saved_loader_ = nullptr;
};

bool InWorld(const TEntity* e) {
    return ListContains(TEntity::world_entities, e);
}

struct Extent {
    float min_x, max_x, min_y, max_y, min_z, max_z;
};

// Extent of every vertex in the caller's coordinates, read through the getters.
Extent VertexExtent(TMesh& m) {
    Extent e{1e30f, -1e30f, 1e30f, -1e30f, 1e30f, -1e30f};
    for (int32_t s = 1; s <= m.CountSurfaces(); ++s) {
        auto surf = m.GetSurface(s);
        for (int32_t v = 0; v < surf->CountVertices(); ++v) {
            e.min_x = std::min(e.min_x, surf->VertexX(v)),
            e.max_x = std::max(e.max_x, surf->VertexX(v));
            e.min_y = std::min(e.min_y, surf->VertexY(v)),
            e.max_y = std::max(e.max_y, surf->VertexY(v));
            e.min_z = std::min(e.min_z, surf->VertexZ(v)),
            e.max_z = std::max(e.max_z, surf->VertexZ(v));
        }
    }
    return e;
}

void ExpectExtent(TMesh& m, Extent want) {
    const Extent e = VertexExtent(m);
    EXPECT_NEAR(e.min_x, want.min_x, 1e-5);
    EXPECT_NEAR(e.max_x, want.max_x, 1e-5);
    EXPECT_NEAR(e.min_y, want.min_y, 1e-5);
    EXPECT_NEAR(e.max_y, want.max_y, 1e-5);
    EXPECT_NEAR(e.min_z, want.min_z, 1e-5);
    EXPECT_NEAR(e.max_z, want.max_z, 1e-5);
}

// Every non-degenerate triangle of a convex solid centred at the origin faces outward (its face
// normal points away from the centre) and every vertex normal points outward too: catches
// corner-order and sign slips in the primitive tables.
void ExpectFacesOutward(TMesh& m) {
    for (int32_t sn = 1; sn <= m.CountSurfaces(); ++sn) {
        auto s = m.GetSurface(sn);
        for (int32_t t = 0; t < s->CountTriangles(); ++t) {
            const float nx = s->TriangleNX(t), ny = s->TriangleNY(t), nz = s->TriangleNZ(t);
            if (std::sqrt(nx * nx + ny * ny + nz * nz) < 1e-6f) continue;  // degenerate
            float cx = 0, cy = 0, cz = 0;
            for (int c = 0; c < 3; ++c) {
                const int32_t v = s->TriangleVertex(t, c);
                cx += s->VertexX(v), cy += s->VertexY(v), cz += s->VertexZ(v);
            }
            EXPECT_GT(nx * cx + ny * cy + nz * cz, 0) << "surface " << sn << " triangle " << t;
        }
        for (int32_t v = 0; v < s->CountVertices(); ++v) {
            const float d = s->VertexNX(v) * s->VertexX(v) + s->VertexNY(v) * s->VertexY(v) +
                            s->VertexNZ(v) * s->VertexZ(v);
            EXPECT_GT(d, 0) << "surface " << sn << " vertex " << v;
        }
    }
}

TEST_F(MeshTest, PrimitivesHaveTheirSurfacesVerticesAndTriangles) {
    struct Case {
        const char* what;
        std::shared_ptr<TMesh> mesh;
        std::vector<std::pair<int32_t, int32_t>> surfaces;  // vertices, triangles
    };
    const Case cases[] = {
        {"cube", TMesh::CreateCube(), {{24, 12}}},
        {"sphere 8", TMesh::CreateSphere(8), {{480, 224}}},
        {"sphere 2", TMesh::CreateSphere(2), {{16, 8}}},
        {"sphere 3", TMesh::CreateSphere(3), {{12 * 3 + 8 * 3, 4 * 3 * 2}}},
        {"cylinder 8 solid", TMesh::CreateCylinder(8, 1), {{18, 16}, {16, 12}}},
        {"cylinder 8 open", TMesh::CreateCylinder(8, 0), {{18, 16}}},
        {"cylinder 3 solid", TMesh::CreateCylinder(3, 1), {{8, 6}, {6, 2}}},
        {"cone 8 solid", TMesh::CreateCone(8, 1), {{17, 8}, {9, 7}}},
        {"cone 8 open", TMesh::CreateCone(8, 0), {{17, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.mesh, nullptr);
        EXPECT_EQ(c.mesh->EntityClass(), "Mesh");
        EXPECT_TRUE(InWorld(c.mesh.get()));
        ASSERT_EQ(c.mesh->CountSurfaces(), static_cast<int32_t>(c.surfaces.size()));
        int32_t verts = 0, tris = 0;
        for (size_t i = 0; i < c.surfaces.size(); ++i) {
            auto s = c.mesh->GetSurface(static_cast<int32_t>(i + 1));
            EXPECT_EQ(s->CountVertices(), c.surfaces[i].first);
            EXPECT_EQ(s->CountTriangles(), c.surfaces[i].second);
            verts += c.surfaces[i].first, tris += c.surfaces[i].second;
        }
        EXPECT_EQ(c.mesh->CountVertices(), verts);
        EXPECT_EQ(c.mesh->CountTriangles(), tris);
        ExpectFacesOutward(*c.mesh);
    }
}

TEST_F(MeshTest, PrimitivesRefuseSegmentCountsOutOfRange) {
    const size_t before = TEntity::world_entities.size();
    EXPECT_EQ(TMesh::CreateSphere(1), nullptr);
    EXPECT_EQ(TMesh::CreateSphere(101), nullptr);
    EXPECT_EQ(TMesh::CreateCylinder(2, 1), nullptr);
    EXPECT_EQ(TMesh::CreateCylinder(101, 0), nullptr);
    EXPECT_EQ(TMesh::CreateCone(2, 1), nullptr);
    EXPECT_EQ(TMesh::CreateCone(101, 1), nullptr);
    EXPECT_EQ(TEntity::world_entities.size(), before);  // nothing created
    EXPECT_NE(TMesh::CreateSphere(100), nullptr);
    EXPECT_NE(TMesh::CreateCone(100, 1), nullptr);
}

TEST_F(MeshTest, CubeStoresNegatedZAndMeasuresTwoOnEachAxis) {
    auto cube = TMesh::CreateCube();
    auto s = cube->GetSurface(1);
    // Vertex 0 is (-1, -1, -1) with normal (0, 0, -1): stored with z negated.
    EXPECT_FLOAT_EQ(s->vert_coords[2], 1.0f);
    EXPECT_FLOAT_EQ(s->VertexZ(0), -1.0f);
    EXPECT_FLOAT_EQ(s->VertexNZ(0), -1.0f);
    // Texture set 1 repeats set 0.
    for (int32_t v = 0; v < 24; ++v) {
        EXPECT_EQ(s->VertexU(v, 1), s->VertexU(v, 0));
        EXPECT_EQ(s->VertexV(v, 1), s->VertexV(v, 0));
    }
    EXPECT_EQ(s->TriangleVertex(2, 0), 6);
    EXPECT_FLOAT_EQ(cube->MeshWidth(), 2.0f);
    EXPECT_FLOAT_EQ(cube->MeshHeight(), 2.0f);
    EXPECT_FLOAT_EQ(cube->MeshDepth(), 2.0f);
    EXPECT_NEAR(cube->cull_radius, std::sqrt(3.0f), 1e-6);
}

TEST_F(MeshTest, SmoothedPrimitivesHaveUnitNormalsAlongTheSurface) {
    auto sphere = TMesh::CreateSphere(12);
    auto s = sphere->GetSurface(1);
    for (int32_t v = 0; v < s->CountVertices(); ++v) {
        const float x = s->VertexX(v), y = s->VertexY(v), z = s->VertexZ(v);
        ASSERT_NEAR(std::sqrt(x * x + y * y + z * z), 1.0f, 1e-5) << v;
        // A sphere's normal is its position; the poles' seam vertices share one normal.
        EXPECT_NEAR(s->VertexNX(v), x, 0.05f) << v;
        EXPECT_NEAR(s->VertexNY(v), y, 0.05f) << v;
        EXPECT_NEAR(s->VertexNZ(v), z, 0.05f) << v;
    }
    EXPECT_NE(s->reset_vbo & TSurface::kVboNormals, 0);

    // The cylinder's caps keep flat normals apart from the smoothed side.
    auto cyl = TMesh::CreateCylinder(16, 1);
    auto caps = cyl->GetSurface(2);
    for (int32_t v = 0; v < caps->CountVertices(); ++v)
        EXPECT_NEAR(caps->VertexNY(v), caps->VertexY(v), 1e-5) << v;
    // The side's normals are unit, level, and point out from the axis: close to (x, 0, z) of
    // the vertex (smoothing over the unevenly split quads tilts them a few degrees).
    auto side = cyl->GetSurface(1);
    for (int32_t v = 0; v < side->CountVertices(); ++v) {
        const float nx = side->VertexNX(v), ny = side->VertexNY(v), nz = side->VertexNZ(v);
        EXPECT_NEAR(std::sqrt(nx * nx + ny * ny + nz * nz), 1.0f, 1e-5) << v;
        EXPECT_NEAR(ny, 0, 1e-5) << v;
        EXPECT_GT(nx * side->VertexX(v) + nz * side->VertexZ(v), 0.99f) << v;
    }
}

TEST_F(MeshTest, MoveScaleAndRotateWorkInTheCallersFrame) {
    auto cube = TMesh::CreateCube();
    cube->PositionMesh(0, 0, 5);
    ExpectExtent(*cube, {-1, 1, -1, 1, 4, 6});
    EXPECT_FLOAT_EQ(cube->MeshDepth(), 2.0f);
    cube->GetBounds();
    EXPECT_FLOAT_EQ(cube->min_z, 4.0f);

    cube->ScaleMesh(2, 3, 0.5f);
    ExpectExtent(*cube, {-2, 2, -3, 3, 2, 3});

    // A point ahead (+z) turns to the left (-x) with yaw 90, and down (-y) with pitch 90.
    auto m = TMesh::CreateMesh();
    auto s = m->CreateSurface();
    s->AddVertex(0, 0, 1);
    s->VertexNormal(0, 0, 0, 1);
    s->reset_vbo = 0;
    m->RotateMesh(0, 90, 0);
    EXPECT_NEAR(s->VertexX(0), -1, 1e-6);
    EXPECT_NEAR(s->VertexZ(0), 0, 1e-6);
    EXPECT_NEAR(s->VertexNX(0), -1, 1e-6);
    EXPECT_EQ(s->reset_vbo, TSurface::kVboCoords | TSurface::kVboNormals);
    m->RotateMesh(90, 0, 0);
    EXPECT_NEAR(s->VertexX(0), -1, 1e-6);  // pitch turns about x: x stays
    m->RotateMesh(0, -90, 0);
    m->RotateMesh(90, 0, 0);
    EXPECT_NEAR(s->VertexY(0), -1, 1e-6);
    EXPECT_NEAR(s->VertexNY(0), -1, 1e-6);
}

TEST_F(MeshTest, EditsMarkBoundsAndCollisionTreeStale) {
    auto cube = TMesh::CreateCube();
    auto reset = [&] {
        cube->GetBounds();
        cube->col_tree->reset_col_tree = 0;
        ASSERT_EQ(cube->reset_bounds, 0);
    };
    struct Edit {
        const char* what;
        std::function<void()> run;
        bool bounds;
    };
    const Edit edits[] = {
        {"PositionMesh", [&] { cube->PositionMesh(1, 0, 0); }, true},
        {"ScaleMesh", [&] { cube->ScaleMesh(1, 1, 1); }, true},
        {"RotateMesh", [&] { cube->RotateMesh(0, 0, 0); }, true},
        {"FitMesh", [&] { cube->FitMesh(-1, -1, -1, 2, 2, 2); }, true},
        {"CreateSurface", [&] { cube->CreateSurface(); }, true},
        {"FlipMesh", [&] { cube->FlipMesh(); }, false},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        reset();
        e.run();
        EXPECT_EQ(cube->reset_bounds, e.bounds ? 1 : 0);
        EXPECT_EQ(cube->col_tree->reset_col_tree, 1);
    }
    // TransformMesh changes no flag.
    reset();
    TMatrix m;
    m.LoadIdentity();
    m.Translate(3, 0, 0);
    cube->GetSurface(1)->reset_vbo = 0;
    cube->TransformMesh(m);
    EXPECT_EQ(cube->reset_bounds, 0);
    EXPECT_EQ(cube->col_tree->reset_col_tree, 0);
    EXPECT_EQ(cube->GetSurface(1)->reset_vbo, 0);
    EXPECT_FLOAT_EQ(cube->GetSurface(1)->VertexX(0), 2.0f);
}

TEST_F(MeshTest, BoundsAreRecomputedOnlyWhenMarked) {
    auto cube = TMesh::CreateCube();
    EXPECT_FLOAT_EQ(cube->MeshWidth(), 2.0f);
    // A direct array write (as the character bridge does every frame) leaves the bounds alone.
    auto s = cube->GetSurface(1);
    for (int32_t v = 0; v < 24; ++v) s->vert_coords[static_cast<size_t>(v) * 3] *= 10;
    EXPECT_FLOAT_EQ(cube->MeshWidth(), 2.0f);
    cube->reset_bounds = 1;
    EXPECT_FLOAT_EQ(cube->MeshWidth(), 20.0f);

    // A radius set by hand is kept.
    auto other = TMesh::CreateCube();
    other->MeshCullRadius(10);
    other->GetBounds();
    EXPECT_FLOAT_EQ(other->cull_radius, -10.0f);

    // Without vertices the bounds stay at their start values.
    auto empty = TMesh::CreateMesh();
    empty->CreateSurface();
    EXPECT_FLOAT_EQ(empty->MeshWidth(), -2.0e9f);
    EXPECT_FLOAT_EQ(empty->min_y, 1.0e9f);
    EXPECT_NEAR(empty->cull_radius, std::sqrt(3.0f) * 1.0e9f, 1e3);
}

TEST_F(MeshTest, FitMeshMovesAndScalesIntoTheBox) {
    auto cube = TMesh::CreateCube();
    cube->FitMesh(0, 0, 0, 4, 2, 2, 1);  // ratios tie on height and depth: depth decides
    ExpectExtent(*cube, {1, 3, 0, 2, 0, 2});
    EXPECT_NEAR(cube->GetSurface(1)->VertexNZ(0), -1, 1e-6);

    auto stretched = TMesh::CreateCube();
    stretched->FitMesh(0, 0, 0, 4, 2, 2, 0);
    ExpectExtent(*stretched, {0, 4, 0, 2, 0, 2});
    // Normals are scaled by old size / new size and not renormalised.
    EXPECT_NEAR(stretched->GetSurface(1)->VertexNX(16), -0.5f, 1e-6);

    auto wide = TMesh::CreateCube();
    wide->ScaleMesh(4, 1, 1);
    wide->FitMesh(0, 0, 0, 2, 2, 2, 1);  // the width ratio is largest: centred in y and z
    ExpectExtent(*wide, {0, 2, 0.75f, 1.25f, 0.75f, 1.25f});

    // A flat mesh (zero height) puts every vertex at the box's bottom instead of dividing by 0.
    auto flat = TMesh::CreateMesh();
    auto s = flat->CreateSurface();
    s->AddVertex(0, 0, 0);
    s->AddVertex(1, 0, 1);
    flat->FitMesh(10, 10, 10, 2, 2, 2, 0);
    EXPECT_FLOAT_EQ(s->VertexY(0), 10.0f);
    EXPECT_FLOAT_EQ(s->VertexY(1), 10.0f);
    EXPECT_FLOAT_EQ(s->VertexX(1), 12.0f);
}

TEST_F(MeshTest, FitMeshKeepsTheNormalsOfFlatAxes) {
    // A quad in the x-y plane facing the viewer: flat in z. Each case fits it and checks that
    // every position and normal stays finite and that the normal still points along z.
    struct Case {
        const char* name;
        float w, h, d;
        int32_t uniform;
        float nx;  // expected x component of the (1, 0, -1) normal after the fit
    };
    const Case cases[] = {
        {"stretch", 4, 2, 2, 0, 0.5f},  // x doubled: the normal's x halves
        {"depth 0", 2, 2, 0, 0, 1.0f},  // no depth at all: z left alone, not infinite
        {"uniform", 4, 2, 2, 1, 1.0f},  // height decides: same size, centred in x
        {"all 0", 0, 0, 0, 0, 1.0f},    // a box of no size: no factor to apply
        {"uniform 0", 0, 0, 0, 1, 1.0f},
    };
    for (const Case& c : cases) {
        auto quad = TMesh::CreateMesh();
        auto s = quad->CreateSurface();
        for (const auto& p : {std::pair{-1, -1}, {-1, 1}, {1, 1}, {1, -1}}) {
            const int32_t v = s->AddVertex(float(p.first), float(p.second), 0);
            s->VertexNormal(v, 1, 0, -1);
        }
        quad->FitMesh(0, 0, 0, c.w, c.h, c.d, c.uniform);
        for (int32_t v = 0; v < 4; ++v) {
            for (float f : {s->VertexX(v), s->VertexY(v), s->VertexZ(v)})
                EXPECT_TRUE(std::isfinite(f)) << c.name << " vertex " << v;
            EXPECT_FLOAT_EQ(s->VertexNX(v), c.nx) << c.name;
            EXPECT_FLOAT_EQ(s->VertexNY(v), 0) << c.name;
            EXPECT_FLOAT_EQ(s->VertexNZ(v), -1) << c.name;
        }
    }

    // A single point (flat on every axis) in uniform mode lands on the box's corner.
    auto dot = TMesh::CreateMesh();
    auto d = dot->CreateSurface();
    d->AddVertex(3, 3, 3);
    d->VertexNormal(0, 0, 1, 0);
    dot->FitMesh(1, 2, 3, 2, 2, 2, 1);
    EXPECT_FLOAT_EQ(d->VertexX(0), 1);
    EXPECT_FLOAT_EQ(d->VertexY(0), 2);
    EXPECT_FLOAT_EQ(d->VertexZ(0), 3);
    EXPECT_FLOAT_EQ(d->VertexNY(0), 1);
}

TEST_F(MeshTest, FlipMeshReversesTrianglesAndNormals) {
    auto cube = TMesh::CreateCube();
    auto s = cube->GetSurface(1);
    s->reset_vbo = 0;
    cube->GetBounds();
    const int32_t a = s->TriangleVertex(0, 0), c = s->TriangleVertex(0, 2);
    const float nz = s->VertexNZ(0);
    cube->FlipMesh();
    EXPECT_EQ(s->TriangleVertex(0, 0), c);
    EXPECT_EQ(s->TriangleVertex(0, 2), a);
    EXPECT_FLOAT_EQ(s->VertexNZ(0), -nz);
    EXPECT_EQ(s->reset_vbo, TSurface::kVboNormals | TSurface::kVboTris);
    // Every face now points inward.
    for (int32_t t = 0; t < 12; ++t) {
        const int32_t v = s->TriangleVertex(t, 0);
        EXPECT_LT(s->TriangleNX(t) * s->VertexX(v) + s->TriangleNY(t) * s->VertexY(v) +
                      s->TriangleNZ(t) * s->VertexZ(v),
                  0);
    }
}

TEST_F(MeshTest, AlphaOnceSetMarksEveryLaterSurface) {
    auto m = TMesh::CreateMesh();
    auto a = m->CreateSurface();
    auto b = m->CreateSurface();
    EXPECT_EQ(m->Alpha(), 0);
    EXPECT_EQ(a->alpha_enable + b->alpha_enable, 0);

    a->brush->alpha = 0.5f;
    EXPECT_EQ(m->Alpha(), 1);
    EXPECT_EQ(a->alpha_enable, 1);
    EXPECT_EQ(b->alpha_enable, 1);

    a->brush->alpha = 1, b->brush->blend = 3;
    EXPECT_EQ(m->Alpha(), 1);
    EXPECT_EQ(a->alpha_enable, 0);
    EXPECT_EQ(b->alpha_enable, 1);

    struct Case {
        const char* what;
        std::function<void(TMesh&)> set;
    };
    auto alpha_tex = std::make_shared<TTexture>();
    alpha_tex->flags = TTexture::kFlagAlpha;
    const Case cases[] = {
        {"entity alpha", [](TMesh& e) { e.brush->alpha = 0.99f; }},
        {"multiply blend", [](TMesh& e) { e.brush->blend = 2; }},
        {"fx 32", [](TMesh& e) { e.brush->fx = 32; }},
        {"texture with alpha", [&](TMesh& e) { e.brush->tex[0] = alpha_tex; }},
        {"fade", [](TMesh& e) { e.fade_alpha = 0.25f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = TMesh::CreateMesh();
        auto s = e->CreateSurface();
        EXPECT_EQ(e->Alpha(), 0);
        c.set(*e);
        EXPECT_EQ(e->Alpha(), 1);
        EXPECT_EQ(s->alpha_enable, 1);
    }
    // A texture with alpha only in a later layer does not count.
    auto e = TMesh::CreateMesh();
    e->CreateSurface();
    e->brush->tex[1] = alpha_tex;
    EXPECT_EQ(e->Alpha(), 0);
}

TEST_F(MeshTest, CreateSurfaceCopiesTheBrushIntoSurfaceAndMesh) {
    auto m = TMesh::CreateMesh();
    auto bru = TBrush::CreateBrush(255, 0, 0);
    auto s = m->CreateSurface(bru);
    EXPECT_EQ(m->CountSurfaces(), 1);
    ASSERT_NE(s->brush, nullptr);
    EXPECT_NE(s->brush, bru);
    EXPECT_NE(m->brush, bru);
    EXPECT_NE(m->brush, s->brush);
    EXPECT_FLOAT_EQ(s->brush->green, 0.0f);
    EXPECT_FLOAT_EQ(m->brush->green, 0.0f);
    EXPECT_EQ(m->GetSurface(1), s);
    EXPECT_EQ(m->GetSurface(0), nullptr);
    EXPECT_EQ(m->GetSurface(2), nullptr);
    EXPECT_EQ(m->FindSurface(bru), s);
    EXPECT_EQ(m->FindSurface(TBrush::CreateBrush(0, 255, 0)), nullptr);
}

TEST_F(MeshTest, PaintMeshCopiesEverythingButTheFrame) {
    auto cube = TMesh::CreateCylinder(8, 1);
    auto bru = TBrush::CreateBrush(10, 20, 30);
    bru->tex_frame = 3;
    bru->blend = 3;
    auto tex = std::make_shared<TTexture>();
    bru->tex[2] = tex;
    bru->no_texs = 3;
    cube->PaintMesh(bru);
    for (int32_t sn = 1; sn <= 2; ++sn) {
        auto s = cube->GetSurface(sn);
        EXPECT_EQ(TBrush::CompareBrushes(s->brush.get(), bru.get()), 1);
        EXPECT_EQ(s->brush->tex[2], tex);
        EXPECT_EQ(s->brush->tex_frame, 0);
    }
}

TEST_F(MeshTest, AddMeshMergesIntoSurfacesWithAnEqualBrush) {
    auto target = TMesh::CreateMesh();
    auto t = target->CreateSurface();
    t->AddVertex(5, 5, 5);
    t->AddVertex(6, 5, 5);
    t->AddVertex(5, 6, 5);
    t->AddTriangle(0, 1, 2);
    target->GetBounds();

    auto cube = TMesh::CreateCube();
    cube->GetSurface(1)->VertexColor(3, 255, 0, 0, 0.5f);
    cube->AddMesh(target.get());
    ASSERT_EQ(target->CountSurfaces(), 1);
    EXPECT_EQ(t->CountVertices(), 27);
    EXPECT_EQ(t->CountTriangles(), 13);
    EXPECT_EQ(t->reset_vbo, -1);
    EXPECT_EQ(target->reset_bounds, 1);
    // Indices offset by the three vertices it had.
    auto src = cube->GetSurface(1);
    for (int32_t tri = 0; tri < 12; ++tri)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(t->TriangleVertex(tri + 1, c), src->TriangleVertex(tri, c) + 3);
    EXPECT_FLOAT_EQ(t->VertexZ(3), -1.0f);
    EXPECT_FLOAT_EQ(t->VertexNZ(3), -1.0f);
    EXPECT_FLOAT_EQ(t->VertexU(4, 1), 0.0f);
    EXPECT_FLOAT_EQ(t->VertexRed(6), 255.0f);
    EXPECT_FLOAT_EQ(t->VertexGreen(6), 0.0f);
    EXPECT_FLOAT_EQ(t->VertexAlpha(6), 0.5f);
    EXPECT_FLOAT_EQ(target->MeshWidth(), 7.0f);

    // A different brush gets a new surface with a copy of that brush.
    auto red = TMesh::CreateCube();
    red->GetSurface(1)->brush->red = 0.25f;
    red->AddMesh(target.get());
    ASSERT_EQ(target->CountSurfaces(), 2);
    auto added = target->GetSurface(2);
    EXPECT_NE(added->brush, red->GetSurface(1)->brush);
    EXPECT_FLOAT_EQ(added->brush->red, 0.25f);
    EXPECT_EQ(added->CountTriangles(), 12);

    // Empty surfaces add nothing; a mesh added to itself doubles without running away.
    auto self = TMesh::CreateCube();
    self->CreateSurface();
    self->AddMesh(self.get());
    EXPECT_EQ(self->CountSurfaces(), 2);
    EXPECT_EQ(self->CountVertices(), 48);
    EXPECT_EQ(self->CountTriangles(), 24);

    auto copy = cube->CopyMesh(target.get());
    EXPECT_EQ(copy->GetParent(), target.get());
    EXPECT_EQ(copy->CountVertices(), 24);
    EXPECT_NE(copy->GetSurface(1), cube->GetSurface(1));
}

TEST_F(MeshTest, AddMeshReadsOnlyWhatTheSourceHolds) {
    // A source whose arrays a direct writer left shorter than its counts, and one with
    // triangles but no vertices.
    auto src = TMesh::CreateMesh();
    auto s = src->CreateSurface();
    for (int i = 0; i < 4; ++i) s->AddVertex(float(i), 1, 2, 0.5f, 0.5f);
    s->AddTriangle(0, 1, 2);
    s->AddTriangle(1, 2, 3);
    s->vert_coords = std::vector<float>(6, 7.0f);  // two vertices' positions
    s->vert_norm.clear();
    s->vert_col = std::vector<float>(4, 1.0f);
    s->vert_tex_coords1.clear();
    s->tris.resize(3);  // one triangle's indices
    auto bare = src->CreateSurface(TBrush::CreateBrush(255, 0, 0));
    bare->AddTriangle(0, 1, 2);

    auto dst = TMesh::CreateMesh();
    src->AddMesh(dst.get());
    ASSERT_EQ(dst->CountSurfaces(), 2);
    auto t = dst->GetSurface(1);
    EXPECT_EQ(t->CountVertices(), 4);  // every vertex, what is missing read as 0
    EXPECT_EQ(t->VertexX(1), 7.0f);
    EXPECT_EQ(t->VertexX(3), 0.0f);
    EXPECT_EQ(t->VertexRed(0), 255.0f);
    EXPECT_EQ(t->VertexRed(1), 0.0f);
    EXPECT_EQ(t->VertexU(3, 0), 0.5f);
    EXPECT_EQ(t->CountTriangles(), 1);  // only the triangle the array holds
    EXPECT_EQ(t->TriangleVertex(0, 2), 2);
    // Triangles that name vertices the source does not have are not carried over.
    EXPECT_EQ(dst->GetSurface(2)->CountTriangles(), 0);
    EXPECT_EQ(dst->GetSurface(2)->MaxTriIndex(), -1);
}

TEST_F(MeshTest, GetSurfaceFollowsTheListAsItChanges) {
    auto m = TMesh::CreateMesh();
    std::vector<std::shared_ptr<TSurface>> made;
    for (int i = 0; i < 5; ++i) {
        made.push_back(m->CreateSurface());
        for (int n = 1; n <= i + 1; ++n) EXPECT_EQ(m->GetSurface(n), made[size_t(n - 1)]);
        EXPECT_EQ(m->GetSurface(i + 2), nullptr);
    }
    EXPECT_EQ(m->GetSurface(0), nullptr);
    EXPECT_EQ(m->GetSurface(-3), nullptr);
    // A list replaced whole (as a copy of a mesh gets) is read afresh.
    auto other = TMesh::CreateCube();
    m->surf_list = other->surf_list;
    EXPECT_EQ(m->GetSurface(1), other->GetSurface(1));
    EXPECT_EQ(m->GetSurface(2), nullptr);
    m->surf_list.clear();
    EXPECT_EQ(m->GetSurface(1), nullptr);
}

TEST_F(MeshTest, CopyEntitySharesSurfacesAndCopiesTheRest) {
    auto parent = TMesh::CreateMesh();
    parent->PositionEntity(1, 2, 3);
    parent->EntityColor(255, 0, 0);
    parent->NameEntity("root");
    parent->Animate(1, 2.0f);
    auto s = parent->CreateSurface();
    s->AddVertex(0, 0, 0);
    auto child = TMesh::CreateCube(parent.get());
    child->PositionEntity(0, 5, 0);
    auto anim_copy = TSurface::New();
    anim_copy->no_verts = 1;
    anim_copy->vert_coords = {7, 8, 9};
    anim_copy->vert_bone1_no = {2};
    parent->anim_surf_list.push_back(anim_copy);

    auto copy_ent = parent->CopyEntity(nullptr);
    auto copy = std::dynamic_pointer_cast<TMesh>(copy_ent);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(InWorld(copy.get()));
    EXPECT_EQ(copy->EntityName(), "root");
    EXPECT_EQ(copy->EntityClass(), "Mesh");
    EXPECT_FLOAT_EQ(copy->EntityZ(), 3.0f);
    EXPECT_FLOAT_EQ(copy->mat.grid[3][2], -3.0f);
    EXPECT_NE(copy->brush, parent->brush);
    EXPECT_FLOAT_EQ(copy->brush->green, 0.0f);
    EXPECT_FLOAT_EQ(copy->anim_speed, 2.0f);
    EXPECT_EQ(copy->anim_update, 1);
    EXPECT_EQ(copy->CountSurfaces(), 1);
    EXPECT_EQ(copy->GetSurface(1), s);  // shared
    EXPECT_EQ(copy->col_tree, parent->col_tree);
    ASSERT_EQ(copy->anim_surf_list.size(), 1u);
    auto copied_anim = copy->anim_surf_list.front();
    EXPECT_NE(copied_anim, anim_copy);
    EXPECT_EQ(copied_anim->vert_coords, anim_copy->vert_coords);
    EXPECT_EQ(copied_anim->vert_bone1_no, anim_copy->vert_bone1_no);
    EXPECT_EQ(copied_anim->reset_vbo, -1);
    // The child is copied under the copy, at the right world place.
    ASSERT_EQ(copy->CountChildren(), 1);
    auto copied_child = std::dynamic_pointer_cast<TMesh>(copy->GetChild(1));
    ASSERT_NE(copied_child, nullptr);
    EXPECT_NE(copied_child, child);
    EXPECT_FLOAT_EQ(copied_child->EntityY(1), 7.0f);
    EXPECT_EQ(copied_child->CountVertices(), 24);
}

// A bone made as the model loader makes it: class "Bone", joined to a parent and the world.
std::shared_ptr<TBone> MakeBone(TEntity* parent, const std::string& name) {
    auto bone = TBone::New();
    bone->class_name = "Bone";
    bone->NameEntity(name);
    bone->AddParent(parent);
    bone->EntityListAdd(TEntity::world_entities);
    bone->UpdateMat(parent ? 0 : 1);
    return bone;
}

TEST_F(MeshTest, CopiesCollectTheirBonesDepthFirst) {
    auto mesh = TMesh::CreateMesh();
    auto hip = MakeBone(mesh.get(), "hip");
    auto pivot = TPivot::CreatePivot(mesh.get());
    auto knee = MakeBone(hip.get(), "knee");
    auto hand = MakeBone(pivot.get(), "hand");

    std::vector<std::shared_ptr<TBone>> found;
    int32_t count = 0;
    TMesh::CopyBonesList(mesh.get(), found, count);
    ASSERT_EQ(count, 3);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], hip);
    EXPECT_EQ(found[1], knee);
    EXPECT_EQ(found[2], hand);

    auto copy = std::dynamic_pointer_cast<TMesh>(mesh->CopyEntity(nullptr));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->bones.size(), 3u);
    EXPECT_EQ(copy->bones[0]->EntityName(), "hip");
    EXPECT_EQ(copy->bones[1]->EntityName(), "knee");
    EXPECT_EQ(copy->bones[2]->EntityName(), "hand");
    EXPECT_NE(copy->bones[0], hip);  // the copy's own bones
    EXPECT_EQ(copy->bones[1]->GetParent(), copy->bones[0].get());
    EXPECT_EQ(copy->no_bones, 0);
}

TEST_F(MeshTest, FreeEntityLeavesTheWorldAndDropsAnimatedCopies) {
    auto m = TMesh::CreateCube();
    auto child = TMesh::CreateCube(m.get());
    m->anim_surf_list.push_back(TSurface::New());
    std::weak_ptr<TMesh> weak = m;
    TMesh* raw = m.get();
    m.reset();  // only the engine's lists hold it now
    raw->FreeEntity();
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(InWorld(child.get()));
    EXPECT_TRUE(TEntity::world_entities.empty());
}

TEST_F(MeshTest, CollapseTakesEveryMeshIntoWorldSpace) {
    auto root = TMesh::CreateCube();
    root->PositionEntity(10, 0, 0);
    auto pivot = TPivot::CreatePivot(root.get());
    pivot->PositionEntity(0, 0, 5);
    auto grandchild = TMesh::CreateCube(pivot.get());
    grandchild->ScaleEntity(2, 2, 2);

    auto collapsed = root->CollapseAnimMesh();
    EXPECT_FALSE(InWorld(collapsed.get()));  // not registered
    ASSERT_EQ(collapsed->CountSurfaces(), 1);
    EXPECT_EQ(collapsed->CountVertices(), 48);
    ExpectExtent(*collapsed, {8, 12, -2, 2, -1, 7});
    // Normals are rotated, not translated.
    auto s = collapsed->GetSurface(1);
    EXPECT_FLOAT_EQ(s->VertexNZ(0), -1.0f);
    EXPECT_FLOAT_EQ(s->VertexNZ(24), -2.0f);  // scaled with the mesh, not renormalised
}

TEST_F(MeshTest, LoadAnimMeshMakesAParentlessCubeForAMissingFile) {
    testing_support::TempFolder folder;
    auto parent = TMesh::CreateMesh();
    auto ent = TMesh::LoadAnimMesh(folder.file("missing.b3d"), parent.get());
    auto cube = std::dynamic_pointer_cast<TMesh>(ent);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->GetParent(), nullptr);
    EXPECT_EQ(cube->CountVertices(), 24);
    EXPECT_EQ(parent->CountChildren(), 0);

    // An existing file goes to the model loader, ".3ds" read as ".b3d"; no loader gives Null.
    const std::string b3d = folder.file("model.b3d");
    std::ofstream(b3d) << "x";
    EXPECT_EQ(TMesh::LoadAnimMesh(folder.file("model.3ds")), nullptr);
    static std::string asked;
    TMesh::anim_mesh_loader = [](const std::string& file, TEntity* p) -> std::shared_ptr<TEntity> {
        asked = file;
        return TMesh::CreateMesh(p);
    };
    auto loaded = TMesh::LoadAnimMesh(folder.file("model.3ds"), parent.get());
    EXPECT_EQ(asked, b3d);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetParent(), parent.get());
    // Only a trailing ".3ds" counts.
    std::ofstream(folder.file("model.3ds.b3d")) << "x";
    TMesh::LoadAnimMesh(folder.file("model.3ds.b3d"));
    EXPECT_EQ(asked, folder.file("model.3ds.b3d"));
}

TEST_F(MeshTest, LoadMeshCollapsesTheModelIntoOneStaticMesh) {
    testing_support::TempFolder folder;
    auto parent = TMesh::CreateMesh();
    parent->PositionEntity(0, 100, 0);

    // A missing file: the stand-in cube, collapsed under the parent; the loaded cube is gone.
    auto mesh = TMesh::LoadMesh(folder.file("missing.b3d"), parent.get());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetParent(), parent.get());
    EXPECT_EQ(mesh->EntityClass(), "Mesh");
    EXPECT_EQ(mesh->CountVertices(), 24);
    EXPECT_FLOAT_EQ(mesh->EntityY(1), 100.0f);
    EXPECT_EQ(TEntity::world_entities.size(), 2u);  // parent and the collapsed mesh

    // A model whose root is a pivot collapses the meshes below it.
    const std::string file = folder.file("pivot.b3d");
    std::ofstream(file) << "x";
    TMesh::anim_mesh_loader = [](const std::string&, TEntity* p) -> std::shared_ptr<TEntity> {
        auto root = TPivot::CreatePivot(p);
        root->PositionEntity(3, 0, 0);
        TMesh::CreateCube(root.get());
        return root;
    };
    auto from_pivot = TMesh::LoadMesh(file);
    ASSERT_NE(from_pivot, nullptr);
    EXPECT_EQ(from_pivot->CountVertices(), 24);
    ExpectExtent(*from_pivot, {2, 4, -1, 1, -1, 1});
    EXPECT_EQ(TEntity::world_entities.size(), 3u);

    TMesh::anim_mesh_loader = [](const std::string&, TEntity*) -> std::shared_ptr<TEntity> {
        return nullptr;
    };
    EXPECT_EQ(TMesh::LoadMesh(file), nullptr);
}

TEST_F(MeshTest, CollisionTreeIsBuiltInTheCallersCoordinates) {
    auto cube = TMesh::CreateCube();
    cube->PositionMesh(0, 0, 10);
    TColTree& tree = *cube->col_tree;
    tree.TreeCheck(*cube);
    ASSERT_NE(tree.c_col_tree, nullptr);
    ColMesh* first = tree.c_col_tree;
    EXPECT_EQ(tree.c_col_tree->triangles.size(), 12u);
    float min_z = 1e9f, max_z = -1e9f;
    for (const auto& v : tree.c_col_tree->vertices)
        min_z = std::min(min_z, v.z), max_z = std::max(max_z, v.z);
    EXPECT_FLOAT_EQ(min_z, 9.0f);
    EXPECT_FLOAT_EQ(max_z, 11.0f);
    tree.TreeCheck(*cube);
    EXPECT_EQ(tree.c_col_tree, first);  // kept while nothing changed
    cube->ScaleMesh(1, 1, 1);
    EXPECT_EQ(tree.reset_col_tree, 1);
    tree.TreeCheck(*cube);
    EXPECT_EQ(tree.reset_col_tree, 0);
}

}  // namespace
