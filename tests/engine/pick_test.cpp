// Picking: rays and swept spheres against pickable spheres, boxes and meshes, in the engine's
// public coordinates; entity placement handed to the collision kernel.

#include <gtest/gtest.h>

#include <cmath>

#include "collision/records.h"
#include "engine/collision_front.h"
#include "engine/entity.h"
#include "engine/global.h"
#include "engine/light.h"
#include "engine/mesh.h"
#include "engine/pick.h"
#include "engine/surface.h"

namespace {

constexpr float kEps = 1e-4f;

class PickTest : public ::testing::Test {
protected:
    void SetUp() override { EngineReset(); }
    void TearDown() override { EngineReset(); }

    // A mesh whose one surface holds the floor triangle (-10, 0, -10), (-10, 0, 10), (10, 0, -10)
    // (facing up), pickable by its polygons.
    static std::shared_ptr<TMesh> floorMesh() {
        auto mesh = TMesh::CreateMesh();
        addFloor(*mesh);
        mesh->EntityPickMode(2);
        return mesh;
    }
    // A new surface of the mesh holding that floor triangle.
    static std::shared_ptr<TSurface> addFloor(TMesh& mesh) {
        auto surf = mesh.CreateSurface();
        surf->AddVertex(-10, 0, -10);
        surf->AddVertex(-10, 0, 10);
        surf->AddVertex(10, 0, -10);
        surf->AddTriangle(0, 1, 2);
        return surf;
    }

    static std::shared_ptr<TPivot> ball(float x, float y, float z, float radius) {
        auto p = TPivot::CreatePivot();
        p->PositionEntity(x, y, z);
        p->EntityRadius(radius);
        p->EntityPickMode(1);
        return p;
    }

    static void poisonResults() {
        TPick::picked_x = TPick::picked_y = TPick::picked_z = 77;
        TPick::picked_nx = TPick::picked_ny = TPick::picked_nz = 77;
        TPick::picked_time = 77;
        TPick::picked_triangle = 77;
    }
};

TEST_F(PickTest, PlacementAgreesWithTheEnginesOwnTransforms) {
    // The kernel's transform must map a public local point where TFormPoint puts it.
    const struct {
        float px, py, pz, pitch, yaw, roll, sx, sy, sz;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 1, 1, 1},      {1, 2, 3, 0, 0, 0, 1, 1, 1},
        {0, 0, 5, 0, 90, 0, 1, 1, 1},     {0, 0, 0, 30, 0, 0, 1, 1, 1},
        {-4, 1, 7, 20, -35, 50, 1, 1, 1}, {2, -3, 1, 10, 60, -15, 2, 0.5f, 3},
    };
    const float points[][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {3, -2, 5}};
    for (const auto& c : cases) {
        auto parent = TPivot::CreatePivot();
        parent->PositionEntity(0.5f, 0, -1);
        parent->RotateEntity(0, 15, 0);
        auto e = TPivot::CreatePivot(parent.get());
        e->PositionEntity(c.px, c.py, c.pz);
        e->RotateEntity(c.pitch, c.yaw, c.roll);
        e->ScaleEntity(c.sx, c.sy, c.sz);
        ColTransform t{};
        ColPlaceMatrix(e->mat, &t);
        for (const auto& p : points) {
            TEntity::TFormPoint(p[0], p[1], p[2], e.get(), nullptr);
            const ColVec3 got = ColTransformPoint(t, {p[0], p[1], p[2]});
            EXPECT_NEAR(got.x, TEntity::tformed_x, kEps) << c.yaw << " " << p[0];
            EXPECT_NEAR(got.y, TEntity::tformed_y, kEps) << c.yaw << " " << p[1];
            EXPECT_NEAR(got.z, TEntity::tformed_z, kEps) << c.yaw << " " << p[2];
        }
    }
}

TEST_F(PickTest, NothingPickableLeavesTheResultsButTime) {
    auto hidden = ball(0, 0, 5, 1);
    hidden->HideEntity();
    auto pivot_by_polygons = TPivot::CreatePivot();
    pivot_by_polygons->PositionEntity(0, 0, 3);
    pivot_by_polygons->EntityPickMode(2);  // polygons of something that has none
    ball(0, 0, 5, 1)->EntityPickMode(0);

    poisonResults();
    TPick::picked_entity = hidden;
    EXPECT_EQ(TPick::LinePick(0, 0, 0, 0, 0, 10), nullptr);
    EXPECT_EQ(TPick::PickedEntity(), nullptr);
    EXPECT_EQ(TPick::PickedTime(), 1.0f);
    EXPECT_EQ(TPick::PickedX(), 77.0f);
    EXPECT_EQ(TPick::PickedNY(), 77.0f);
    EXPECT_EQ(TPick::PickedTriangle(), 77);
}

TEST_F(PickTest, NearestSphereWinsWhateverTheListOrder) {
    for (int order = 0; order < 2; ++order) {
        EngineReset();
        std::shared_ptr<TPivot> near_ball, far_ball;
        if (order == 0) {
            near_ball = ball(0, 0, 4, 1);
            far_ball = ball(0, 0, 8, 1);
        } else {
            far_ball = ball(0, 0, 8, 1);
            near_ball = ball(0, 0, 4, 1);
        }
        EXPECT_EQ(TPick::LinePick(0, 0, 0, 0, 0, 10), near_ball) << order;
        EXPECT_NEAR(TPick::PickedZ(), 3, kEps);
        EXPECT_NEAR(TPick::PickedNZ(), -1, kEps);
        EXPECT_NEAR(TPick::PickedTime(), 0.3f, kEps);
        EXPECT_EQ(TPick::PickedSurface(), nullptr);
        // Seen from the other side the other ball is nearer.
        EXPECT_EQ(TPick::Pick(0, 0, 12, 0, 0, 0), far_ball) << order;
        EXPECT_NEAR(TPick::PickedZ(), 9, kEps);
    }
}

TEST_F(PickTest, FloorTriangleGivesPointNormalTimeSurfaceAndTriangle) {
    auto mesh = floorMesh();
    poisonResults();
    EXPECT_EQ(TPick::LinePick(-2, 10, -2, 0, -20, 0, 0), mesh);
    EXPECT_NEAR(TPick::PickedX(), -2, kEps);
    EXPECT_NEAR(TPick::PickedY(), 0, kEps);
    EXPECT_NEAR(TPick::PickedZ(), -2, kEps);
    EXPECT_NEAR(TPick::PickedNX(), 0, kEps);
    EXPECT_NEAR(TPick::PickedNY(), 1, kEps);
    EXPECT_NEAR(TPick::PickedNZ(), 0, kEps);
    EXPECT_NEAR(TPick::PickedTime(), 0.5f, kEps);
    EXPECT_EQ(TPick::PickedSurface(), mesh->GetSurface(1));
    EXPECT_EQ(TPick::PickedTriangle(), 0);
    // The surface's own arrays are left as they were stored.
    auto surf = mesh->GetSurface(1);
    EXPECT_EQ(surf->vert_coords[2], 10.0f);
    EXPECT_EQ(surf->tris[0], 2);

    // Off the triangle (beyond its long edge) and from below (its back) nothing is hit.
    EXPECT_EQ(TPick::LinePick(5, 10, 5, 0, -20, 0), nullptr);
    EXPECT_EQ(TPick::LinePick(-2, -10, -2, 0, 20, 0), nullptr);
    // A hidden mesh is not hit.
    mesh->HideEntity();
    EXPECT_EQ(TPick::LinePick(-2, 10, -2, 0, -20, 0), nullptr);
}

TEST_F(PickTest, PlacedMeshIsHitWhereTheEngineShowsIt) {
    // A wall in the plane z = 3 facing -z, moved and turned.
    const struct {
        float x, y, z, yaw;
    } placements[] = {{0, 0, 0, 0}, {0, 0, 5, 0}, {1, 2, -4, 90}, {0, 0, 0, -135}};
    for (const auto& pl : placements) {
        EngineReset();
        auto mesh = TMesh::CreateMesh();
        auto surf = mesh->CreateSurface();
        surf->AddVertex(-10, -10, 3);
        surf->AddVertex(-10, 10, 3);
        surf->AddVertex(10, -10, 3);
        surf->AddVertex(10, 10, 3);
        surf->AddTriangle(0, 1, 2);
        surf->AddTriangle(2, 1, 3);
        mesh->EntityPickMode(2);
        mesh->PositionEntity(pl.x, pl.y, pl.z);
        mesh->RotateEntity(0, pl.yaw, 0);

        // Where the engine puts the wall's centre and its facing.
        TEntity::TFormPoint(0.5f, 0.5f, 3, mesh.get(), nullptr);
        const float cx = TEntity::tformed_x, cy = TEntity::tformed_y, cz = TEntity::tformed_z;
        TEntity::TFormNormal(0, 0, -1, mesh.get(), nullptr);
        const float nx = TEntity::tformed_x, ny = TEntity::tformed_y, nz = TEntity::tformed_z;

        // A ray from 6 units in front of the centre, 10 units long.
        EXPECT_EQ(TPick::Pick(cx + 6 * nx, cy + 6 * ny, cz + 6 * nz, cx - 4 * nx, cy - 4 * ny,
                              cz - 4 * nz),
                  mesh)
            << pl.yaw;
        EXPECT_NEAR(TPick::PickedX(), cx, kEps);
        EXPECT_NEAR(TPick::PickedY(), cy, kEps);
        EXPECT_NEAR(TPick::PickedZ(), cz, kEps);
        EXPECT_NEAR(TPick::PickedNX(), nx, kEps);
        EXPECT_NEAR(TPick::PickedNY(), ny, kEps);
        EXPECT_NEAR(TPick::PickedNZ(), nz, kEps);
        EXPECT_NEAR(TPick::PickedTime(), 0.6f, kEps);
        EXPECT_EQ(TPick::PickedTriangle(), 1);  // (0.5, 0.5) lies in the second triangle
    }
}

TEST_F(PickTest, SurfacesAreNumberedFromOneAndOffsetTogether) {
    // Surfaces of 4, 0 and 6 vertices: the empty one still takes number 2, adds no vertices.
    auto mesh = TMesh::CreateMesh();
    auto s1 = mesh->CreateSurface();
    for (float x : {-10.f, -10.f, -6.f, -6.f}) s1->AddVertex(x, 0, 0);
    s1->VertexCoords(1, -10, 0, 4);
    s1->VertexCoords(3, -6, 0, 4);
    s1->AddTriangle(0, 1, 2);
    s1->AddTriangle(2, 1, 3);
    auto s2 = mesh->CreateSurface();
    auto s3 = mesh->CreateSurface();
    s3->AddVertex(100, 100, 100);  // unused vertices shift the others
    s3->AddVertex(100, 100, 101);
    s3->AddVertex(0, 0, 0);
    s3->AddVertex(0, 0, 4);
    s3->AddVertex(4, 0, 0);
    s3->AddVertex(4, 0, 4);
    s3->AddTriangle(2, 3, 4);
    s3->AddTriangle(4, 3, 5);
    mesh->EntityPickMode(2);

    const struct {
        float x, z;
        std::shared_ptr<TSurface> surf;
        int tri;
    } cases[] = {{-9, 1, s1, 0}, {-7, 3, s1, 1}, {1, 1, s3, 0}, {3, 3, s3, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(TPick::LinePick(c.x, 5, c.z, 0, -10, 0), mesh) << c.x;
        EXPECT_EQ(TPick::PickedSurface(), c.surf) << c.x;
        EXPECT_EQ(TPick::PickedTriangle(), c.tri) << c.x;
        EXPECT_NEAR(TPick::PickedY(), 0, kEps);
    }
    EXPECT_EQ(TPick::LinePick(-3, 5, 1, 0, -10, 0), nullptr);
}

TEST_F(PickTest, MeshesOfMoreThan65536VerticesAreHitInEverySurface) {
    // Two surfaces of 40000 vertices each (far away, one triangle), then a small floor: its
    // vertices are numbered from 80000 in the collision mesh.
    auto mesh = TMesh::CreateMesh();
    for (int k = 0; k < 2; ++k) {
        auto s = mesh->CreateSurface();
        for (int v = 0; v < 40000; ++v) s->AddVertex(1000 + static_cast<float>(v % 3), 1000, 1000);
        s->AddTriangle(0, 1, 2);
    }
    auto floor = addFloor(*mesh);
    mesh->EntityPickMode(2);
    EXPECT_EQ(TPick::LinePick(-2, 10, -2, 0, -20, 0), mesh);
    EXPECT_EQ(TPick::PickedSurface(), floor);
    EXPECT_NEAR(TPick::PickedY(), 0, kEps);
    EXPECT_NEAR(TPick::PickedTime(), 0.5f, kEps);
}

TEST_F(PickTest, WholeMeshChangesRebuildTheCollisionMeshVertexEditsDoNot) {
    auto mesh = floorMesh();
    EXPECT_EQ(TPick::LinePick(-2, 10, -2, 0, -20, 0), mesh);
    mesh->ScaleMesh(1, 1, 0.1f);  // the floor now spans z -1 to 1
    EXPECT_EQ(TPick::LinePick(-2, 10, -2, 0, -20, 0), nullptr);
    EXPECT_EQ(TPick::LinePick(-2, 10, -0.5f, 0, -20, 0), mesh);
    EXPECT_NEAR(TPick::PickedZ(), -0.5f, kEps);

    // Moving a single vertex keeps the collision mesh built before.
    mesh->GetSurface(1)->VertexCoords(0, -10, 5, -10);
    EXPECT_EQ(TPick::LinePick(-2, 10, -0.5f, 0, -20, 0), mesh);
    EXPECT_NEAR(TPick::PickedY(), 0, kEps);
    mesh->PositionMesh(0, 0, 0);  // a whole-mesh change picks the edit up
    EXPECT_EQ(TPick::LinePick(-2, 10, -0.5f, 0, -20, 0), mesh);
    EXPECT_GT(TPick::PickedY(), 0.1f);
}

TEST_F(PickTest, BoxesAndSweptSpheres) {
    auto box = TPivot::CreatePivot();
    box->PositionEntity(0, 0, 10);
    box->EntityBox(-1, -2, -3, 2, 4, 6);  // z from 7 to 13 in the world
    box->EntityPickMode(3);
    EXPECT_EQ(TPick::LinePick(0, 1.5f, 0, 0, 0, 20), box);
    EXPECT_NEAR(TPick::PickedZ(), 7, kEps);
    EXPECT_NEAR(TPick::PickedNZ(), -1, kEps);
    EXPECT_NEAR(TPick::PickedTime(), 0.35f, kEps);
    EXPECT_EQ(TPick::LinePick(0, 2.5f, 0, 0, 0, 20), nullptr);
    // A sphere of radius 1 swept past the top still touches it; the pick point is the contact.
    EXPECT_EQ(TPick::LinePick(0, 2.5f, 0, 0, 0, 20, 1), box);
    EXPECT_NEAR(TPick::PickedY(), 2, 1e-3);

    auto sphere = ball(5, 0, 10, 1);
    EXPECT_EQ(TPick::LinePick(5, 0, 0, 0, 0, 20, 0.5f), sphere);
    EXPECT_NEAR(TPick::PickedZ(), 9, kEps);
    EXPECT_NEAR(TPick::PickedTime(), 0.425f, kEps);
}

TEST_F(PickTest, EntityPickLooksAlongTheEntitysOwnZ) {
    auto mesh = floorMesh();
    auto eye = TPivot::CreatePivot();
    eye->PositionEntity(-2, 5, -2);
    eye->RotateEntity(90, 0, 0);  // nose down
    EXPECT_EQ(TPick::EntityPick(eye.get(), 10), mesh);
    EXPECT_NEAR(TPick::PickedY(), 0, kEps);
    EXPECT_NEAR(TPick::PickedTime(), 0.5f, kEps);
    EXPECT_EQ(TPick::EntityPick(eye.get(), 4), nullptr);  // too short
    eye->RotateEntity(-90, 0, 0);                         // nose up
    EXPECT_EQ(TPick::EntityPick(eye.get(), 10), nullptr);
}

TEST_F(PickTest, EntityVisibleKeepsThePickResults) {
    auto a = TPivot::CreatePivot();
    auto b = ball(0, 0, 10, 1);
    auto wall = floorMesh();
    wall->RotateEntity(-90, 0, 0);  // the floor turned nose up to face -z
    wall->PositionEntity(0, 0, 30);

    EXPECT_EQ(TPick::LinePick(-2, -2, 28, 0, 0, 10), wall);  // a pick to keep
    const float x = TPick::PickedX(), time = TPick::PickedTime();
    EXPECT_EQ(TPick::EntityVisible(a.get(), b.get()), 1);  // dest itself is hit first
    auto c = TPivot::CreatePivot();
    c->PositionEntity(0, 0, 5);
    EXPECT_EQ(TPick::EntityVisible(a.get(), c.get()), 1);  // nothing in between
    auto d = TPivot::CreatePivot();
    d->PositionEntity(0, 0, 20);
    EXPECT_EQ(TPick::EntityVisible(a.get(), d.get()), 0);  // the ball is in the way
    EXPECT_EQ(TPick::EntityVisible(b.get(), d.get()), 1);  // from inside the ball out
    EXPECT_EQ(TPick::PickedEntity(), wall);
    EXPECT_EQ(TPick::PickedX(), x);
    EXPECT_EQ(TPick::PickedTime(), time);
}

}  // namespace
