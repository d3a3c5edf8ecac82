#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "collision/query.h"
#include "collision/swept.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::NearXyz;

const ColTransform kIdentity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}};

// A collision mesh of one surface; each triangle is three corners given in order.
ColMesh* MeshOf(const std::vector<ColVec3>& corners, int32_t surface = 1) {
    std::vector<float> verts;
    std::vector<int16_t> indices;
    for (const ColVec3& c : corners) {
        indices.push_back(static_cast<int16_t>(verts.size() / 3));
        verts.insert(verts.end(), {c.x, c.y, c.z});
    }
    ColMeshBuilder* b = ColBuilderNew();
    ColBuilderAddSurface(b, static_cast<int32_t>(indices.size() / 3),
                         static_cast<int32_t>(verts.size() / 3), indices.data(), verts.data(),
                         surface);
    ColMesh* m = ColMeshNew(b);
    ColBuilderFree(b);
    return m;
}

// A square of side 2 * half centred on centre in the plane with unit normal n, as two
// triangles wound so that they face n.
std::vector<ColVec3> Quad(ColVec3 centre, ColVec3 n, float half) {
    const ColVec3 helper = std::fabs(n.y) < 0.9f ? ColVec3{0, 1, 0} : ColVec3{1, 0, 0};
    const ColVec3 a = ColScale(ColNormalise(ColCross(helper, n)), half);
    const ColVec3 b = ColCross(n, a);  // a x b points along n
    const ColVec3 p00 = ColSub(ColSub(centre, a), b), p10 = ColSub(ColAdd(centre, a), b);
    const ColVec3 p01 = ColAdd(ColSub(centre, a), b), p11 = ColAdd(ColAdd(centre, a), b);
    return {p00, p10, p11, p00, p11, p01};
}

struct Target {
    ColMesh* mesh;
    ColTransform transform;
    int32_t method;
    int32_t response;
};

struct Outcome {
    int responses = 0;
    bool finished = false;
    ColVec3 final{};
    std::vector<ColVec3> impacts;
};

// The engine's loop for one moving entity: detection passes over every target, a response to
// the nearest contact, until a response says stop; then finish.
Outcome Move(ColVec3 from, ColVec3 to, ColVec3 radii, std::vector<Target>& targets) {
    Outcome out;
    ColQuery* q = ColQueryNew(&to, &from, &radii);
    for (int pass = 0; pass < 20; ++pass) {
        ColHit* hit = ColHitNew();
        int32_t response = 0;
        for (Target& t : targets)
            if (ColQueryDetect(q, hit, &t.transform, t.mesh, t.method)) response = t.response;
        if (response == 0) {
            ColHitFree(hit);
            break;
        }
        const bool again = ColQueryRespond(q, hit, response);
        ++out.responses;
        out.impacts.push_back({ColImpactX(), ColImpactY(), ColImpactZ()});
        ColHitFree(hit);
        if (!again) break;
    }
    out.finished = ColQueryFinish(q);
    out.final = {ColFinalX(), ColFinalY(), ColFinalZ()};
    ColQueryFree(q);
    return out;
}

TEST(ColQueryResponse, FallOntoFloorStops) {
    ColMesh* floor = MeshOf({{-10, 0, -10}, {-10, 0, 10}, {10, 0, -10}});
    std::vector<Target> targets{{floor, kIdentity, kColMethodMesh, 1}};
    const Outcome out = Move({-2, 5, -2}, {-2, -5, -2}, {1, 1, 1}, targets);
    EXPECT_EQ(out.responses, 1);
    EXPECT_TRUE(NearXyz(out.impacts[0], -2, 0, -2, 1e-5));
    EXPECT_TRUE(out.finished);
    EXPECT_TRUE(NearXyz(out.final, -2, 1.001, -2, 1e-5));
    EXPECT_FLOAT_EQ(ColImpactNY(), 1);
    EXPECT_NEAR(ColImpactTime(), 0.4f, 1e-4);
    ColMeshFree(floor);
}

TEST(ColQueryResponse, EllipsoidLandsWithBackOffInScaledSpace) {
    // The floor mesh sits at y = 0 and is placed at y = 2 by its transform.
    ColMesh* floor = MeshOf({{-10, 0, -10}, {-10, 0, 10}, {10, 0, -10}});
    ColTransform up = kIdentity;
    up.position = {0, 2, 0};
    std::vector<Target> targets{{floor, up, kColMethodMesh, 1}};
    const Outcome out = Move({-2, 10, -2}, {-2, -10, -2}, {1, 2, 1}, targets);
    ASSERT_EQ(out.responses, 1);
    EXPECT_TRUE(NearXyz(out.impacts[0], -2, 2, -2, 1e-5));
    EXPECT_TRUE(NearXyz(out.final, -2, 4.002, -2, 1e-5));

    // Sliding: the final position comes back in world coordinates.
    std::vector<Target> slide{{floor, up, kColMethodMesh, 2}};
    const Outcome slid = Move({-9, 5, -9}, {-4, 3, -9}, {1, 2, 1}, slide);
    ASSERT_EQ(slid.responses, 1);
    EXPECT_TRUE(NearXyz(slid.final, -4, 4.002, -9, 1e-4));
    ColMeshFree(floor);
}

TEST(ColQueryResponse, VTroughSlidesIntoTheCrease) {
    const float h = std::sqrt(0.5f);
    // Left wall x + y = 0 for x <= 0, right wall y = x for x >= 0, both 40 deep in z.
    std::vector<ColVec3> left = Quad({-10, 10, 0}, {h, h, 0}, 14.142136f);
    std::vector<ColVec3> right = Quad({10, 10, 0}, {-h, h, 0}, 14.142136f);
    for (ColVec3& p : left) p.z *= 1.5f;
    for (ColVec3& p : right) p.z *= 1.5f;
    std::vector<ColVec3> both = left;
    both.insert(both.end(), right.begin(), right.end());
    ColMesh* trough = MeshOf(both);

    std::vector<Target> slide{{trough, kIdentity, kColMethodMesh, 2}};
    Outcome out = Move({-1.5f, 5, 0}, {1.5f, -3, 4}, {1, 1, 1}, slide);
    EXPECT_EQ(out.responses, 2);
    EXPECT_TRUE(out.finished);
    EXPECT_TRUE(NearXyz(out.final, 0, 1.4156, 4, 1e-4));

    std::vector<Target> flat{{trough, kIdentity, kColMethodMesh, 3}};
    out = Move({-1.5f, 5, 0}, {1.5f, -3, 4}, {1, 1, 1}, flat);
    EXPECT_TRUE(out.finished);
    EXPECT_NEAR(out.final.x, 0, 1e-4);
    EXPECT_NEAR(out.final.y, 1.4156, 1e-4);
    EXPECT_NEAR(out.final.z, 3.38, 0.01);
    ColMeshFree(trough);
}

TEST(ColQueryResponse, SlidingAlongAFloorKeepsTheHorizontalMotion) {
    ColMesh* floor = MeshOf(Quad({0, 0, 0}, {0, 1, 0}, 50));
    std::vector<Target> targets{{floor, kIdentity, kColMethodMesh, 2}};
    const Outcome out = Move({0, 1.5f, 0}, {10, 0.5f, 3}, {1, 1, 1}, targets);
    EXPECT_EQ(out.responses, 1);
    EXPECT_TRUE(NearXyz(out.final, 10, 1.001, 3, 1e-4));

    // The slide is limited to what remained of the movement's length.
    ColVec3 to{2, -30, 0}, from{0, 2, 0}, radii{1, 1, 1};
    ColQuery* q = ColQueryNew(&to, &from, &radii);
    ColHit* hit = ColHitNew();
    ColTransform tr = kIdentity;
    ASSERT_TRUE(ColQueryDetect(q, hit, &tr, floor, kColMethodMesh));
    const float before = q->remainingLength;
    ASSERT_TRUE(ColQueryRespond(q, hit, 2));
    EXPECT_NEAR(q->remainingLength, before * (1 - hit->time), 1e-4);
    EXPECT_LE(ColLength(q->sweep.direction), q->remainingLength + 1e-5f);
    ColHitFree(hit);
    ColQueryFree(q);
    ColMeshFree(floor);
}

TEST(ColQueryResponse, FallingOntoASlopeDoesNotSlideWithResponse3) {
    // A 30-degree slope through the origin, rising towards -z.
    const ColVec3 n{0, std::sqrt(3.0f) / 2, 0.5f};
    ColMesh* slope = MeshOf(Quad({0, 0, 0}, n, 20));
    std::vector<Target> noSlide{{slope, kIdentity, kColMethodMesh, 3}};
    Outcome out = Move({0, 5, 0}, {0, -5, 0}, {1, 1, 1}, noSlide);
    ASSERT_TRUE(out.finished);
    EXPECT_NEAR(out.final.x, 0, 1e-6);
    EXPECT_NEAR(out.final.z, 0, 1e-6);
    EXPECT_NEAR(out.final.y, 1.001f / n.y, 1e-4);

    std::vector<Target> slide{{slope, kIdentity, kColMethodMesh, 2}};
    out = Move({0, 5, 0}, {0, -5, 0}, {1, 1, 1}, slide);
    EXPECT_GT(out.final.z, 1);  // response 2 slides down the slope
    ColMeshFree(slope);
}

TEST(ColQueryResponse, TargetsAndMethods) {
    ColTransform at = kIdentity;
    at.position = {0, 0, 5};
    std::vector<Target> sphere{{nullptr, at, kColMethodSphere, 1}};
    ColVec3 from{0, 0, 0}, to{0, 0, 10}, radii{1, 1, 1};
    ColQuery* q = ColQueryNew(&to, &from, &radii);
    ColQuerySetShape(q, 2, 0, 0, 0, 0, 0, 0);
    ColHit* hit = ColHitNew();
    hit->surface = 3;
    ASSERT_TRUE(ColQueryDetect(q, hit, &at, nullptr, kColMethodSphere));
    EXPECT_NEAR(ColImpactTime(), 0.2f, 1e-6);
    EXPECT_TRUE(NearXyz(ColVec3{ColImpactNX(), ColImpactNY(), ColImpactNZ()}, 0, 0, -1, 1e-6));
    EXPECT_EQ(ColImpactSurface(), 0);
    ColHitFree(hit);

    // Unknown methods and a missing mesh never report a contact.
    hit = ColHitNew();
    for (int32_t method : {0, 4, -1}) EXPECT_FALSE(ColQueryDetect(q, hit, &at, nullptr, method));
    EXPECT_FALSE(ColQueryDetect(q, hit, &at, nullptr, kColMethodMesh));
    EXPECT_EQ(hit->time, 1.0f);
    ColHitFree(hit);
    ColQueryFree(q);

    // A query that touches nothing does not write the final position.
    ColMesh* floor = MeshOf(Quad({0, -50, 0}, {0, 1, 0}, 5));
    std::vector<Target> targets{{floor, kIdentity, kColMethodMesh, 2}};
    Move({-2, 5, -2}, {-2, -5, -2}, {1, 1, 1}, targets);  // misses (floor far below)
    std::vector<Target> hitFloor{{floor, kIdentity, kColMethodMesh, 1}};
    const Outcome landed = Move({0, -40, 0}, {0, -60, 0}, {1, 1, 1}, hitFloor);
    ASSERT_TRUE(landed.finished);
    const Outcome free = Move({20, 5, 0}, {20, -5, 0}, {1, 1, 1}, targets);
    EXPECT_FALSE(free.finished);
    EXPECT_TRUE(NearXyz(free.final, landed.final.x, landed.final.y, landed.final.z, 0));
    ColMeshFree(floor);
}

TEST(ColQueryResponse, BoxTargetsIgnoreTheirScaleAndTurnTheNormalBack) {
    // Local box (0, 0, 0)-(1, 1, 2); the frame turns local x to world -z and local z to world
    // +x, with a scale of 2 that the test removes; placed at (10, 0, 0). World extent: x 10..12,
    // y 0..1, z -1..0.
    ColTransform frame{{{0, 0, -2}, {0, 2, 0}, {2, 0, 0}}, {10, 0, 0}};
    ColVec3 zero{0, 0, 0};
    ColQuery* q = ColQueryNew(&zero, &zero, &zero);
    ColQuerySetShape(q, 1, 0, 0, 0, 1, 1, 2);
    ColLine ray{{20, 0.5f, -0.5f}, {-20, 0, 0}};
    ColHit* hit = ColHitNew();
    ASSERT_TRUE(ColQueryPick(q, &ray, 0, hit, &frame, nullptr, kColMethodBox));
    EXPECT_NEAR(ColImpactTime(), 0.4f, 1e-6);
    EXPECT_TRUE(NearXyz(ColVec3{ColImpactNX(), ColImpactNY(), ColImpactNZ()}, 1, 0, 0, 1e-6));
    EXPECT_TRUE(NearXyz(ColVec3{ColImpactX(), ColImpactY(), ColImpactZ()}, 12, 0.5, -0.5, 1e-5));
    ColHitFree(hit);
    // From the side that local x faces (world -z).
    ColLine side{{11, 0.5f, -10}, {0, 0, 20}};
    hit = ColHitNew();
    ASSERT_TRUE(ColQueryPick(q, &side, 0.5f, hit, &frame, nullptr, kColMethodBox));
    EXPECT_TRUE(NearXyz(hit->normal, 0, 0, -1, 1e-6));
    EXPECT_NEAR(hit->time, (10 - 1 - 0.5f) / 20, 1e-6);
    ColHitFree(hit);
    ColQueryFree(q);
}

TEST(ColQueryPick, RayAndSphereAgainstAMesh) {
    ColMesh* floor = MeshOf({{-10, 0, -10}, {-10, 0, 10}, {10, 0, -10}});
    ColVec3 zero{0, 0, 0};
    ColQuery* q = ColQueryNew(&zero, &zero, &zero);
    ColTransform t = kIdentity;

    ColLine ray{{-2, 10, -2}, {0, -20, 0}};
    ColHit* hit = ColHitNew();
    ASSERT_TRUE(ColQueryPick(q, &ray, 0, hit, &t, floor, kColMethodMesh));
    EXPECT_FLOAT_EQ(ColImpactTime(), 0.5f);
    EXPECT_TRUE(NearXyz(ColVec3{ColImpactX(), ColImpactY(), ColImpactZ()}, -2, 0, -2, 1e-6));
    EXPECT_TRUE(NearXyz(ColVec3{ColImpactNX(), ColImpactNY(), ColImpactNZ()}, 0, 1, 0, 1e-6));
    EXPECT_EQ(ColImpactSurface(), 1);
    EXPECT_EQ(ColImpactTriangle(), 0);
    ColHitFree(hit);

    // A sphere pick reports the point on the surface, not the centre.
    hit = ColHitNew();
    ASSERT_TRUE(ColQueryPick(q, &ray, 1, hit, &t, floor, kColMethodMesh));
    EXPECT_NEAR(ColImpactTime(), 0.45f, 1e-6);
    EXPECT_TRUE(NearXyz(ColVec3{ColImpactX(), ColImpactY(), ColImpactZ()}, -2, 0, -2, 1e-5));
    ColHitFree(hit);

    // Rays are one-sided: from below the floor there is nothing.
    ColLine up{{-2, -10, -2}, {0, 20, 0}};
    hit = ColHitNew();
    EXPECT_FALSE(ColQueryPick(q, &up, 0, hit, &t, floor, kColMethodMesh));
    ColHitFree(hit);
    ColQueryFree(q);
    ColMeshFree(floor);
}

TEST(ColQueryPick, ReportsSurfaceAndTriangleOfTheNearestTarget) {
    // Surface 2's second triangle lies above surface 1's floor.
    std::vector<float> verts = {-10, 0, -10, -10, 0, 10, 10, 0, -10,  // surface 1
                                -9,  5, -9,  -9,  5, -8, -8, 5, -9,   // surface 2, t0 (aside)
                                -5,  3, -5,  -5,  3, 5,  5,  3, -5};  // surface 2, t1
    const int16_t s1[] = {0, 1, 2};
    const int16_t s2[] = {3, 4, 5, 6, 7, 8};
    ColMeshBuilder* b = ColBuilderNew();
    ColBuilderAddSurface(b, 1, 3, s1, verts.data(), 1);
    ColBuilderAddSurface(b, 2, 6, s2, verts.data() + 9, 2);
    ColMesh* m = ColMeshNew(b);
    ColBuilderFree(b);

    ColVec3 zero{0, 0, 0};
    ColQuery* q = ColQueryNew(&zero, &zero, &zero);
    ColTransform t = kIdentity;
    ColLine ray{{-2, 10, -2}, {0, -20, 0}};
    ColHit* hit = ColHitNew();
    ASSERT_TRUE(ColQueryPick(q, &ray, 0, hit, &t, m, kColMethodMesh));
    EXPECT_EQ(ColImpactSurface(), 2);
    EXPECT_EQ(ColImpactTriangle(), 1);
    EXPECT_NEAR(ColImpactTime(), 0.35f, 1e-6);

    // A nearer sphere target afterwards replaces the mesh's surface and triangle with 0.
    ColQuerySetShape(q, 1, 0, 0, 0, 0, 0, 0);
    ColTransform ball = kIdentity;
    ball.position = {-2, 7, -2};
    ASSERT_TRUE(ColQueryPick(q, &ray, 0, hit, &ball, nullptr, kColMethodSphere));
    EXPECT_EQ(hit->surface, 0);
    EXPECT_EQ(hit->triangle, 0);
    EXPECT_EQ(ColImpactSurface(), 0);
    EXPECT_NEAR(ColImpactTime(), 0.1f, 1e-6);
    ColHitFree(hit);
    ColQueryFree(q);
    ColMeshFree(m);
}

TEST(ColQueryPick, RaysThroughASharedRidgeEdgeHitOneOfItsTriangles) {
    // Two triangles meeting at a raised edge along z; the ray crosses the edge itself.
    ColMesh* ridge = MeshOf({{0, 0, 0},
                             {0, 0, 1},
                             {1, -0.3f, 0.5f},  //
                             {0, 0, 1},
                             {0, 0, 0},
                             {-1, -0.3f, 0.5f}});
    ColVec3 zero{0, 0, 0};
    ColQuery* q = ColQueryNew(&zero, &zero, &zero);
    ColTransform t = kIdentity;
    ColLine ray{{3, 4, 0.1f}, {-6, -8, 0}};
    ColHit* hit = ColHitNew();
    ASSERT_TRUE(ColQueryPick(q, &ray, 0, hit, &t, ridge, kColMethodMesh));
    EXPECT_NEAR(ColImpactTime(), 0.5f, 1e-6);
    EXPECT_TRUE(NearXyz(ColVec3{ColImpactX(), ColImpactY(), ColImpactZ()}, 0, 0, 0.1, 1e-5));
    ColHitFree(hit);
    // Along the whole edge, and under a transform.
    t.position = {1000, -20, 7};
    for (int i = 0; i <= 100; ++i) {
        const float z = 0.01f * float(i);
        ColLine r{{1003, -16, 7 + z}, {-6, -8, 0}};
        hit = ColHitNew();
        EXPECT_TRUE(ColQueryPick(q, &r, 0, hit, &t, ridge, kColMethodMesh)) << z;
        ColHitFree(hit);
    }
    ColQueryFree(q);
    ColMeshFree(ridge);
}

// The engine's update of one entity over many frames: each frame the sphere is pushed by
// step from where the last frame left it.
ColVec3 PushFrames(ColVec3 at, ColVec3 step, float radius, int frames,
                   std::vector<Target>& targets) {
    for (int f = 0; f < frames; ++f) {
        const Outcome o = Move(at, ColAdd(at, step), {radius, radius, radius}, targets);
        at = o.finished ? o.final : ColAdd(at, step);
    }
    return at;
}

TEST(ColQueryResponse, SlowObliquePushesKeepSlidingAlongAWall) {
    // A wall x = 0 facing +x; a sphere resting against it is pushed slowly into it at an
    // angle. Slower than the 0.001 back-off per frame, the sphere comes to rest closer than
    // the back-off and must still slide on.
    ColMesh* wall = MeshOf(Quad({0, 0, 0}, {1, 0, 0}, 50));
    std::vector<Target> targets{{wall, kIdentity, kColMethodMesh, 2}};
    const float speeds[] = {0.0005f, 0.001f, 0.002f, 0.004f};
    const float angles[] = {10, 30, 45};
    for (float speed : speeds)
        for (float degrees : angles) {
            SCOPED_TRACE(testing::Message() << speed << " at " << degrees);
            const float a = degrees * 3.14159265f / 180;
            const ColVec3 step{-speed * std::cos(a), 0, speed * std::sin(a)};
            const ColVec3 end = PushFrames({1.001f, 0, 0}, step, 1, 400, targets);
            // Most of the motion along the wall survives, and the sphere stays out of it.
            EXPECT_GT(end.z, 0.8f * 400 * step.z);
            EXPECT_GE(end.x, 1 - 1e-4f);
            EXPECT_LE(end.x, 1.0025f);
        }
    ColMeshFree(wall);
}

// ---- the response state machine driven by crafted hit records ----

TEST(ColQueryRespond, OppositePlaneBehindTheSlideEndsTheUpdate) {
    ColVec3 from{0, 5, 0}, to{10, -5, 0}, radii{1, 1, 1};
    ColQuery* q = ColQueryNew(&to, &from, &radii);
    ColHit floor{0.4f, {0, 1, 0}, 0, 0};
    ASSERT_TRUE(ColQueryRespond(q, &floor, 2));
    EXPECT_TRUE(NearXyz(q->position, 3.999, 1.001, 0, 1e-4));
    EXPECT_EQ(q->planeCount, 1);
    EXPECT_NEAR(floor.time, 0.3999f, 1e-6);  // the hit time becomes the backed-off time

    // A ceiling facing almost straight down, met while sliding: the slide target lies behind
    // the floor plane and the planes are opposite.
    ColHit ceiling{0.5f, ColNormalise({-0.0001f, -1, 0}), 0, 0};
    EXPECT_FALSE(ColQueryRespond(q, &ceiling, 2));
    EXPECT_EQ(q->responseCount, 10);
    EXPECT_TRUE(ColQueryFinish(q));
    EXPECT_TRUE(NearXyz(ColVec3{ColFinalX(), ColFinalY(), ColFinalZ()}, 0, 5, 0, 0));
    ColQueryFree(q);
}

TEST(ColQueryRespond, CreaseOfTwoPlanesAndTheirRelease) {
    // Sliding along a floor into a wall that faces back and to the side: the slide follows
    // the crease line along the wall, on the floor's back-off plane y = 1.001.
    ColVec3 from{0, 3, 0}, to{10, 0, 10}, radii{1, 1, 1};
    ColQuery* q = ColQueryNew(&to, &from, &radii);
    ColHit floor{2.0f / 3, {0, 1, 0}, 0, 0};
    ASSERT_TRUE(ColQueryRespond(q, &floor, 4));
    // The wall overhangs a little, so sliding along it alone would sink into the floor.
    const ColVec3 wallNormal = ColNormalise({-1, -0.3f, 0.2f});
    ColHit wall{0.5f, wallNormal, 0, 0};
    ASSERT_TRUE(ColQueryRespond(q, &wall, 4));
    EXPECT_EQ(q->planeCount, 2);
    // The new sweep runs along both planes.
    EXPECT_NEAR(q->sweep.direction.y, 0, 1e-5);
    EXPECT_NEAR(ColDot(q->sweep.direction, wallNormal), 0, 1e-4);
    EXPECT_NEAR(q->destination.y, 1.001f, 1e-5);
    EXPECT_GT(q->sweep.direction.z, 0);

    // With two planes remembered: a contact whose slide target stays in front of both forgets
    // them (and remembers the new one); one whose target falls behind either stops.
    ColQuery copy = *q;
    ColHit ramp{0.5f, ColNormalise({-0.5f, 1, -1}), 0, 0};
    ASSERT_TRUE(ColQueryRespond(&copy, &ramp, 4));
    EXPECT_EQ(copy.planeCount, 1);
    ColHit bump{0.5f, ColNormalise({0, 0.2f, -1}), 0, 0};
    EXPECT_FALSE(ColQueryRespond(q, &bump, 4));
    EXPECT_TRUE(NearXyz(q->destination, q->position.x, q->position.y, q->position.z, 0));
    ColQueryFree(q);
}

TEST(ColQueryRespond, TheTenthResponseStopsAtTheStart) {
    ColVec3 from{0, 2, 0}, to{30, -4, 60}, radii{1, 1, 1};
    ColQuery* q = ColQueryNew(&to, &from, &radii);
    // Candidate contact normals spread over the sphere; each step takes the first one that
    // opposes the current sweep and keeps the sphere moving (tried on a copy first).
    std::vector<ColVec3> candidates;
    for (int i = 0; i < 200; ++i) {
        const float y = 1 - 2 * (float(i) + 0.5f) / 200;
        const float r = std::sqrt(1 - y * y);
        const float a = 2.39996323f * float(i);
        candidates.push_back({r * std::cos(a), y, r * std::sin(a)});
    }
    for (int step = 0; step < 9; ++step) {
        bool moved = false;
        for (const ColVec3& n : candidates) {
            if (ColDot(n, q->sweep.direction) >= -0.1f * ColLength(q->sweep.direction)) continue;
            ColQuery copy = *q;
            ColHit trial{0.05f, n, 0, 0};
            if (!ColQueryRespond(&copy, &trial, 4)) continue;
            ColHit hit{0.05f, n, 0, 0};
            ASSERT_TRUE(ColQueryRespond(q, &hit, 4));
            moved = true;
            break;
        }
        ASSERT_TRUE(moved) << "no candidate kept the sphere moving at step " << step;
    }
    EXPECT_EQ(q->responseCount, 9);
    const ColVec3 before = q->position;
    ColHit last{0.5f, ColNormalise(ColScale(q->sweep.direction, -1)), 0, 0};
    EXPECT_FALSE(ColQueryRespond(q, &last, 4));
    EXPECT_TRUE(NearXyz(q->position, before.x, before.y, before.z, 0));  // not moved
    const ColVec3 c = ColAdd(q->sweep.origin, ColScale(q->sweep.direction, 0.5f));
    EXPECT_TRUE(NearXyz(ColVec3{ColImpactX(), ColImpactY(), ColImpactZ()}, c.x - last.normal.x,
                        c.y - last.normal.y, c.z - last.normal.z, 1e-4));
    EXPECT_TRUE(ColQueryFinish(q));
    EXPECT_TRUE(NearXyz(ColVec3{ColFinalX(), ColFinalY(), ColFinalZ()}, 0, 2, 0, 0));
    ColQueryFree(q);
}

// A query started again in place, after responses, planes and a target shape, is in every
// field the query ColQueryNew makes from the same points.
TEST(ColQueryRespond, AQueryStartedAgainIsANewQuery) {
    ColVec3 from{0, 2, 0}, to{30, -4, 60}, radii{1, 1, 1};
    ColQuery* q = ColQueryNew(&to, &from, &radii);
    ColQuerySetShape(q, 3, -1, -2, -3, 1, 2, 3);
    ColHit floor{0.25f, {0, 1, 0}, 0, 0}, wall{0.5f, ColNormalise({-1, 0, -1}), 0, 0};
    ASSERT_TRUE(ColQueryRespond(q, &floor, 2));
    ColQueryRespond(q, &wall, 2);
    ASSERT_GT(q->planeCount + q->responseCount, 2);

    ColVec3 from2{5, 6, 7}, to2{-1, 3, 2}, ellipsoid{0.5f, 2, 0.5f};
    ColQueryStart(q, &to2, &from2, &ellipsoid);
    ColQuery* fresh = ColQueryNew(&to2, &from2, &ellipsoid);
    EXPECT_EQ(std::memcmp(q, fresh, sizeof(ColQuery)), 0);
    // The points may be the query's own fields.
    ColQueryStart(q, &q->destination, &q->startPosition, &q->radii);
    ColVec3 scaled_to{-1, 3 * 0.25f, 2};
    ColQuery* again = ColQueryNew(&scaled_to, &from2, &ellipsoid);
    EXPECT_EQ(std::memcmp(q, again, sizeof(ColQuery)), 0);
    ColQueryFree(again);
    ColQueryFree(fresh);
    ColQueryFree(q);
}

TEST(ColQueryRespond, NoNaNFromAContactWithoutMovementAgainstIt) {
    ColVec3 from{0, 1, 0}, to{10, 1, 0}, radii{1, 1, 1};
    ColQuery* q = ColQueryNew(&to, &from, &radii);
    ColHit grazing{0.5f, {0, 1, 0}, 0, 0};  // n . d = 0: no back-off time exists
    EXPECT_FALSE(ColQueryRespond(q, &grazing, 2));
    EXPECT_TRUE(ColFinite(q->position));
    EXPECT_TRUE(ColQueryFinish(q));
    EXPECT_TRUE(std::isfinite(ColFinalX()) && std::isfinite(ColFinalY()));
    ColQueryFree(q);
}

}  // namespace
