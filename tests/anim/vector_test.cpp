/*
 * Tests CalVector, CalQuaternion and CalMatrix, pinning down the library's own conventions. These
 * cover which way a quaternion turns a vector, in which order multQuaternionLocal and
 * quaternionProduct combine, and that a matrix built from a quaternion agrees with turning the
 * vector directly. They also cover how blend behaves for each type, and what normalize and invert
 * leave for zero input. Random checks use fixed seeds, so a failure repeats run after run.
 */
#include "anim/vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "anim/vertex.h"
#include "tests/support/test_support.h"

using testing_support::NearXyz;
using testing_support::NearXyzw;

namespace {

// Four independent normal samples scaled to unit length give a unit quaternion whose direction is
// uniform over the 4D sphere.
CalQuaternion randomUnitQuaternion(std::mt19937& rng) {
    std::normal_distribution<float> n(0.0f, 1.0f);
    CalQuaternion q{n(rng), n(rng), n(rng), n(rng)};
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return CalQuaternion{q.x / len, q.y / len, q.z / len, q.w / len};
}

}  // namespace

TEST(CalVectorTest, NewValuesAndBasics) {
    EXPECT_TRUE(NearXyz(CalVector{}, 0, 0, 0));
    // The default quaternion is the identity rotation, w = 1, not all zeros.
    EXPECT_TRUE(NearXyzw(CalQuaternion{}, 0, 0, 0, 1));
    CalMatrix m;
    EXPECT_EQ(m.dxdx, 1.0f);
    EXPECT_EQ(m.dydy, 1.0f);
    EXPECT_EQ(m.dzdz, 1.0f);
    EXPECT_EQ(m.dxdy, 0.0f);
    EXPECT_EQ(m.det(), 1.0f);

    CalVector v{3, 0, 4};
    // normalize returns the length it had before scaling: 3-4-5 gives 5 and components 0.6 and
    // 0.8.
    EXPECT_EQ(v.normalize(), 5.0f);
    EXPECT_TRUE(NearXyz(v, 0.6, 0, 0.8));

    CalVector zero;
    EXPECT_EQ(zero.normalize(), 0.0f);
    // A zero vector comes out with all three components NaN while the returned length is 0, so
    // callers must check the return before using the vector.
    EXPECT_TRUE(std::isnan(zero.x) && std::isnan(zero.y) && std::isnan(zero.z));

    CalVector b{1, 2, 3};
    // blend moves d of the way towards the other vector: (1,2,3) + 0.25 * ((5,2,-1) - (1,2,3)) =
    // (2,2,2).
    b.blend(0.25f, CalVector{5, 2, -1});
    EXPECT_TRUE(NearXyz(b, 2, 2, 2));

    // The operations chain on the same object.
    CalVector c{1, 1, 1};
    // (2,3,4), then (4,6,8), then (3,5,7), then (1.5,2.5,3.5): each call returns the same vector
    // for the next.
    c.addLocal(CalVector{1, 2, 3})
        .multScalarLocal(2)
        .subLocal(CalVector{1, 1, 1})
        .divScalarLocal(2);
    EXPECT_TRUE(NearXyz(c, 1.5, 2.5, 3.5));

    EXPECT_TRUE(NearXyz(vectorCross(CalVector{1, 0, 0}, CalVector{0, 1, 0}), 0, 0, 1));
    EXPECT_EQ(vectorDot(CalVector{1, 2, 3}, CalVector{4, 5, 6}), 32.0f);

    CalVertex va, vb;
    va.position = {5, 5, 5};
    vb.position = {1, 2, 3};
    EXPECT_TRUE(NearXyz(positionDifference(va, vb), 4, 3, 2));
    CalVector fromVertex;
    fromVertex.assign(va);
    EXPECT_TRUE(NearXyz(fromVertex, 5, 5, 5));
}

TEST(CalQuaternionTest, ProductTable) {
    struct Case {
        CalQuaternion a, b, expected;  // expected = a.multQuaternionLocal(b)
    };
    // i, j, k as (1,0,0,0), (0,1,0,0), (0,0,1,0).
    const Case cases[] = {
        {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},   // i j = k
        {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, -1, 0}},  // j i = -k
        {{0, 0, 0, 1}, {1, 2, 3, 4}, {1, 2, 3, 4}},   // identity on the left
        {{1, 2, 3, 4}, {5, 6, 7, 8}, {24, 48, 48, -6}},
    };
    // The last row is the Hamilton product a b, for example w = 4*8 - (1*5 + 2*6 + 3*7) = -6 and x
    // = 4*5 + 1*8 + 2*7 - 3*6 = 24.
    for (const auto& c : cases) {
        CalQuaternion q = c.a;
        q.multQuaternionLocal(c.b);
        EXPECT_TRUE(NearXyzw(q, c.expected.x, c.expected.y, c.expected.z, c.expected.w));
        // quaternionProduct(q, r) is r (x) q.
        const CalQuaternion p = quaternionProduct(c.b, c.a);
        EXPECT_TRUE(NearXyzw(p, c.expected.x, c.expected.y, c.expected.z, c.expected.w));
    }
    // multVectorLocal takes the vector as a quaternion with w = 0.
    CalQuaternion q{1, 2, 3, 4};
    q.multVectorLocal(CalVector{5, 6, 7});
    CalQuaternion r{1, 2, 3, 4};
    r.multQuaternionLocal(CalQuaternion{5, 6, 7, 0});
    EXPECT_TRUE(q.equalTo(r));
}

TEST(CalQuaternionTest, RotationDirectionAndMatrix) {
    const CalQuaternion z90{0, 0, 0.7071068f, 0.7071068f};
    CalMatrix m;
    m.assign(z90);
    // dxdy = 1 and dydx = -1 send (1,0,0) to (0,-1,0), so a positive angle about z turns clockwise
    // seen from +z, and the direct quaternion turn agrees.
    EXPECT_NEAR(m.dxdy, 1.0f, 1e-6);
    EXPECT_NEAR(m.dydx, -1.0f, 1e-6);
    CalVector a{1, 0, 0};
    a.multMatrixLocal(m);
    EXPECT_TRUE(NearXyz(a, 0, -1, 0));
    CalVector b{1, 0, 0};
    b.multQuaternionLocal(z90);
    EXPECT_TRUE(NearXyz(b, 0, -1, 0));

    CalMatrix id;
    id.assign(CalQuaternion{});
    EXPECT_TRUE(NearXyz(CalVector{id.dxdx, id.dydy, id.dzdz}, 1, 1, 1));
    EXPECT_TRUE(NearXyz(CalVector{id.dxdy, id.dxdz, id.dydz}, 0, 0, 0));

    // For random unit quaternions the matrix and the vector rotation agree, and the turn keeps
    // lengths.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-3.0f, 3.0f);
    // 200 trials with seed 7; ASSERT stops at the first mismatch and prints its trial index.
    for (int i = 0; i < 200; ++i) {
        const CalQuaternion q = randomUnitQuaternion(rng);
        const CalVector v{u(rng), u(rng), u(rng)};
        CalMatrix qm;
        qm.assign(q);
        CalVector byMatrix = v, byQuat = v;
        byMatrix.multMatrixLocal(qm);
        byQuat.multQuaternionLocal(q);
        ASSERT_TRUE(NearXyz(byMatrix, byQuat.x, byQuat.y, byQuat.z, 1e-4)) << i;
        ASSERT_NEAR(byQuat.length(), v.length(), 1e-4);
    }
}

TEST(CalQuaternionTest, ComposingTurnsMatchesMatrixProduct) {
    // Turning by q then by r equals turning by q (x) r, and the matrices compose as r * q.
    std::mt19937 rng(11);
    for (int i = 0; i < 50; ++i) {
        const CalQuaternion q = randomUnitQuaternion(rng);
        const CalQuaternion r = randomUnitQuaternion(rng);
        const CalVector v{1.0f, -2.0f, 0.5f};
        CalVector twice = v;
        twice.multQuaternionLocal(q).multQuaternionLocal(r);
        CalQuaternion qr = q;
        // qr is q (x) r with q on the left, yet turning by qr equals turning by q first and then
        // by r.
        qr.multQuaternionLocal(r);
        CalVector once = v;
        once.multQuaternionLocal(qr);
        ASSERT_TRUE(NearXyz(once, twice.x, twice.y, twice.z, 1e-4));

        CalMatrix mq, mr;
        mq.assign(q);
        mr.assign(r);
        mq.multMatrixLocal(mr);  // mr applied last
        CalVector byMatrix = v;
        byMatrix.multMatrixLocal(mq);
        ASSERT_TRUE(NearXyz(byMatrix, twice.x, twice.y, twice.z, 1e-4));
    }
}

TEST(CalQuaternionTest, InvertConjugateClear) {
    CalQuaternion q{1, 2, 3, 4};
    q.invert();
    // invert gives the conjugate over the squared norm: 1 + 4 + 9 + 16 = 30.
    EXPECT_TRUE(NearXyzw(q, -1 / 30.0, -2 / 30.0, -3 / 30.0, 4 / 30.0));
    CalQuaternion zero{0, 0, 0, 0};
    // A zero quaternion stays zero rather than dividing by a zero norm into NaN.
    zero.invert();
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.w, 0.0f);
    EXPECT_FALSE(std::isnan(zero.x));
    q.clear();
    EXPECT_TRUE(q.equalTo(CalQuaternion{}));
}

TEST(CalQuaternionTest, BlendCases) {
    const CalQuaternion a{0, 0, 0, 1};
    const CalQuaternion z90{0, 0, 0.7071068f, 0.7071068f};
    const CalQuaternion negZ90{0, 0, -0.7071068f, -0.7071068f};
    const float s45 = 0.38268343f, c45 = 0.9238795f;
    struct Case {
        CalQuaternion from, to;
        float d;
        CalQuaternion expected;
    };
    // Quaternion parts are the sine and cosine of half the angle. (0,0,s45,c45) is a 45-degree
    // turn, and the expected (0,0,0.195,0.981) is sin and cos of 11.25 degrees, a 22.5-degree
    // turn, halfway after the negated target flips over.
    const Case cases[] = {
        {a, z90, 0.0f, a},                                // d = 0 leaves it
        {a, z90, 1.0f, z90},                              // d = 1 reaches q
        {a, z90, 0.5f, {0, 0, s45, c45}},                 // halfway: 45 degrees
        {z90, negZ90, 0.3f, z90},                         // -q is the same rotation: flip keeps it
        {a, {0, 0, -s45, -c45}, 1.0f, {0, 0, s45, c45}},  // negative dot ends at -q
        {a, {0, 0, -s45, -c45}, 0.5f, {0, 0, 0.19509032f, 0.98078528f}},
        {a, a, 0.7f, a},                          // dot exactly 1: linear branch, no NaN
        {{0, 0, 0, 2}, a, 0.5f, {0, 0, 0, 1.5}},  // dot 2 > 1: linear branch, not renormalised
    };
    for (const auto& c : cases) {
        CalQuaternion q = c.from;
        q.blend(c.d, c.to);
        EXPECT_TRUE(NearXyzw(q, c.expected.x, c.expected.y, c.expected.z, c.expected.w))
            << "d=" << c.d;
    }
}

TEST(CalQuaternionTest, ShortestArc) {
    const CalQuaternion q = shortestArcRotation(CalVector{1, 0, 0}, CalVector{0, 1, 0});
    // w comes out negative; as -q is the same turn, this is the -90-degree quaternion about z,
    // which in this library's direction turns x into y.
    EXPECT_TRUE(NearXyzw(q, 0, 0, 0.7071068, -0.7071068));
    // It turns from into to in the library's convention.
    CalVector v{1, 0, 0};
    v.multQuaternionLocal(q);
    EXPECT_TRUE(NearXyz(v, 0, 1, 0));
}

TEST(CalMatrixTest, ProductsScalarBlendDet) {
    CalMatrix m;
    m.dxdx = 2, m.dxdy = 1, m.dxdz = 0;
    m.dydx = 0, m.dydy = 3, m.dydz = 4;
    m.dzdx = 5, m.dzdy = 0, m.dzdz = 6;
    CalMatrix id;
    // The identity times m gives back m entry for entry.
    id.multMatrixLocal(m);
    EXPECT_EQ(id.dxdy, 1.0f);
    EXPECT_EQ(id.dydz, 4.0f);
    EXPECT_EQ(id.dzdx, 5.0f);
    // det by cofactors: 2*(18-0) - 1*(0-20) + 0 = 56.
    EXPECT_EQ(m.det(), 56.0f);

    // m'.multMatrixLocal(m) = m * m': a vector goes through m' then m.
    CalMatrix mp;
    mp.dxdx = 0, mp.dxdy = -1, mp.dydx = 1, mp.dydy = 0;  // 90 degrees about z
    CalMatrix prod = mp;
    prod.multMatrixLocal(m);
    const CalVector v{1, 2, 3};
    CalVector stepwise = v;
    stepwise.multMatrixLocal(mp).multMatrixLocal(m);
    CalVector direct = v;
    direct.multMatrixLocal(prod);
    EXPECT_TRUE(NearXyz(direct, stepwise.x, stepwise.y, stepwise.z));
    // New dydx = m.dydx*mp.dxdx + m.dydy*mp.dydx + m.dydz*mp.dzdx = 0 + 3 + 0.
    EXPECT_EQ(prod.dydx, 3.0f);

    CalMatrix s = m;
    s.multScalarLocal(2);
    EXPECT_EQ(s.dzdz, 12.0f);
    CalMatrix acc;
    // acc starts as the identity, so dxdx = 1 + 0.5 * 2 = 2 and dzdx = 0 + 0.5 * 5 = 2.5.
    acc.blend(0.5f, m);  // e + d*m, not a lerp
    EXPECT_EQ(acc.dxdx, 2.0f);
    EXPECT_EQ(acc.dzdx, 2.5f);
}
