/*
 * Exercises the single-precision intersection tests. It covers a segment crossing one triangle
 * (time and barycentric weights), Euler angles in radians turned into a quaternion, and a one-way
 * triangle/triangle test. It also covers mesh-against-mesh intersection under a ColTransform.
 * FlatSquare builds a multi-leaf mesh that is then tested against a one-triangle mesh at several
 * offsets and orientations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "collision/intersect.h"
#include "tests/support/test_support.h"

namespace {

TEST(ColSegmentTriangle, CrossesFromTheFrontOnly) {
    float u = 0, v = 0, w = 0, t = 0;
    // The segment runs from z = 1 to z = -1 at (0.25, 0.25), and the triangle lies in z = 0 with
    // normal +z by its winding. It therefore crosses halfway (t = 0.5), with weights 0.25 for the
    // second and third corners and u = 1 - 0.25 - 0.25 = 0.5.
    ASSERT_TRUE(ColSegmentTriangle(0.25f, 0.25f, 1, 0.25f, 0.25f, -1, 0, 0, 0, 1, 0, 0, 0, 1, 0, &u,
                                   &v, &w, &t));
    EXPECT_FLOAT_EQ(t, 0.5f);
    EXPECT_FLOAT_EQ(v, 0.25f);
    EXPECT_FLOAT_EQ(w, 0.25f);
    EXPECT_FLOAT_EQ(u, 0.5f);
    // The same segment reversed reaches the triangle from behind and is rejected.
    EXPECT_FALSE(ColSegmentTriangle(0.25f, 0.25f, -1, 0.25f, 0.25f, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0,
                                    &u, &v, &w, &t));
    // Short of the plane, and beside the triangle.
    EXPECT_FALSE(ColSegmentTriangle(0.25f, 0.25f, 1, 0.25f, 0.25f, 0.5f, 0, 0, 0, 1, 0, 0, 0, 1, 0,
                                    &u, &v, &w, &t));
    // At (0.75, 0.75) the weights sum to 1.5, which is past the hypotenuse, so the plane is
    // crossed outside the triangle.
    EXPECT_FALSE(ColSegmentTriangle(0.75f, 0.75f, 1, 0.75f, 0.75f, -1, 0, 0, 0, 1, 0, 0, 0, 1, 0,
                                    &u, &v, &w, &t));
}

TEST(ColEulerToQuat, TakesRadians) {
    const ColQuat q = ColEulerToQuat(0, 0, 0);
    EXPECT_EQ(q.q0, 1.0f);
    EXPECT_EQ(q.q1, 0.0f);
    EXPECT_EQ(q.q2, 0.0f);
    EXPECT_EQ(q.q3, 0.0f);
    const float pi = std::numbers::pi_v<float>;
    struct Case {
        float a, b, c, q0, q1, q2, q3;
    };
    const float h = std::sqrt(0.5f);
    // Each quarter turn expects components of sqrt(0.5) = h, and a half turn moves all weight off
    // q0. The signs show which component each angle drives and in which sense.
    const Case cases[] = {
        {pi, 0, 0, 0, -1, 0, 0}, {0, pi / 2, 0, h, 0, h, 0}, {0, 0, pi / 2, h, 0, 0, -h}};
    for (const Case& c : cases) {
        const ColQuat r = ColEulerToQuat(c.a, c.b, c.c);
        EXPECT_NEAR(r.q0, c.q0, 1e-6);
        EXPECT_NEAR(r.q1, c.q1, 1e-6);
        EXPECT_NEAR(r.q2, c.q2, 1e-6);
        EXPECT_NEAR(r.q3, c.q3, 1e-6);
    }
}

TEST(ColTriTriIntersect, OnlyEdgesOfTheSecondThroughTheFirstCount) {
    const float a[] = {0, 0, 0, 4, 0, 0, 0, 4, 0};         // in z = 0
    const float through[] = {1, 1, -1, 1, 1, 1, 2, 1, 1};  // edge pierces a at (1, 1, 0)
    const float beside[] = {5, 5, -1, 5, 5, 1, 6, 5, 1};   // pierces the plane outside a
    const float above[] = {1, 1, 1, 2, 1, 1, 1, 2, 1};     // never reaches the plane
    // This edge meets z = 0 at (2, 0, 0), exactly on a's boundary, so boundary contacts count as
    // hits.
    const float onEdge[] = {2, 0, -1, 2, 0, 1, 3, 0, 1};   // crosses a's edge y = 0
    EXPECT_TRUE(ColTriTriIntersect(a, through));
    EXPECT_FALSE(ColTriTriIntersect(a, beside));
    EXPECT_FALSE(ColTriTriIntersect(a, above));
    EXPECT_TRUE(ColTriTriIntersect(a, onEdge));
    // A big triangle pierced in its middle by a small one: only one direction sees it.
    const float big[] = {-10, -10, 0, 10, -10, 0, 0, 10, 0};
    const float spike[] = {0, 0, -1, 0.1f, 0, 1, -0.1f, 0, 1};
    // The spike's edge from (0, 0, -1) to (0.1, 0, 1) pierces big's interior, while big's edges
    // lie far outside the spike, so swapping the arguments misses.
    EXPECT_TRUE(ColTriTriIntersect(big, spike));
    EXPECT_FALSE(ColTriTriIntersect(spike, big));
}

// The grid has 21 x 21 = 441 vertices and 800 triangles, well inside int16 index range.
ColMesh* FlatSquare() {
    // A 10 x 10 square in the plane y = 0 made of 2 x 20 x 20 triangles (several leaves).
    std::vector<float> verts;
    std::vector<int16_t> indices;
    const int n = 20;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x)
            verts.insert(verts.end(), {-5 + 10.0f * x / n, 0, -5 + 10.0f * z / n});
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            const auto a = static_cast<int16_t>(z * (n + 1) + x);
            const auto b = static_cast<int16_t>(a + 1);
            const auto c = static_cast<int16_t>(a + n + 1);
            const auto d = static_cast<int16_t>(c + 1);
            // Vertex (x, z) sits at index z * 21 + x. Both triangles wind so that (c - a) x (b -
            // a) = (0, 0, 1) x (1, 0, 0) = (0, 1, 0), so the square faces +y.
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    ColMeshBuilder* builder = ColBuilderNew();
    ColBuilderAddSurface(builder, static_cast<int32_t>(indices.size() / 3),
                         static_cast<int32_t>(verts.size() / 3), indices.data(), verts.data(), 1);
    ColMesh* m = ColMeshNew(builder);
    ColBuilderFree(builder);
    return m;
}

TEST(ColMeshIntersect, FindsCrossingTrianglesUnderTheTransform) {
    ColMesh* a = FlatSquare();
    const int16_t one[] = {0, 1, 2};
    // B spans y from -1 to 1, so the plane y = 0 of A lies inside that span at a y offset of 0 or
    // 0.5 and clear of it at 1.5 or 5.
    const float tri[] = {0, -1, 0, 1, 1, 0, -1, 1, 0.2f};
    ColMeshBuilder* builder = ColBuilderNew();
    ColBuilderAddSurface(builder, 1, 3, one, tri, 1);
    ColMesh* b = ColMeshNew(builder);
    ColBuilderFree(builder);

    struct Case {
        float up;
        bool hit;
    };
    for (const Case c : {Case{0, true}, Case{0.5f, true}, Case{1.5f, false}, Case{5, false}}) {
        ColTransform t{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, c.up, 0}};
        EXPECT_EQ(ColMeshIntersect(a, b, &t), c.hit) << c.up;
    }
    // Turned on its side (rotated about z), A no longer meets B's triangle near x = 0... only
    // when moved away from it.
    ColTransform side{{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {3, 0, 0}};
    EXPECT_FALSE(ColMeshIntersect(a, b, &side));
    side.position = {0.5f, 0, 0};
    EXPECT_TRUE(ColMeshIntersect(a, b, &side));
    ColMeshFree(a);
    ColMeshFree(b);
}

}  // namespace
