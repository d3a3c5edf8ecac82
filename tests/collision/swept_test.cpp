#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "collision/query.h"
#include "collision/swept.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::NearXyz;

ColHit FreshHit() {
    return {1.0f, {0, 0, 0}, 0, 0};
}

ColLine Sweep(ColVec3 from, ColVec3 to) {
    return {from, ColSub(to, from)};
}

//   y
//   ^  c2 (-10, 10)
//   |  |\          one triangle in z = 0, normal +z
//   |  | \         (c1 and c2 exchanged: normal -z)
//   |  c0--c1 (10, -10)
ColVec3 c0{-10, -10, 0}, c1{10, -10, 0}, c2{-10, 10, 0};

struct TriangleCase {
    const char* name;
    ColVec3 from, to;
    float radius;
    bool flipped;
    bool hit;
    float time;
    ColVec3 normal;
};

TEST(ColSphereTriangle, AnalyticCases) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const TriangleCase cases[] = {
        {"face", {-2, -2, 5}, {-2, -2, -5}, 1, false, true, 0.4f, {0, 0, 1}},
        {"back of a one-sided face", {-2, -2, 5}, {-2, -2, -5}, 1, true, false, 0, {}},
        {"moving away", {-2, -2, 5}, {-2, -2, 9}, 1, false, false, 0, {}},
        {"ends touching (t = 1)", {-2, -2, 5}, {-2, -2, 1}, 1, false, true, 1.0f, {0, 0, 1}},
        {"stops just short", {-2, -2, 5}, {-2, -2, 1.001f}, 1, false, false, 0, {}},
        {"overlapping by 0.0005",
         {-2, -2, 0.9995f},
         {-2, -2, -9.0005f},
         1,
         false,
         true,
         -0.00005f,
         {0, 0, 1}},
        {"overlapping by 0.01", {-2, -2, 0.99f}, {-2, -2, -9.01f}, 1, false, false, 0, {}},
        {"zero-length sweep", {-2, -2, 1}, {-2, -2, 1}, 1, false, false, 0, {}},
        {"edge",
         {0, -10.5f, 5},
         {0, -10.5f, -5},
         1,
         false,
         true,
         0.41339746f,
         {0, -0.5f, 0.8660254f}},
        {"corner",
         {-10.5f, -10.5f, 5},
         {-10.5f, -10.5f, -5},
         1,
         false,
         true,
         0.42928932f,
         {-0.5f, -0.5f, 0.70710678f}},
        {"ray inside", {-2, -2, 5}, {-2, -2, -5}, 0, false, true, 0.5f, {0, 0, 1}},
        {"ray beside the edge", {0, -10.5f, 5}, {0, -10.5f, -5}, 0, false, false, 0, {}},
        {"past the far corner", {10.9f, -10, 5}, {10.9f, -10, -5}, 1, false, true, nan, {}},
        {"far away", {30, 30, 5}, {30, 30, -5}, 1, false, false, 0, {}},
    };
    for (const TriangleCase& c : cases) {
        SCOPED_TRACE(c.name);
        ColHit hit = FreshHit();
        ColLine line = Sweep(c.from, c.to);
        ColVec3 a = c0, b = c.flipped ? c2 : c1, d = c.flipped ? c1 : c2;
        const bool result = ColSphereTriangle(&hit, &line, c.radius, &a, &b, &d);
        EXPECT_EQ(result, c.hit);
        if (!c.hit) {
            EXPECT_EQ(hit.time, 1.0f);
            continue;
        }
        if (std::isnan(c.time)) continue;  // only the flag matters
        EXPECT_NEAR(hit.time, c.time, 1e-5);
        EXPECT_TRUE(NearXyz(hit.normal, c.normal.x, c.normal.y, c.normal.z, 1e-5));
    }
}

// A sweep thousands of radii long: the distance at closest approach must not drown in the
// rounding of the squared start distance.
TEST(ColSphereTriangle, LongSweepsKeepEdgeContacts) {
    // Passes the edge from (0, 0, 0) to (0, 0, -1) at 0.5995 above it: the sphere first
    // touches it at x = 0.8 (0.8^2 + 0.6^2 = 1), half-way along a sweep of 20000 radii.
    ColVec3 a{0, 0, 0}, b{0, 0, -1}, c{-1, 0, 0};
    ColLine line{{10000, 0.6f, -0.5f}, {-20000, -0.001f, 0}};
    ColHit hit = FreshHit();
    ASSERT_TRUE(ColSphereTriangle(&hit, &line, 1, &a, &b, &c));
    EXPECT_NEAR(hit.time, 0.49996f, 2e-7);
    const float x = line.origin.x + line.direction.x * hit.time;
    EXPECT_NEAR(x, 0.8f, 0.01f);
    EXPECT_TRUE(NearXyz(hit.normal, 0.8f, 0.6f, 0, 0.01));

    // The same towards the corner (0, 0, 0), from beyond the edge's start.
    line = {{10000, 0.6f, 0.3f}, {-20000, -0.001f, 0}};
    hit = FreshHit();
    ASSERT_TRUE(ColSphereTriangle(&hit, &line, 1, &a, &b, &c));
    const float cx = std::sqrt(1 - 0.5995f * 0.5995f - 0.09f);
    EXPECT_NEAR(line.origin.x + line.direction.x * hit.time, cx, 0.01f);
}

TEST(ColSphereTriangle, DegenerateTrianglesNeverHit) {
    ColVec3 p{0, 0, 0}, q{1, 0, 0}, same{0, 0, 0}, inLine{2, 0, 0};
    const ColLine lines[] = {Sweep({0.5f, 0, 5}, {0.5f, 0, -5}),
                             Sweep({0.5f, 5, 0}, {0.5f, -5, 0})};
    for (ColLine line : lines) {
        ColHit hit = FreshHit();
        EXPECT_FALSE(ColSphereTriangle(&hit, &line, 1, &p, &q, &same));
        EXPECT_FALSE(ColSphereTriangle(&hit, &line, 1, &p, &q, &inLine));
        EXPECT_EQ(hit.time, 1.0f);
        EXPECT_TRUE(ColFinite(hit.normal));
    }
}

TEST(ColHitUpdate, AcceptanceRule) {
    ColLine line = Sweep({0, 5, 0}, {0, -5, 0});
    ColVec3 up{0, 1, 0}, down{0, -1, 0};
    ColHit hit = FreshHit();
    hit.surface = 3;
    EXPECT_TRUE(ColHitUpdate(&hit, &line, 0.5f, &up));
    EXPECT_EQ(hit.time, 0.5f);
    EXPECT_EQ(hit.surface, 3);  // left for the mesh walk to set
    ColVec3 tilted = ColNormalise({0.1f, 1, 0});
    EXPECT_TRUE(ColHitUpdate(&hit, &line, 0.5f, &tilted));  // equal time: the later one wins
    EXPECT_TRUE(NearXyz(hit.normal, tilted.x, tilted.y, tilted.z, 0));
    EXPECT_FALSE(ColHitUpdate(&hit, &line, 0.6f, &up));      // later
    EXPECT_FALSE(ColHitUpdate(&hit, &line, 0.1f, &down));    // not moving against the normal
    EXPECT_TRUE(ColHitUpdate(&hit, &line, -0.0001f, &up));   // overlapping by 0.001
    EXPECT_FALSE(ColHitUpdate(&hit, &line, -0.0002f, &up));  // overlapping by 0.002

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    ColVec3 bad{nan, 1, 0};
    hit = FreshHit();
    EXPECT_FALSE(ColHitUpdate(&hit, &line, nan, &up));
    EXPECT_FALSE(ColHitUpdate(&hit, &line, -inf, &up));
    EXPECT_FALSE(ColHitUpdate(&hit, &line, 0.5f, &bad));
    EXPECT_EQ(hit.time, 1.0f);
}

TEST(ColSphereSphere, HeadOnGlancingAndMissing) {
    ColVec3 centre{0, 0, 0};
    ColHit hit = FreshHit();
    hit.surface = 4;
    hit.triangle = 9;
    ColLine line = Sweep({0, 0, -10}, {0, 0, 10});
    ASSERT_TRUE(ColSphereSphere(&hit, &line, 1, &centre, 2));
    EXPECT_NEAR(hit.time, 0.35f, 1e-6);
    EXPECT_TRUE(NearXyz(hit.normal, 0, 0, -1, 1e-6));
    EXPECT_EQ(hit.surface, 0);  // not a mesh contact
    EXPECT_EQ(hit.triangle, 0);

    hit = FreshHit();
    line = Sweep({2.9f, 0, -10}, {2.9f, 0, 10});  // glancing
    ASSERT_TRUE(ColSphereSphere(&hit, &line, 1, &centre, 2));
    EXPECT_NEAR(hit.time, (10 - std::sqrt(0.59f)) / 20, 1e-5);
    EXPECT_TRUE(NearXyz(hit.normal, 2.9f / 3, 0, -std::sqrt(0.59f) / 3, 1e-5));
    // Exactly tangent (x = r + R): the sphere moves along the normal, not against it.
    hit = FreshHit();
    line = Sweep({3, 0, -10}, {3, 0, 10});
    EXPECT_FALSE(ColSphereSphere(&hit, &line, 1, &centre, 2));
    line = Sweep({3.1f, 0, -10}, {3.1f, 0, 10});
    EXPECT_FALSE(ColSphereSphere(&hit, &line, 1, &centre, 2));
    line = Sweep({0, 0, -10}, {0, 0, -10});  // zero-length
    EXPECT_FALSE(ColSphereSphere(&hit, &line, 1, &centre, 2));
    line = Sweep({0, 0, -10}, {0, 0, -5});  // stops short
    EXPECT_FALSE(ColSphereSphere(&hit, &line, 1, &centre, 2));
}

TEST(ColSphereSphere, LongSweepFindsTheContact) {
    // From 10000 away, passing 0.5 beside the centre: contact where x^2 + 0.25 = 4.
    ColVec3 centre{0, 0, 0};
    ColLine line{{10000, 0.5f, 0}, {-20000, 0, 0}};
    ColHit hit = FreshHit();
    ASSERT_TRUE(ColSphereSphere(&hit, &line, 1, &centre, 1));
    EXPECT_NEAR(line.origin.x + line.direction.x * hit.time, std::sqrt(3.75f), 0.01f);
    EXPECT_TRUE(NearXyz(hit.normal, std::sqrt(3.75f) / 2, 0.25f, 0, 0.01));
}

// A contact found before the start of the sweep counts only while the sphere, where it
// stands, still overlaps what it touched.
struct PastCase {
    const char* name;
    ColVec3 from, direction;
    bool hit;
};

TEST(ColSweptTests, ContactsBeforeTheStartCountOnlyWhileStillTouching) {
    // A floor of y = 0 for x <= 0 (two triangles facing +y), and a sphere of radius 2 at
    // the origin; the moving sphere has radius 1.
    ColVec3 f0{-10, 0, -10}, f1{-10, 0, 10}, f2{0, 0, 10}, f3{0, 0, -10};
    ColVec3 centre{0, 0, 0};
    const PastCase floorCases[] = {
        // Beside the floor and 0.0005 lower than resting on it, moving almost level: the
        // floor's plane was reached at t = -5, over the floor, but the sphere is clear of it.
        {"beside the floor", {2, 0.9995f, 0}, {1, -0.0001f, 0}, false},
        // Over the floor and overlapping it by 0.0005: a contact, however level the motion.
        {"over the floor", {-2, 0.9995f, 0}, {1, -0.0001f, 0}, true},
        // Just crossed onto the second triangle; the plane was reached over the first.
        {"over the seam", {-5, 0.9995f, -1}, {0.5f, -0.0001f, -1}, true},
    };
    for (const PastCase& c : floorCases) {
        SCOPED_TRACE(c.name);
        ColLine line{c.from, c.direction};
        ColHit hit = FreshHit();
        bool any = ColSphereTriangle(&hit, &line, 1, &f0, &f1, &f2);
        any |= ColSphereTriangle(&hit, &line, 1, &f0, &f2, &f3);
        EXPECT_EQ(any, c.hit);
    }
    // Moving away from the target sphere after grazing it just before the start.
    ColLine line{{0.1f, 2.99999f, 0}, {1, 0, 0}};
    ColHit hit = FreshHit();
    EXPECT_FALSE(ColSphereSphere(&hit, &line, 1, &centre, 2));
    // The same past the floor's edge along z at x = 0, sinking so slowly that the floor's
    // plane was reached at t = -1, over the floor.
    line = {{0.1f, 0.99999f, 0}, {1, -0.00001f, 0}};
    hit = FreshHit();
    bool any = ColSphereTriangle(&hit, &line, 1, &f0, &f1, &f2);
    any |= ColSphereTriangle(&hit, &line, 1, &f0, &f2, &f3);
    EXPECT_FALSE(any);
    EXPECT_EQ(hit.time, 1.0f);
}

TEST(ColSphereEdge, ZeroLengthSweepNeverTouches) {
    ColVec3 p0{0, 0, 0}, p1{1, 0, 0}, w{0, 0, 1}, u{0, 1, 0};
    ColHit hit = FreshHit();
    ColLine line = Sweep({0.5f, 0, 0.5f}, {0.5f, 0, 0.5f});  // even when inside its radius
    EXPECT_FALSE(ColSphereEdge(&p0, &p1, &w, &u, &line, 1, &hit));
    line = Sweep({0.5f, 0, 5}, {0.5f, 0, -5});
    EXPECT_TRUE(ColSphereEdge(&p0, &p1, &w, &u, &line, 1, &hit));
    EXPECT_NEAR(hit.time, 0.4f, 1e-6);
}

struct BoxCase {
    const char* name;
    ColVec3 from, to;
    float radius;
    bool hit;
    float time;
    ColVec3 normal;
};

TEST(ColSphereBox, EachFaceEdgeAndCorner) {
    // Box (-1, -1, -1) to (1, 1, 1); sweeps of length 10 from 5 units out.
    const BoxCase cases[] = {
        {"-z face", {0.2f, 0.3f, -5}, {0.2f, 0.3f, 5}, 0.5f, true, 0.35f, {0, 0, -1}},
        {"+x face", {5, 0.2f, 0.3f}, {-5, 0.2f, 0.3f}, 0.5f, true, 0.35f, {1, 0, 0}},
        {"+z face", {0.2f, 0.3f, 5}, {0.2f, 0.3f, -5}, 0.5f, true, 0.35f, {0, 0, 1}},
        {"-x face", {-5, 0.2f, 0.3f}, {5, 0.2f, 0.3f}, 0.5f, true, 0.35f, {-1, 0, 0}},
        {"+y face", {0.2f, 5, 0.3f}, {0.2f, -5, 0.3f}, 0.5f, true, 0.35f, {0, 1, 0}},
        {"-y face", {0.2f, -5, 0.3f}, {0.2f, 5, 0.3f}, 0.5f, true, 0.35f, {0, -1, 0}},
        {"ray on a face", {0.2f, 5, 0.3f}, {0.2f, -5, 0.3f}, 0, true, 0.4f, {0, 1, 0}},
        {"edge x = 1, z = 1",
         {1.2f, 0, 5},
         {1.2f, 0, -5},
         0.5f,
         true,
         0.35417424f,
         {0.4f, 0, 0.91651514f}},
        {"corner (1, 1, 1)",
         {1.2f, 1.2f, 5},
         {1.2f, 1.2f, -5},
         0.5f,
         true,
         0.35876894f,
         {0.4f, 0.4f, 0.82462113f}},
        {"ray beside", {1.2f, 0, 5}, {1.2f, 0, -5}, 0, false, 0, {}},
        {"miss", {1.6f, 0, 5}, {1.6f, 0, -5}, 0.5f, false, 0, {}},
        {"stops short", {0, 0, 5}, {0, 0, 2}, 0.5f, false, 0, {}},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        ColBox box{{-1, -1, -1}, {1, 1, 1}};
        ColHit hit = FreshHit();
        hit.surface = 2;
        ColLine line = Sweep(c.from, c.to);
        EXPECT_EQ(ColSphereBox(&hit, &line, c.radius, &box), c.hit);
        if (!c.hit) continue;
        EXPECT_NEAR(hit.time, c.time, 1e-5);
        EXPECT_TRUE(NearXyz(hit.normal, c.normal.x, c.normal.y, c.normal.z, 1e-5));
        EXPECT_EQ(hit.surface, 0);
    }
}

TEST(ColSphereBox, NothingBeyondTheCurrentHitTimeWhateverTheFaceOrder) {
    ColBox box{{-1, -1, -1}, {1, 1, 1}};
    // Approaching through each face in turn, with an earlier contact already recorded.
    const ColVec3 dirs[] = {{0, 0, 1}, {-1, 0, 0}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
    for (const ColVec3& dir : dirs) {
        ColHit hit = FreshHit();
        hit.time = 0.3f;
        ColLine line = Sweep(ColScale(dir, -5), ColScale(dir, 5));
        EXPECT_FALSE(ColSphereBox(&hit, &line, 0.5f, &box));
        EXPECT_EQ(hit.time, 0.3f);
    }
    // A zero-size box gives no contact and no NaN.
    ColBox point{{0, 0, 0}, {0, 0, 0}};
    ColHit hit = FreshHit();
    ColLine line = Sweep({0, 0, -5}, {0, 0, 5});
    EXPECT_FALSE(ColSphereBox(&hit, &line, 0, &point));
    EXPECT_EQ(hit.time, 1.0f);
}

}  // namespace
