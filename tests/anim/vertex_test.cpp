/*
 * Tests the plain records for vertices, faces, springs, physical properties and tangents, with
 * their default values and creator functions. It then checks CalPlane evaluation and distance, and
 * the eight corners CalBoundingBox computes from its six planes.
 */
#include "anim/vertex.h"

#include <gtest/gtest.h>

#include "anim/bounding_box.h"
#include "tests/support/test_support.h"

using testing_support::NearXyz;

TEST(CalRecordsTest, NewValuesAndCreators) {
    const CalVertex v;
    EXPECT_TRUE(NearXyz(v.position, 0, 0, 0));
    EXPECT_TRUE(v.vectorInfluence.empty());
    EXPECT_EQ(v.collapseId, 0);

    const CalInfluence infl[] = {{1, 0.5f}, {2, 0.25f}, {3, 0.25f}};
    // The arguments are position, normal, influences, collapse id and face-drop count; all three
    // influences are kept in order.
    const CalVertex d = CalVertex::FromData({1, 2, 3}, {0, 1, 0}, infl, 7, 2);
    ASSERT_EQ(d.vectorInfluence.size(), 3u);
    EXPECT_EQ(d.vectorInfluence[2].boneId, 3);
    EXPECT_EQ(d.collapseId, 7);
    EXPECT_EQ(d.faceCollapseCount, 2);
    // Given only a position, the normal stays zero.
    EXPECT_TRUE(NearXyz(CalVertex::FromVector({4, 5, 6}).normal, 0, 0, 0));

    // assign replaces the position; a copy taken before keeps the old values.
    CalVertex a = CalVertex::FromVector({1, 1, 1}, {0, 0, 1});
    const CalVector old = a.position;
    a.assign(9, 8, 7);
    EXPECT_TRUE(NearXyz(old, 1, 1, 1));
    EXPECT_TRUE(NearXyz(a.position, 9, 8, 7));

    const int32_t ids[] = {4, 5, 6, 99};
    // FromArr takes the first three ids of the four; 99 is never read into the face.
    const CalFace f = CalFace::FromArr(ids);
    EXPECT_EQ(f.vertexId[0], 4);
    EXPECT_EQ(f.vertexId[2], 6);
    const CalSpring s = CalSpring::FromArr(ids, 0.5f, 2.0f);
    EXPECT_EQ(s.vertexId[1], 5);
    EXPECT_EQ(s.idleLength, 2.0f);
    const int32_t shortIds[] = {8};
    EXPECT_EQ(CalFace::FromArr(shortIds).vertexId[1], 0);  // never reads past the ids given

    const CalPhysicalProperty p =
        CalPhysicalProperty::FromCoords({1, 0, 0}, {2, 0, 0}, {3, 0, 0}, 0.5f);
    EXPECT_EQ(p.weight, 0.5f);
    EXPECT_EQ(p.positionOld.x, 2.0f);
    EXPECT_EQ(p.force.x, 3.0f);
    EXPECT_EQ(CalTangentSpace::FromCoords(1, 2, 3, -1).crossFactor, -1.0f);
}

TEST(CalPlaneTest, NormalPositionDist) {
    CalPlane p;
    p.setNormal({0, 0, 1});
    // With only a normal set, the plane's offset makes eval fall below -0.9e32 until setPosition
    // puts the plane through a point.
    EXPECT_LT(p.eval({0, 0, 5}), -0.9e32f);
    p.setPosition({0, 0, 5});
    EXPECT_EQ(p.eval({0, 0, 5}), 0.0f);
    EXPECT_EQ(p.dist({0, 0, 7}), 2.0f);
    // dist is unsigned and measured along the normal: z = 7 and z = 3 both lie 2 from the plane z
    // = 5, whatever x and y are.
    EXPECT_EQ(p.dist({3, 4, 3}), 2.0f);
}

TEST(CalBoundingBoxTest, ComputePoints) {
    CalBoundingBox box;
    // Each row is a, b, c, d of ax + by + cz + d = 0, so the box spans x from -1 to 1, y from -2
    // to 2 and z from -3 to 3.
    const float planes[6][4] = {{1, 0, 0, 1},  {-1, 0, 0, 1}, {0, 1, 0, 2},
                                {0, -1, 0, 2}, {0, 0, 1, 3},  {0, 0, -1, 3}};
    for (int i = 0; i < 6; ++i)
        box.plane[i] = CalPlane{planes[i][0], planes[i][1], planes[i][2], planes[i][3]};

    std::vector<CalVector> empty;
    // An empty vector grows to eight corners, ordered with x varying slowest and z fastest.
    auto& out = box.computePoints(empty);
    ASSERT_EQ(out.size(), 8u);
    const float expected[8][3] = {{-1, -2, -3}, {-1, -2, 3}, {-1, 2, -3}, {-1, 2, 3},
                                  {1, -2, -3},  {1, -2, 3},  {1, 2, -3},  {1, 2, 3}};
    for (int n = 0; n < 8; ++n)
        EXPECT_TRUE(NearXyz(out[n], expected[n][0], expected[n][1], expected[n][2])) << n;

    // A longer array is written in place: the first 8 change, the rest stay, nothing moves.
    std::vector<CalVector> ten(10, CalVector{7, 7, 7});
    const CalVector* data = ten.data();
    auto& same = box.computePoints(ten);
    EXPECT_EQ(&same, &ten);
    EXPECT_EQ(ten.data(), data);
    EXPECT_TRUE(NearXyz(ten[7], 1, 2, 3));
    EXPECT_TRUE(NearXyz(ten[8], 7, 7, 7));

    std::array<CalVector, 8> fixed;
    box.computePoints(fixed);
    EXPECT_TRUE(NearXyz(fixed[0], -1, -2, -3));

    // Planes never set are parallel (all zero): every corner is the origin.
    CalBoundingBox unset;
    std::vector<CalVector> pts(8, CalVector{5, 5, 5});
    for (const auto& p : unset.computePoints(pts)) EXPECT_TRUE(NearXyz(p, 0, 0, 0));
}
