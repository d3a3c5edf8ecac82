#include "anim/spring_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "anim/core_skeleton.h"
#include "anim/core_submesh.h"
#include "anim/mesh.h"
#include "anim/model.h"
#include "anim/skeleton.h"
#include "anim/submesh.h"
#include "character_builder.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::NearXyz;

struct Point {
    CalVector position;
    float weight;  // 0 = pinned
};

// A spring submesh of the given points and springs, as the instance sees it.
std::shared_ptr<CalSubmesh> springSubmesh(const std::vector<Point>& points,
                                          const std::vector<CalSpring>& springs) {
    character::SubmeshDesc desc;
    for (const Point& p : points) desc.vertices.push_back({p.position, {0, 0, 1}, {}, p.weight});
    desc.springs = springs;
    auto submesh = CalSubmesh::FromCore(character::makeSubmesh(desc));
    EXPECT_TRUE(submesh->hasInternalData());
    return submesh;
}

TEST(SpringSystem, DefaultsAndForces) {
    auto springs = CalSpringSystem::FromModel(nullptr);
    EXPECT_TRUE(NearXyz(springs->getGravityVector(), 0, -98.1, 0));
    EXPECT_TRUE(NearXyz(springs->getForceVector(), 0, 0, -0.5));
    EXPECT_FALSE(springs->getCollisionDetection());

    auto submesh = springSubmesh({{{0, 0, 0}, 0.0f}, {{0, -1, 0}, 1.0f}, {{0, -2, 0}, 2.0f}},
                                 {CalSpring{{0, 1}, 0, 1}});
    submesh->getVectorPhysicalProperty()[0].force = CalVector{7, 7, 7};
    springs->calculateForces(*submesh, 0.1f);
    const auto& properties = submesh->getVectorPhysicalProperty();
    EXPECT_TRUE(NearXyz(properties[0].force, 7, 7, 7));  // pinned: left alone
    EXPECT_TRUE(NearXyz(properties[1].force, 0, -98.1, -0.5));
    EXPECT_TRUE(NearXyz(properties[2].force, 0, -196.2, -0.5));
}

// Each case: points and springs, optional gravity and force of zero (so only the springs
// act), one step of dt, and where every point ends.
TEST(SpringSystem, StepsAndRelaxation) {
    struct Case {
        const char* what;
        std::vector<Point> points;
        std::vector<CalSpring> springs;
        bool forces;
        std::vector<CalVector> expected;
    };
    const CalSpring far01{{0, 1}, 0.0f, 1.0f};
    const std::vector<Case> cases = {
        {"a free point falls, the constant force acts in proportion to 1 / weight",
         {{{0, 0, 0}, 0.0f}, {{0, -5, 0}, 1.0f}, {{3, -5, 0}, 2.0f}},
         {CalSpring{{0, 0}, 0.0f, 0.0f}},
         true,
         {{0, 0, 0}, {0, -5.981f, -0.005f}, {3, -5.981f, -0.0025f}}},
        {"the free end of a pinned spring takes the whole correction",
         {{{0, 0, 0}, 0.0f}, {{0, -3, 0}, 1.0f}},
         {far01},
         false,
         {{0, 0, 0}, {0, -1, 0}}},
        {"the same with the pinned point second",
         {{{0, -3, 0}, 1.0f}, {{0, 0, 0}, 0.0f}},
         {far01},
         false,
         {{0, -1, 0}, {0, 0, 0}}},
        {"two free points each move half way",
         {{{0, 0, 0}, 1.0f}, {{3, 0, 0}, 1.0f}},
         {far01},
         false,
         {{1, 0, 0}, {2, 0, 0}}},
        {"coinciding points are left alone",
         {{{1, 1, 1}, 1.0f}, {{1, 1, 1}, 1.0f}},
         {far01},
         false,
         {{1, 1, 1}, {1, 1, 1}}},
        {"two pinned points never move",
         {{{0, 0, 0}, 0.0f}, {{0, 5, 0}, 0.0f}},
         {far01},
         false,
         {{0, 0, 0}, {0, 5, 0}}},
        {"springs naming a vertex outside the submesh are skipped",
         {{{0, 0, 0}, 1.0f}, {{3, 0, 0}, 1.0f}},
         {CalSpring{{0, 9}, 0.0f, 1.0f}, CalSpring{{-1, 1}, 0.0f, 1.0f}},
         false,
         {{0, 0, 0}, {3, 0, 0}}},
        {"springs relax in place and in order: the second spring sees the first one's result",
         {{{0, 0, 0}, 0.0f}, {{0, -3, 0}, 1.0f}, {{0, -6, 0}, 1.0f}},
         {far01, CalSpring{{1, 2}, 0.0f, 1.0f}},
         false,
         // Pass 1: p1 to -1; p1 and p2 (5 apart) each move 2: p1 -3, p2 -4. Pass 2: p1 back
         // to -1; p1 and p2 (3 apart) each move 1: p1 -2, p2 -3.
         {{0, 0, 0}, {0, -2, 0}, {0, -3, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto springs = CalSpringSystem::FromModel(nullptr);
        if (!c.forces) {
            springs->setGravityVector(CalVector{});
            springs->setForceVector(CalVector{});
        }
        std::vector<CalSpring> list = c.springs;
        auto submesh = springSubmesh(c.points, {CalSpring{{0, 0}, 0.0f, 0.0f}});
        // Springs go in directly, so that the bad ids the setters would refuse reach the system.
        auto& coreSprings = submesh->getCoreSubmesh()->m_vectorSpring;
        coreSprings.clear();
        for (const CalSpring& s : list) coreSprings.push_back(s);

        springs->calculateForces(*submesh, 0.1f);
        springs->calculateVertices(*submesh, 0.1f);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_TRUE(NearXyz(submesh->getVectorVertex()[i], c.expected[i].x, c.expected[i].y,
                                c.expected[i].z))
                << "point " << i;
            EXPECT_TRUE(NearXyz(submesh->getVectorPhysicalProperty()[i].position, c.expected[i].x,
                                c.expected[i].y, c.expected[i].z))
                << "point " << i;
            EXPECT_TRUE(NearXyz(submesh->getVectorPhysicalProperty()[i].force, 0, 0, 0));
        }
    }
}

TEST(SpringSystem, VerletKeepsNinetyNinePercentOfTheLastStep) {
    auto springs = CalSpringSystem::FromModel(nullptr);
    springs->setForceVector(CalVector{});
    auto submesh = springSubmesh({{{0, 0, 0}, 1.0f}}, {CalSpring{{0, 0}, 0.0f, 0.0f}});
    // Pinned points follow whatever the skinning wrote into the store.
    springs->calculateForces(*submesh, 0.1f);
    springs->calculateVertices(*submesh, 0.1f);  // falls 0.981
    springs->calculateForces(*submesh, 0.1f);
    springs->calculateVertices(*submesh, 0.1f);  // 0.99 x 0.981 + 0.981 more
    EXPECT_NEAR(submesh->getVectorVertex()[0].y, -0.981 - (0.99 * 0.981 + 0.981), 1e-4);
    EXPECT_NEAR(submesh->getVectorPhysicalProperty()[0].positionOld.y, -0.981, 1e-5);
}

TEST(SpringSystem, PinnedPointsFollowTheSkinnedStore) {
    auto springs = CalSpringSystem::FromModel(nullptr);
    auto submesh =
        springSubmesh({{{0, 0, 0}, 0.0f}, {{0, -1, 0}, 1.0f}}, {CalSpring{{0, 1}, 0.0f, 1.0f}});
    submesh->getVectorVertex()[0] = CalVector{2, 0, 0};  // as the physique would write it
    springs->calculateForces(*submesh, 0.0f);
    springs->calculateVertices(*submesh, 0.0f);
    EXPECT_TRUE(NearXyz(submesh->getVectorVertex()[0], 2, 0, 0));
    EXPECT_TRUE(NearXyz(submesh->getVectorPhysicalProperty()[0].position, 2, 0, 0));
    EXPECT_TRUE(NearXyz(submesh->getVectorPhysicalProperty()[0].positionOld, 0, 0, 0));
    // The free point is pulled to the idle length from the moved pinned point.
    const CalVector d = vectorDifference(submesh->getVectorVertex()[1], CalVector{2, 0, 0});
    EXPECT_NEAR(d.length(), 1.0, 1e-5);
}

}  // namespace

namespace {

// With collision on, a free point whose step ends inside a bone's box goes back to where it
// was before the step (the push out of the box moves it by whole units only).
TEST(SpringSystem, CollisionKeepsPointsOutOfBoneBoxes) {
    character::SubmeshDesc body;  // shapes the root bone's box: -10 to 10 on every axis
    body.vertices = {{{-10, -10, -10}, {0, 0, 1}, character::on(0)},
                     {{10, 10, 10}, {0, 0, 1}, character::on(0)}};
    character::SubmeshDesc cape;
    cape.vertices = {{{20, 0, 0}, {0, 0, 1}, character::on(0), 0.0f},
                     {{30, 0, 0}, {0, 0, 1}, character::on(0), 1.0f}};
    cape.springs = {CalSpring{{0, 0}, 0.0f, 0.0f}};
    auto skeleton = character::makeSkeleton({{"root", -1, {}, {}}});
    auto core = character::makeCoreModel(
        skeleton,
        {character::makeMesh({character::makeSubmesh(body), character::makeSubmesh(cape)})});
    skeleton->calculateBoundingBoxes(core);

    for (bool collision : {false, true}) {
        auto model = core->makemodel();
        model->attachMesh(0);
        model->getSkeleton()->calculateState();
        model->getSkeleton()->calculateBoundingBoxes();
        auto submesh = model->getMesh(0)->getSubmesh(1);
        CalSpringSystem& springs = *model->getSpringSystem();
        springs.setGravityVector(CalVector{});
        springs.setForceVector(CalVector{});
        springs.setCollisionDetection(collision);
        // The point stands at (30, 0, 0) and its state says it moves to (8.5, 0, 0).
        submesh->getVectorPhysicalProperty()[1].position = CalVector{8.5f, 0, 0};
        submesh->getVectorPhysicalProperty()[1].positionOld = CalVector{8.5f, 0, 0};
        springs.calculateVertices(*submesh, 0.1f);
        if (collision)
            EXPECT_TRUE(NearXyz(submesh->getVectorVertex()[1], 30, 0, 0));
        else
            EXPECT_TRUE(NearXyz(submesh->getVectorVertex()[1], 8.5, 0, 0));
    }
}

}  // namespace
