#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "collision/normals.h"
#include "collision/records.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::kPoison;
using testing_support::NearXyz;

ColVec3 NormalOf(const std::vector<float>& normals, int v) {
    return {normals[3 * v], normals[3 * v + 1], normals[3 * v + 2]};
}

int16_t Idx(int v) {
    return static_cast<int16_t>(static_cast<uint16_t>(v));
}

TEST(ColSmoothNormals, SingleTriangleFacesItsWinding) {
    const int16_t indices[] = {0, 1, 2};
    const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::vector<float> normals(9, kPoison);
    ColSmoothNormals(1, 3, indices, positions, normals.data());
    for (int v = 0; v < 3; ++v) EXPECT_TRUE(NearXyz(NormalOf(normals, v), 0, 0, 1, 1e-6)) << v;
}

TEST(ColSmoothNormals, DuplicatedSeamVerticesShareTheSummedNormal) {
    // Two faces of a cube meeting at the edge x = 1, z = 0..1 (vertices 1, 2 and 3, 4 duplicate
    // each other's positions): the floor (normal +z) and a wall (normal +x).
    //   floor: 0 (0,0,0), 1 (1,0,0), 2 (1,1,0) ... wall: 3 (1,0,0), 4 (1,1,0), 5 (1,0,-1)
    const float positions[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 1, 0, -1};
    const int16_t indices[] = {0, 1, 2, 3, 5, 4};
    std::vector<float> normals(18, kPoison);
    ColSmoothNormals(2, 6, indices, positions, normals.data());
    const float h = std::sqrt(0.5f);
    for (int v : {1, 2, 3, 4}) EXPECT_TRUE(NearXyz(NormalOf(normals, v), h, 0, h, 1e-6)) << v;
    EXPECT_TRUE(NearXyz(NormalOf(normals, 0), 0, 0, 1, 1e-6));
    EXPECT_TRUE(NearXyz(NormalOf(normals, 5), 1, 0, 0, 1e-6));
}

TEST(ColSmoothNormals, PositionsMatchWithinTheTolerance) {
    // Two faces at right angles whose shared corner is given twice, offset on x.
    struct Case {
        float offset;
        bool shared;
    };
    for (const Case c : {Case{0.0000005f, true}, Case{0.00001f, false}}) {
        const float positions[] = {0,        0, 0, 1, 0, 0, 0, 1, 0,    // floor, normal +z
                                   c.offset, 0, 0, 0, 1, 0, 0, 0, -1};  // wall x = 0, normal +x
        const int16_t indices[] = {0, 1, 2, 3, 5, 4};
        std::vector<float> normals(18, kPoison);
        ColSmoothNormals(2, 6, indices, positions, normals.data());
        const ColVec3 n = NormalOf(normals, 3);
        const float h = std::sqrt(0.5f);
        if (c.shared)
            EXPECT_TRUE(NearXyz(n, h, 0, h, 1e-6));
        else
            EXPECT_TRUE(NearXyz(n, 1, 0, 0, 1e-4));
        EXPECT_TRUE(NearXyz(NormalOf(normals, 0), c.shared ? h : 0, 0, c.shared ? h : 1, 1e-6));
        // Vertex 4 = vertex 2 exactly in both cases.
        EXPECT_TRUE(NearXyz(NormalOf(normals, 4), h, 0, h, 1e-4));
    }
}

TEST(ColSmoothNormals, DegenerateFacesAndUnusedVerticesStayFinite) {
    // A cone-like fan: a base whose first triangle repeats one position (zero area), sides
    // around, and an unused vertex 5.
    const float positions[] = {0, 0, 0, 1, 0, 0, 0, 0, 1, -1, 0, 0, 0, 2, 0, 9, 9, 9};
    const int16_t indices[] = {0, 0, 1,   // zero area
                               0, 1, 2,   // base, normal -y
                               1, 4, 2,   // side
                               2, 4, 3,   // side
                               3, 3, 3};  // a point
    std::vector<float> normals(18, kPoison);
    ColSmoothNormals(5, 6, indices, positions, normals.data());
    for (int v = 0; v < 6; ++v) {
        const ColVec3 n = NormalOf(normals, v);
        ASSERT_TRUE(ColFinite(n)) << v;
        EXPECT_NEAR(ColLength(n), 1.0f, 1e-5) << v;
    }
    EXPECT_TRUE(NearXyz(NormalOf(normals, 5), 0, 1, 0, 0));
    // Vertex 0 is reached by the base alone once the zero-area face is skipped.
    EXPECT_TRUE(NearXyz(NormalOf(normals, 0), 0, -1, 0, 1e-6));

    // Faces that cancel (the same triangle both ways round) also give the defined normal.
    const int16_t twoSided[] = {0, 1, 2, 0, 2, 1};
    ColSmoothNormals(2, 3, twoSided, positions, normals.data());
    EXPECT_TRUE(NearXyz(NormalOf(normals, 0), 0, 1, 0, 0));
}

TEST(ColSmoothNormals, IndicesAboveSignedRangeAndOutOfRangeTriangles) {
    const int n = 33003;
    std::vector<float> positions(3 * n, 0.0f);
    for (int v = 0; v < n; ++v) positions[3 * v] = float(v);  // a line: every other face degenerate
    // One real triangle at 33000..33002 in the y = 0 plane, and one past the vertex count.
    positions[3 * 33001 + 2] = 1;
    positions[3 * 33000] = 0;
    positions[3 * 33001] = 0;
    positions[3 * 33002] = 1;
    const int16_t indices[] = {Idx(33000), Idx(33001), Idx(33002), Idx(33000), Idx(40000), Idx(1)};
    std::vector<float> normals(3 * n, kPoison);
    ColSmoothNormals(2, n, indices, positions.data(), normals.data());
    // (0,0,0), (0,0,1), (1,0,0): (B - A) x (C - B) = (0,0,1) x (1,0,-1) = (0, 1, 0).
    for (int v : {33000, 33001, 33002})
        EXPECT_TRUE(NearXyz(NormalOf(normals, v), 0, 1, 0, 1e-6)) << v;
    EXPECT_TRUE(ColFinite(NormalOf(normals, 5)));
}

TEST(ColTriangleCorner, ReadsCornersInReverseAsUnsigned) {
    const int16_t indices[] = {10, 11, 12, 13, 14, Idx(40000)};
    EXPECT_EQ(ColTriangleCorner(1, 0, indices), 40000);
    EXPECT_EQ(ColTriangleCorner(1, 1, indices), 14);
    EXPECT_EQ(ColTriangleCorner(1, 2, indices), 13);
    EXPECT_EQ(ColTriangleCorner(0, 0, indices), 12);
}

}  // namespace
