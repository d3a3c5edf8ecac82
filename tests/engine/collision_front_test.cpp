// The collision pass: entities of a collision type swept against the entities their rules pair
// them with, responses, recorded impacts and final positions, in the engine's public coordinates.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/collision_front.h"
#include "engine/collision_pair.h"
#include "engine/entity.h"
#include "engine/global.h"
#include "engine/light.h"
#include "engine/mesh.h"
#include "engine/surface.h"
#include "tests/support/allocation_watch.h"

namespace {

constexpr float kEps = 1e-4f;

class CollisionPassTest : public ::testing::Test {
protected:
    void SetUp() override { EngineReset(); }
    void TearDown() override { EngineReset(); }

    // The floor triangle (-10, 0, -10), (-10, 0, 10), (10, 0, -10), facing up, of type 2.
    static std::shared_ptr<TMesh> floorMesh() {
        auto mesh = TMesh::CreateMesh();
        auto surf = mesh->CreateSurface();
        surf->AddVertex(-10, 0, -10);
        surf->AddVertex(-10, 0, 10);
        surf->AddVertex(10, 0, -10);
        surf->AddTriangle(0, 1, 2);
        mesh->EntityType(2);
        return mesh;
    }

    // A pivot of type 1 standing at `from` at the last pass and now at `to`.
    static std::shared_ptr<TPivot> mover(const float from[3], const float to[3], float rx = 1,
                                         float ry = 0) {
        auto p = TPivot::CreatePivot();
        p->EntityRadius(rx, ry);
        p->PositionEntity(from[0], from[1], from[2]);
        p->EntityType(1);
        p->PositionEntity(to[0], to[1], to[2]);
        return p;
    }
};

TEST_F(CollisionPassTest, FallOntoAFloorStopsAboveIt) {
    auto floor = floorMesh();
    TGlobal::Collisions(1, 2, 2, 1);
    const float from[] = {-2, 5, -2}, to[] = {-2, -5, -2};
    auto ball = mover(from, to);
    TGlobal::UpdateWorld();  // runs the pass first

    ASSERT_EQ(ball->CountCollisions(), 1);
    EXPECT_NEAR(ball->CollisionX(1), -2, kEps);
    EXPECT_NEAR(ball->CollisionY(1), 0, kEps);
    EXPECT_NEAR(ball->CollisionZ(1), -2, kEps);
    EXPECT_NEAR(ball->CollisionNX(1), 0, kEps);
    EXPECT_NEAR(ball->CollisionNY(1), 1, kEps);
    EXPECT_NEAR(ball->CollisionNZ(1), 0, kEps);
    EXPECT_NEAR(ball->CollisionTime(1), 0.4f, kEps);
    EXPECT_EQ(ball->CollisionEntity(1), floor);
    EXPECT_EQ(ball->CollisionSurface(1), floor->GetSurface(1));
    EXPECT_EQ(ball->CollisionTriangle(1), 0);
    EXPECT_EQ(ball->EntityCollided(2), floor);
    EXPECT_NEAR(ball->EntityX(1), -2, kEps);
    EXPECT_NEAR(ball->EntityY(1), 1.001f, kEps);
    EXPECT_NEAR(ball->EntityZ(1), -2, kEps);
    // The position after the move is where the next pass starts from.
    EXPECT_EQ(ball->old_y, ball->EntityY(1));
    EXPECT_EQ(EntityMoved(ball.get()), 0);

    // Standing still: the next pass tests nothing and records nothing.
    UpdateCollisions();
    EXPECT_EQ(ball->CountCollisions(), 0);
    EXPECT_NEAR(ball->EntityY(1), 1.001f, kEps);
}

TEST_F(CollisionPassTest, EllipsoidOntoARaisedFloor) {
    auto floor = floorMesh();
    floor->PositionEntity(0, 2, 0);
    TGlobal::Collisions(1, 2, 2, 1);
    const float from[] = {-2, 10, -2}, to[] = {-2, -10, -2};
    auto ball = mover(from, to, 1, 2);
    UpdateCollisions();
    ASSERT_EQ(ball->CountCollisions(), 1);
    EXPECT_NEAR(ball->CollisionY(1), 2, kEps);
    EXPECT_NEAR(ball->EntityY(1), 4.002f, kEps);
    EXPECT_NEAR(ball->EntityZ(1), -2, kEps);
}

// A trough of the planes x + y = 0 (x < 0) and y = x (x > 0), along z, of type 2.
std::shared_ptr<TMesh> trough() {
    auto mesh = TMesh::CreateMesh();
    auto s = mesh->CreateSurface();
    s->AddVertex(0, 0, -10);     // 0
    s->AddVertex(-10, 10, -10);  // 1
    s->AddVertex(0, 0, 20);      // 2
    s->AddVertex(-10, 10, 20);   // 3
    s->AddVertex(10, 10, -10);   // 4
    s->AddVertex(10, 10, 20);    // 5
    s->AddTriangle(0, 1, 2);
    s->AddTriangle(1, 3, 2);
    s->AddTriangle(0, 2, 4);
    s->AddTriangle(4, 2, 5);
    mesh->EntityType(2);
    return mesh;
}

TEST_F(CollisionPassTest, SlidingIntoATroughRecordsOneImpactPerResponse) {
    const struct {
        int response;
        float final_y, final_z;
    } cases[] = {{2, 1.4156f, 4.0f}, {3, -1, 3.38f}};
    for (const auto& c : cases) {
        EngineReset();
        auto mesh = trough();
        TGlobal::Collisions(1, 2, 2, c.response);
        const float from[] = {-1.5f, 5, 0}, to[] = {1.5f, -3, 4};
        auto ball = mover(from, to);
        UpdateCollisions();
        ASSERT_EQ(ball->CountCollisions(), 2) << c.response;
        const float h = std::sqrt(0.5f);
        EXPECT_NEAR(ball->CollisionNX(1), h, kEps);
        EXPECT_NEAR(ball->CollisionNY(1), h, kEps);
        EXPECT_NEAR(ball->CollisionNX(2), -h, kEps);
        EXPECT_NEAR(ball->CollisionNY(2), h, kEps);
        EXPECT_GT(ball->CollisionTime(1), 0);
        EXPECT_LT(ball->CollisionTime(1), 1);
        EXPECT_GT(ball->CollisionTime(2), 0);
        EXPECT_LT(ball->CollisionTime(2), 1);
        EXPECT_EQ(ball->CollisionTriangle(1) / 2, 0);  // the left plane's triangles
        EXPECT_EQ(ball->CollisionTriangle(2) / 2, 1);  // the right plane's
        EXPECT_NEAR(ball->EntityX(1), 0, 1e-3) << c.response;
        if (c.final_y >= 0) {
            EXPECT_NEAR(ball->EntityY(1), c.final_y, 1e-3) << c.response;
        }
        EXPECT_NEAR(ball->EntityZ(1), c.final_z, 0.01) << c.response;
    }
}

TEST_F(CollisionPassTest, SpheresAndBoxesAsTargets) {
    auto sphere = TPivot::CreatePivot();
    sphere->PositionEntity(0, 0, 10);
    sphere->EntityRadius(2);
    sphere->EntityType(3);
    auto box = TPivot::CreatePivot();
    box->PositionEntity(10, 0, 10);
    box->EntityBox(-1, -1, -1, 2, 2, 2);
    box->EntityType(4);
    TGlobal::Collisions(1, 3, 1, 1);
    TGlobal::Collisions(1, 4, 3, 1);

    const float from[] = {0, 0, 0}, to[] = {0, 0, 20};
    auto a = mover(from, to);
    const float from2[] = {10, 0, 0}, to2[] = {10, 0, 20};
    auto b = mover(from2, to2);
    UpdateCollisions();

    ASSERT_EQ(a->CountCollisions(), 1);
    EXPECT_EQ(a->CollisionEntity(1), sphere);
    EXPECT_EQ(a->CollisionSurface(1), nullptr);
    EXPECT_NEAR(a->CollisionZ(1), 8, kEps);
    EXPECT_NEAR(a->CollisionNZ(1), -1, kEps);
    EXPECT_NEAR(a->EntityZ(1), 6.999f, kEps);
    EXPECT_EQ(a->EntityCollided(3), sphere);
    EXPECT_EQ(a->EntityCollided(4), nullptr);

    ASSERT_EQ(b->CountCollisions(), 1);
    EXPECT_EQ(b->CollisionEntity(1), box);
    EXPECT_NEAR(b->CollisionZ(1), 9, kEps);
    EXPECT_NEAR(b->EntityZ(1), 7.999f, kEps);
}

TEST_F(CollisionPassTest, ThePassOnlyTestsMovedEntitiesAgainstVisibleTargetsOfItsRules) {
    auto floor = floorMesh();
    const float from[] = {-2, 5, -2}, to[] = {-2, -5, -2};

    // No rule for type 1 (nor rules naming a type without entities, or an impossible type):
    // the ball passes through.
    TGlobal::Collisions(2, 1, 2, 1);
    TGlobal::Collisions(1, 7, 1, 1);
    TGlobal::Collisions(1, 150, 1, 1);
    auto ball = mover(from, to);
    UpdateCollisions();
    EXPECT_EQ(ball->CountCollisions(), 0);
    EXPECT_EQ(ball->EntityY(1), -5.0f);

    // A hidden target is passed through.
    TGlobal::Collisions(1, 2, 2, 1);
    floor->HideEntity();
    ball->PositionEntity(-2, 5, -2);
    UpdateCollisions();
    ball->PositionEntity(-2, -5, -2);
    UpdateCollisions();
    EXPECT_EQ(ball->CountCollisions(), 0);
    EXPECT_EQ(ball->EntityY(1), -5.0f);
    floor->ShowEntity();

    // A hidden mover loses its impacts, does not move and keeps its old position.
    ball->PositionEntity(-2, 5, -2);
    UpdateCollisions();
    ball->PositionEntity(-2, -5, -2);
    UpdateCollisions();
    EXPECT_EQ(ball->CountCollisions(), 1);
    ball->PositionEntity(-2, -5, -2);
    ball->HideEntity();
    UpdateCollisions();
    EXPECT_EQ(ball->CountCollisions(), 0);
    EXPECT_EQ(ball->EntityY(1), -5.0f);
    EXPECT_NEAR(ball->old_y, 1.001f, kEps);

    // An entity that stands still is not tested even when a target moved into it.
    ball->ShowEntity();
    ball->PositionEntity(0, 20, 0);
    UpdateCollisions();
    floor->PositionEntity(0, 20, 0);
    UpdateCollisions();
    EXPECT_EQ(ball->CountCollisions(), 0);
    EXPECT_EQ(ball->EntityY(1), 20.0f);
}

TEST_F(CollisionPassTest, LaterEntitiesSeeEarlierOnesWhereTheyWereMoved) {
    // a (type 1) is stopped by the floor; b (type 5) then falls onto a where a stands now.
    auto floor = floorMesh();
    TGlobal::Collisions(1, 2, 2, 1);
    TGlobal::Collisions(5, 1, 1, 1);
    const float from[] = {-2, 5, -2}, to[] = {-2, -5, -2};
    auto a = mover(from, to);
    auto b = TPivot::CreatePivot();
    b->PositionEntity(-2, 10, -2);
    b->EntityType(5);
    b->PositionEntity(-2, -10, -2);
    UpdateCollisions();
    ASSERT_EQ(b->CountCollisions(), 1);
    EXPECT_EQ(b->CollisionEntity(1), a);
    EXPECT_NEAR(b->CollisionY(1), 2.001f, kEps);
    EXPECT_NEAR(b->EntityY(1), 3.002f, kEps);
}

TEST_F(CollisionPassTest, SteadyPassesAllocateNothingAndLeaveHeldImpactsAlone) {
    // Balls sliding to and fro on the floor, every one touching it in every pass.
    auto floor = floorMesh();
    TGlobal::Collisions(1, 2, 2, 2);
    std::vector<std::shared_ptr<TPivot>> balls;
    for (int i = 0; i < 4; ++i) {
        const float from[] = {-5.0f + 2 * i, 1.5f, -5}, to[] = {-5.0f + 2 * i, 1, -5};
        balls.push_back(mover(from, to));
    }
    float step = 0.05f;
    const auto pass = [&] {
        for (auto& b : balls) b->TranslateEntity(step, -0.1f, 0);
        step = -step;
        testing_support::AllocationWatch watch;
        UpdateCollisions();
        return watch.peak();
    };
    for (int k = 0; k < 3; ++k) pass();
    size_t peak = 0;
    for (int k = 0; k < 5; ++k) {
        peak = std::max(peak, pass());
        for (auto& b : balls) EXPECT_EQ(b->CountCollisions(), 1);
    }
    if (testing_support::AllocationWatch::available()) {
        EXPECT_EQ(peak, 0u);
    }

    // An impact the program still holds keeps what it recorded through later passes.
    const std::shared_ptr<TCollisionImpact> kept = balls[0]->collision.at(0);
    const float time = kept->time, x = kept->x;
    balls[0]->TranslateEntity(0.5f, -0.3f, 0);
    UpdateCollisions();
    ASSERT_EQ(balls[0]->CountCollisions(), 1);
    EXPECT_NE(balls[0]->collision[0], kept);
    EXPECT_EQ(kept->ent, floor);
    EXPECT_EQ(kept->time, time);
    EXPECT_EQ(kept->x, x);
}

}  // namespace
