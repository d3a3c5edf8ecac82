// Randomised cross-checks of the swept tests against independent references, with fixed
// seeds: the tree walk against brute force over every triangle, a box against the same box as
// twelve triangles, rays against a double-precision ray/triangle oracle, and slides against
// sinking into the plane they slide on.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "collision/query.h"
#include "collision/swept.h"
#include "tests/collision/oracle.h"
#include "tests/support/test_support.h"

namespace {

using col_oracle::Random;

// A rotation (from a random unit quaternion) times a per-axis scale, and a translation.
ColTransform RandomTransform(Random& r, bool scaled) {
    float qw = r.uniform(-1, 1), qx = r.uniform(-1, 1), qy = r.uniform(-1, 1),
          qz = r.uniform(-1, 1);
    const float l = std::sqrt(qw * qw + qx * qx + qy * qy + qz * qz);
    qw /= l, qx /= l, qy /= l, qz /= l;
    const ColMat3 rot{
        {1 - 2 * (qy * qy + qz * qz), 2 * (qx * qy + qw * qz), 2 * (qx * qz - qw * qy)},
        {2 * (qx * qy - qw * qz), 1 - 2 * (qx * qx + qz * qz), 2 * (qy * qz + qw * qx)},
        {2 * (qx * qz + qw * qy), 2 * (qy * qz - qw * qx), 1 - 2 * (qx * qx + qy * qy)}};
    const ColVec3 s = scaled ? ColVec3{r.uniform(0.5f, 2), r.uniform(0.5f, 2), r.uniform(0.5f, 2)}
                             : ColVec3{1, 1, 1};
    return {{ColScale(rot.i, s.x), ColScale(rot.j, s.y), ColScale(rot.k, s.z)}, r.point(-3, 3)};
}

struct Soup {
    std::vector<float> verts;
    std::vector<int16_t> indices;
};

ColMesh* RandomMesh(Random& r, int triangles, Soup& soup) {
    soup = {};
    for (int t = 0; t < triangles; ++t) {
        const ColVec3 centre = r.point(-10, 10);
        for (int c = 0; c < 3; ++c) {
            const ColVec3 p = ColAdd(centre, r.point(-2, 2));
            soup.indices.push_back(static_cast<int16_t>(soup.verts.size() / 3));
            soup.verts.insert(soup.verts.end(), {p.x, p.y, p.z});
        }
    }
    ColMeshBuilder* b = ColBuilderNew();
    ColBuilderAddSurface(b, triangles, triangles * 3, soup.indices.data(), soup.verts.data(), 1);
    ColMesh* m = ColMeshNew(b);
    ColBuilderFree(b);
    return m;
}

TEST(ColProperties, TreeWalkMatchesBruteForce) {
    Random r(20261214);
    int contacts = 0, cases = 0;
    for (int round = 0; round < 24; ++round) {
        Soup soup;
        ColMesh* mesh = RandomMesh(r, 250, soup);
        ColTransform t = RandomTransform(r, round % 3 != 0);
        for (int i = 0; i < 1250; ++i, ++cases) {
            const ColVec3 from = r.point(-16, 16);
            const ColVec3 dir =
                ColScale(r.unit(), r.chance(0.5f) ? r.uniform(0, 4) : r.uniform(0, 30));
            ColLine sweep{from, dir};
            const float radius = r.chance(0.3f) ? 0 : r.uniform(0, 2);

            ColHit walk{1, {0, 0, 0}, 0, 0};
            const bool walked = ColMeshCollide(mesh, &sweep, radius, &t, &walk);

            // The plain walk (swept box culling only) must give the very same record: the
            // kernel's extra line culling may only skip what could not be accepted.
            const ColVec3 end = ColAdd(from, dir);
            const ColBox swept{
                {std::fmin(from.x, end.x) - radius, std::fmin(from.y, end.y) - radius,
                 std::fmin(from.z, end.z) - radius},
                {std::fmax(from.x, end.x) + radius, std::fmax(from.y, end.y) + radius,
                 std::fmax(from.z, end.z) + radius}};
            const ColTransform inverse = ColTransformInverse(t);
            ColBox sweepBox = ColBoxEmpty();
            for (int c = 0; c < 8; ++c)
                ColBoxAdd(sweepBox, ColTransformPoint(inverse, ColBoxCorner(swept, c)));
            ColHit plain{1, {0, 0, 0}, 0, 0};
            const bool plainResult =
                ColTreeCollide(mesh, &sweepBox, &sweep, radius, &t, &plain, mesh->root);
            ASSERT_EQ(walked, plainResult) << "round " << round << " case " << i;
            ASSERT_EQ(walk.time, plain.time);
            ASSERT_EQ(walk.normal.x, plain.normal.x);
            ASSERT_EQ(walk.normal.y, plain.normal.y);
            ASSERT_EQ(walk.normal.z, plain.normal.z);
            ASSERT_EQ(walk.triangle, plain.triangle);

            ColHit brute{1, {0, 0, 0}, 0, 0};
            bool any = false;
            for (const ColTriangle& tri : mesh->triangles) {
                ColVec3 c0 = ColTransformPoint(t, mesh->vertices[tri.corner0]);
                ColVec3 c1 = ColTransformPoint(t, mesh->vertices[tri.corner1]);
                ColVec3 c2 = ColTransformPoint(t, mesh->vertices[tri.corner2]);
                if (ColSphereTriangle(&brute, &sweep, radius, &c0, &c1, &c2)) {
                    any = true;
                    brute.surface = tri.surface;
                    brute.triangle = tri.index;
                }
            }
            ASSERT_EQ(walked, any) << "round " << round << " case " << i;
            ASSERT_EQ(walk.time, brute.time) << "round " << round << " case " << i;
            if (any) {
                ++contacts;
                EXPECT_EQ(walk.surface, 1);
                EXPECT_GE(walk.triangle, 0);
            }
        }
        ColMeshFree(mesh);
    }
    EXPECT_GT(contacts, cases / 10);  // the cases are not all misses
}

// The six faces of a box as twelve triangles, each face split along its first diagonal.
std::array<std::array<ColVec3, 3>, 12> BoxTriangles(const ColBox& box) {
    static constexpr int faces[6][4] = {{2, 3, 1, 0}, {3, 7, 5, 1}, {7, 6, 4, 5},
                                        {6, 2, 0, 4}, {6, 7, 3, 2}, {0, 1, 5, 4}};
    std::array<std::array<ColVec3, 3>, 12> out;
    for (int f = 0; f < 6; ++f) {
        ColVec3 q[4];
        for (int k = 0; k < 4; ++k) q[k] = ColBoxCorner(box, faces[f][k]);
        out[2 * f] = {q[0], q[1], q[2]};
        out[2 * f + 1] = {q[0], q[2], q[3]};
    }
    return out;
}

TEST(ColProperties, BoxMatchesItsTwelveTriangles) {
    Random r(77);
    int contacts = 0, tested = 0;
    const int cases = 30000;
    for (int i = 0; i < cases; ++i) {
        const ColVec3 lo = r.point(-3, 3);
        ColBox box{lo, ColAdd(lo, {r.uniform(0.2f, 4), r.uniform(0.2f, 4), r.uniform(0.2f, 4)})};
        const ColVec3 from = r.point(-8, 8);
        // Mostly aimed at a point near the box, so that many sweeps reach it.
        const ColVec3 aim = ColAdd(lo, r.point(-1, 5));
        ColLine sweep{from, r.chance(0.7f) ? ColScale(ColSub(aim, from), r.uniform(0.3f, 1.5f))
                                           : ColScale(r.unit(), r.uniform(0, 16))};
        const float radius = r.chance(0.2f) ? 0 : r.uniform(0, 1.5f);
        // Starts that already overlap the box are outside what the two shapes can agree on
        // (each resolves the overlap through its own edges): keep the sphere clear at first.
        const ColVec3 gap{std::fmax(0.0f, std::fmax(box.min.x - from.x, from.x - box.max.x)),
                          std::fmax(0.0f, std::fmax(box.min.y - from.y, from.y - box.max.y)),
                          std::fmax(0.0f, std::fmax(box.min.z - from.z, from.z - box.max.z))};
        if (ColLength(gap) <= radius + 0.01f) continue;
        ++tested;

        ColHit boxHit{1, {0, 0, 0}, 0, 0};
        if (r.chance(0.2f)) boxHit.time = r.uniform(0, 1);  // an earlier target's contact
        const ColHit before = boxHit;
        const bool boxResult = ColSphereBox(&boxHit, &sweep, radius, &box);
        // A true result exactly when the record changed.
        ASSERT_EQ(boxResult, boxHit.time != before.time || boxHit.normal.x != before.normal.x ||
                                 boxHit.normal.y != before.normal.y ||
                                 boxHit.normal.z != before.normal.z)
            << i;

        ColHit triHit = before;
        bool triResult = false;
        for (auto tri : BoxTriangles(box))
            triResult |= ColSphereTriangle(&triHit, &sweep, radius, &tri[0], &tri[1], &tri[2]);

        ASSERT_EQ(boxResult, triResult) << i;
        if (boxResult) {
            ++contacts;
            ASSERT_NEAR(boxHit.time, triHit.time, 1e-4) << i;
        }
    }
    EXPECT_GT(contacts, tested / 10);
}

TEST(ColProperties, RaysMatchADoublePrecisionOracle) {
    Random r(4242);
    int checked = 0, hits = 0;
    for (int i = 0; i < 40000; ++i) {
        ColVec3 a = r.point(-5, 5), b = r.point(-5, 5), c = r.point(-5, 5);
        // Aimed near the triangle so that many rays cross it, a third of them within 0.01 of
        // an edge, down to 1e-5, on either side.
        float bv = r.uniform(-0.2f, 0.8f), bw = r.uniform(-0.2f, 0.8f);
        if (r.chance(0.3f)) {
            const float s = r.uniform(0, 1);
            const float side = r.chance(0.5f) ? 1.0f : -1.0f;
            const float off = side * std::pow(10.0f, r.uniform(-5, -2));
            const int edge = static_cast<int>(r.uniform(0, 3));
            bv = edge == 0 ? s : edge == 1 ? s * (1 - off) : off;
            bw = edge == 0 ? off : edge == 1 ? (1 - s) * (1 - off) : s;
        }
        const ColVec3 aim =
            ColAdd(a, ColAdd(ColScale(ColSub(b, a), bv), ColScale(ColSub(c, a), bw)));
        const ColVec3 from = r.point(-8, 8);
        ColLine line{from, ColScale(ColSub(aim, from), r.uniform(0.8f, 2))};
        const col_oracle::RayCrossing o = col_oracle::RayTriangle(line, a, b, c);
        // Everywhere but within rounding of an edge (where either answer is right; rays
        // through shared edges are held to hitting one of the faces elsewhere), near the ends
        // of the segment and at grazing angles.
        if (std::fabs(o.margin) < 1e-5 || std::fabs(o.facing) < 0.02 ||
            (o.facing < 0 && (std::fabs(o.t) < 1e-3 || std::fabs(o.t - 1) < 1e-3)))
            continue;
        ++checked;
        ColHit hit{1, {0, 0, 0}, 0, 0};
        const bool result = ColSphereTriangle(&hit, &line, 0, &a, &b, &c);
        ASSERT_EQ(result, o.hit) << i;
        if (result) {
            ++hits;
            ASSERT_NEAR(hit.time, o.t, 1e-4) << i;
        }
    }
    EXPECT_GT(checked, 30000);
    EXPECT_GT(hits, checked / 10);
}

TEST(ColProperties, SlidesDoNotSinkIntoThePlane) {
    Random r(99);
    int slides = 0;
    const int cases = 15000;
    for (int i = 0; i < cases; ++i) {
        // A big square plane through a random point with a random normal, facing the start.
        ColVec3 n = r.unit();
        const ColVec3 centre = r.point(-2, 2);
        const float radius = r.uniform(0.2f, 2);
        const ColVec3 helper = std::fabs(n.y) < 0.9f ? ColVec3{0, 1, 0} : ColVec3{1, 0, 0};
        const ColVec3 u = ColScale(ColNormalise(ColCross(helper, n)), 100);
        const ColVec3 v = ColCross(n, u);
        const ColVec3 p00 = ColSub(ColSub(centre, u), v), p10 = ColSub(ColAdd(centre, u), v);
        const ColVec3 p11 = ColAdd(ColAdd(centre, u), v), p01 = ColAdd(ColSub(centre, u), v);
        const float verts[] = {p00.x, p00.y, p00.z, p10.x, p10.y, p10.z,
                               p11.x, p11.y, p11.z, p01.x, p01.y, p01.z};
        const int16_t indices[] = {0, 1, 2, 0, 2, 3};
        ColMeshBuilder* b = ColBuilderNew();
        ColBuilderAddSurface(b, 2, 4, indices, verts, 1);
        ColMesh* mesh = ColMeshNew(b);
        ColBuilderFree(b);

        // From in front of the plane to a point behind it.
        // The draws are sequenced one by one: the order in which a compiler evaluates
        // function arguments must not change the cases.
        const float height = radius + r.uniform(0.01f, 5);
        const float along = r.uniform(-5, 5);
        const float depth = r.uniform(0, 5);
        const ColVec3 aside = r.point(-5, 5);
        ColVec3 from =
            ColAdd(centre, ColAdd(ColScale(n, height), ColScale(ColNormalise(u), along)));
        ColVec3 to = ColAdd(centre, ColAdd(ColScale(n, -depth), aside));
        ColVec3 radii{radius, radius, radius};
        const int response = r.chance(0.5f) ? 2 : 3;
        ColQuery* q = ColQueryNew(&to, &from, &radii);
        ColTransform identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}};
        auto distance = [&](const ColVec3& p) { return ColDot(n, ColSub(p, centre)); };
        for (int pass = 0; pass < 10; ++pass) {
            ColHit hit{1, {0, 0, 0}, 0, 0};
            if (!ColQueryDetect(q, &hit, &identity, mesh, kColMethodMesh)) break;
            // The contact's back-off plane, before the response moves the sweep on.
            const ColVec3 hitNormal = hit.normal;
            const float backOff =
                ColDot(hitNormal, ColAdd(q->sweep.origin, ColScale(q->sweep.direction, hit.time))) +
                0.001f;
            const bool again = ColQueryRespond(q, &hit, response);
            ASSERT_TRUE(ColFinite(q->position) && ColFinite(q->destination)) << i;
            ASSERT_GE(distance(q->position), radius - 0.002f) << i;
            if (!again) break;
            // A slide's target stays on the plane of the contact responded to. That contact
            // may be the edge of the second triangle, met at the time the sphere meets the
            // first one's face and with its normal tilted by the sphere's offset from the edge;
            // the next pass then meets the face itself, so only positions are held to the plane.
            ASSERT_GE(ColDot(hitNormal, q->destination), backOff - 1e-4f) << i;
            ++slides;
        }
        if (ColQueryFinish(q)) {
            const ColVec3 final{ColFinalX(), ColFinalY(), ColFinalZ()};
            ASSERT_GE(distance(final), radius - 0.002f) << i;
        }
        ColQueryFree(q);
        ColMeshFree(mesh);
    }
    EXPECT_GT(slides, cases / 2);
}

}  // namespace
