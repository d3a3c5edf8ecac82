// The engine's matrix, vector, quaternion and box maths against hand-worked values and a plain
// 4 x 4 product.

#include "engine/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// Checks only the first three columns of one row, each within eps; an eps of 0 makes the check
// exact.
void expectRow(const TMatrix& m, int row, float a, float b, float c, float eps = 1e-6f) {
    EXPECT_NEAR(m.grid[row][0], a, eps) << "row " << row;
    EXPECT_NEAR(m.grid[row][1], b, eps) << "row " << row;
    EXPECT_NEAR(m.grid[row][2], c, eps) << "row " << row;
}

// A freshly declared TMatrix is all zeros (checked in the first test), so LoadIdentity is needed
// before any in-place operation.
TMatrix identity() {
    TMatrix m;
    m.LoadIdentity();
    return m;
}

// Plain column-major 4 x 4 product a x b in OpenGL storage order.
TMatrix product(const TMatrix& a, const TMatrix& b) {
    TMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            // Translation sits in grid[3][0..2], so grid[i] is column i. Element (column i, row j)
            // of a x b is b's column i summed against a's row j. Example: a = identity, b = t
            // gives r.grid[3][0] = 1.5.
            for (int k = 0; k < 4; ++k) s += b.grid[i][k] * a.grid[k][j];
            r.grid[i][j] = s;
        }
    return r;
}

TEST(EngineMatrix, NewIsZeroAndTranslateAfterIdentity) {
    TMatrix m;
    // A default TMatrix starts with all 16 elements at zero.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.data()[i], 0.0f);
    m.LoadIdentity();
    m.Translate(1, 2, 3);
    // After identity, Translate writes grid[3], the translation column in GL storage order.
    expectRow(m, 3, 1, 2, 3);
    EXPECT_EQ(m.grid[3][3], 1.0f);
}

// A 90-degree yaw sends the x axis (row 0) to -z and the z axis to +x. Pitch sends y to +z, and
// roll sends x to +y.
TEST(EngineMatrix, SingleAxisRotationsMoveTheAxesAsRightHandedTurns) {
    TMatrix yaw = identity();
    yaw.RotateYaw(90);
    expectRow(yaw, 0, 0, 0, -1);
    expectRow(yaw, 2, 1, 0, 0);

    TMatrix pitch = identity();
    pitch.RotatePitch(90);
    expectRow(pitch, 1, 0, 0, 1);
    expectRow(pitch, 2, 0, -1, 0);

    TMatrix roll = identity();
    roll.RotateRoll(90);
    expectRow(roll, 0, 0, 1, 0);
}

// Translate, Rotate and Scale make base non-trivial, so a wrong operand order would show. The 1e-4
// tolerance absorbs float trigonometry.
TEST(EngineMatrix, OperationsEqualPlainRightProducts) {
    // Each in-place operation must equal this x M with M the matching full matrix.
    TMatrix base = identity();
    base.Translate(3, -2, 7);
    base.Rotate(15, -40, 70);
    base.Scale(2, 0.5f, 3);

    TMatrix t = identity(), s = identity(), rx = identity(), ry = identity(), rz = identity();
    t.grid[3][0] = 1.5f, t.grid[3][1] = -4, t.grid[3][2] = 9;
    s.grid[0][0] = 2, s.grid[1][1] = 3, s.grid[2][2] = -1;
    const double a = 33 * 3.14159265358979323846 / 180;
    const float c = float(std::cos(a)), sn = float(std::sin(a));
    // 33 degrees in radians. Each full rotation is written in storage order; for example
    // rx.grid[1][2] = sin gives the rotated y axis a +sin z component.
    rx.grid[1][1] = c, rx.grid[1][2] = sn, rx.grid[2][1] = -sn, rx.grid[2][2] = c;
    ry.grid[0][0] = c, ry.grid[0][2] = -sn, ry.grid[2][0] = sn, ry.grid[2][2] = c;
    rz.grid[0][0] = c, rz.grid[0][1] = sn, rz.grid[1][0] = -sn, rz.grid[1][1] = c;

    struct Case {
        const char* name;
        void (*apply)(TMatrix&);
        TMatrix full;
    } cases[] = {
        {"Translate", [](TMatrix& m) { m.Translate(1.5f, -4, 9); }, t},
        {"Scale", [](TMatrix& m) { m.Scale(2, 3, -1); }, s},
        {"RotatePitch", [](TMatrix& m) { m.RotatePitch(33); }, rx},
        {"RotateYaw", [](TMatrix& m) { m.RotateYaw(33); }, ry},
        {"RotateRoll", [](TMatrix& m) { m.RotateRoll(33); }, rz},
        {"Multiply", [](TMatrix& m) { m.Multiply(m.Copy()); }, base},
    };
    // Each case starts from its own copy of base. In the Multiply case m.Copy() is taken before
    // the call, so the result must equal product(base, base).
    for (const auto& k : cases) {
        TMatrix m = base;
        k.apply(m);
        const TMatrix expected = product(base, k.full);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(m.data()[i], expected.data()[i], 1e-4f) << k.name << " element " << i;
    }
}

TEST(EngineMatrix, RotateIsYawThenPitchThenRoll) {
    TMatrix a = identity(), b = identity();
    // Rotate takes pitch, yaw, roll, yet applies yaw 20 first, then pitch 10, then roll 30.
    // EXPECT_EQ demands the identical float sequence.
    a.Rotate(10, 20, 30);
    b.RotateYaw(20);
    b.RotatePitch(10);
    b.RotateRoll(30);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(a.data()[i], b.data()[i]);
}

TEST(EngineMatrix, InverseOfRigidTransformUndoesIt) {
    TMatrix m = identity();
    m.Translate(5, 0, 0);
    m.RotateYaw(90);
    // m is a shift of 5 in x, then a quarter turn in yaw. Its inverse times m must give identity
    // within 1e-6.
    TMatrix r = m.Inverse();
    r.Multiply(m);
    const TMatrix id = identity();
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(r.data()[i], id.data()[i], 1e-6f) << i;
}

TEST(EngineMatrix, MultiplyKeepsColumnThree) {
    TMatrix m = identity();
    m.grid[0][3] = 7;
    TMatrix other = identity();
    other.grid[1][3] = 5;  // not affine
    other.grid[3][0] = 2;
    // Multiply leaves m's grid[i][3] entries as they were: other's 5 in grid[1][3] is dropped.
    // Other's translation of 2 in grid[3][0] still carries through.
    m.Multiply(other);
    EXPECT_EQ(m.grid[0][3], 7.0f);
    EXPECT_EQ(m.grid[1][3], 0.0f);
    EXPECT_EQ(m.grid[3][3], 1.0f);
    EXPECT_FLOAT_EQ(m.grid[3][0], 2.0f);
}

TEST(EngineQuaternion, QuatToMatRotatesAndSnapsTinyElements) {
    TMatrix m;
    m.grid[3][0] = 9;  // untouched outside the rotation
    // A rotation-free quaternion gives exact identity rows (eps 0). grid[3][0] keeps its 9, so
    // only the rotation block and grid[3][3] are written.
    TQuaternion::QuatToMat(1, 0, 0, 0, m);
    expectRow(m, 0, 1, 0, 0, 0);
    expectRow(m, 1, 0, 1, 0, 0);
    expectRow(m, 2, 0, 0, 1, 0);
    EXPECT_EQ(m.grid[3][3], 1.0f);
    EXPECT_EQ(m.grid[3][0], 9.0f);

    TQuaternion::QuatToMat(0.7071068f, 0, 0.7071068f, 0, m);
    EXPECT_EQ(m.grid[0][0], 0.0f);  // 1 - 2y^2 is a few 1e-8: snapped
    EXPECT_EQ(m.grid[0][1], 0.0f);
    EXPECT_NEAR(m.grid[0][2], 1.0f, 1e-6f);
    EXPECT_EQ(m.grid[2][2], 0.0f);
}

TEST(EngineQuaternion, QuatToEulerGivesTheMatrixAngles) {
    // A yaw of 90 about y.
    float pitch = -1, yaw = -1, roll = -1;
    // The same quarter turn about y comes back as yaw -90. Outputs are preset to -1 so an
    // unwritten angle fails.
    TQuaternion::QuatToEuler(0.7071068f, 0, 0.7071068f, 0, pitch, yaw, roll);
    EXPECT_NEAR(pitch, 0, 1e-4);
    EXPECT_NEAR(yaw, -90, 1e-3);
    EXPECT_NEAR(roll, 0, 1e-4);
}

TEST(EngineQuaternion, SlerpEqualOppositeAndHalfway) {
    float x, y, z, w;
    // The x values differ by 0.0005. Slerp returns 1 and copies the first quaternion unchanged.
    EXPECT_EQ(
        TQuaternion::Slerp(0.1f, 0.2f, 0.3f, 0.9f, 0.1005f, 0.2f, 0.3f, 0.9f, x, y, z, w, 0.7f), 1);
    EXPECT_EQ(x, 0.1f);

    for (float t : {0.0f, 0.3f, 1.0f}) {
        // w = 1 and w = -1 are the same rotation. Slerp returns 0 and yields w = 1 for every t.
        EXPECT_EQ(TQuaternion::Slerp(0, 0, 0, 1, 0, 0, 0, -1, x, y, z, w, t), 0);
        EXPECT_NEAR(w, 1.0f, 1e-6f) << t;
        EXPECT_EQ(x, 0.0f);
    }

    // Identity to 90 degrees about z: halfway is 45 degrees.
    const float h = std::sqrt(0.5f);
    EXPECT_EQ(TQuaternion::Slerp(0, 0, 0, 1, 0, 0, h, h, x, y, z, w, 0.5f), 0);
    EXPECT_NEAR(z, std::sin(3.14159265f / 8), 1e-5f);
    EXPECT_NEAR(w, std::cos(3.14159265f / 8), 1e-5f);
}

TEST(EngineVector, ArithmeticCompareAndDirections) {
    const TVector a = TVector::Create(1, 2, 3), b = TVector::Create(4, 5, 6);
    // 1*4 + 2*5 + 3*6 = 32, and the cross product is (2*6-3*5, 3*4-1*6, 1*5-2*4) = (-3, 6, -3).
    // Scaling (3,0,4) from length 5 to 10 gives (6,0,8).
    EXPECT_EQ(a.Dot(b), 32.0f);
    const TVector c = a.Cross(b);
    EXPECT_EQ(c.x, -3.0f);
    EXPECT_EQ(c.y, 6.0f);
    EXPECT_EQ(c.z, -3.0f);
    TVector d = TVector::Create(3, 0, 4);
    EXPECT_EQ(d.Length(), 5.0f);
    d.SetLength(10);
    EXPECT_NEAR(d.x, 6, 1e-5);
    EXPECT_NEAR(d.z, 8, 1e-5);

    // A difference of 0.00005 still compares equal. The first differing component decides: 1 > 0.9
    // gives 1 even though y and z are smaller.
    EXPECT_EQ(a.Compare(TVector::Create(1.00005f, 2, 3)), 0);
    EXPECT_EQ(a.Compare(TVector::Create(1, 2.001f, 3)), -1);
    EXPECT_EQ(a.Compare(TVector::Create(0.9f, 5, 5)), 1);

    EXPECT_NEAR(TVector::VectorYaw(1, 0, 0), -90, 1e-5);
    EXPECT_NEAR(TVector::VectorPitch(0, 1, 0), -90, 1e-5);
    EXPECT_EQ(TVector::VectorPitch(0, 0, 1), 0.0f);
    EXPECT_NEAR(TVector::VectorPitch(0, -1, 0), 90, 1e-5);
}

TEST(EngineBoxes, CornersTriangleOverlapAndSphere) {
    float a, b, c, d, e, f;
    // Output is the per-axis minimum then maximum: (3,-1,2) and (1,4,2) give min (1,-1,2) and max
    // (3,4,2).
    BoxFromCorners(3, -1, 2, 1, 4, 2, a, b, c, d, e, f);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, -1);
    EXPECT_EQ(c, 2);
    EXPECT_EQ(d, 3);
    EXPECT_EQ(e, 4);
    EXPECT_EQ(f, 2);
    TriangleBox(0, 5, -1, 2, -3, 0, 1, 1, 7, a, b, c, d, e, f);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, -3);
    EXPECT_EQ(c, -1);
    EXPECT_EQ(d, 2);
    EXPECT_EQ(e, 5);
    EXPECT_EQ(f, 7);

    // Boxes touching only at the corner (1,1,1) count as overlapping. A gap of 0.001, or a gap on
    // one axis alone, does not.
    EXPECT_EQ(BoxesOverlap(0, 0, 0, 1, 1, 1, 1, 1, 1, 2, 2, 2), 1);
    EXPECT_EQ(BoxesOverlap(0, 0, 0, 1, 1, 1, 1.001f, 1.001f, 1.001f, 2, 2, 2), 0);
    EXPECT_EQ(BoxesOverlap(0, 0, 0, 1, 1, 1, 0, 0, 1.5f, 1, 1, 2), 0);  // apart on z only

    // The centre is 0.5 beyond a face, so a radius of 0.5 touches and 0.4 misses.
    EXPECT_EQ(SphereBoxOverlap(0, 0, 0, 1, 1, 1, 0.5f, 0.5f, -0.5f, 0.5f), 1);
    EXPECT_EQ(SphereBoxOverlap(0, 0, 0, 1, 1, 1, 0.5f, 0.5f, -0.5f, 0.4f), 0);
    EXPECT_EQ(SphereBoxOverlap(0, 0, 0, 1, 1, 1, 0.5f, 0.5f, 1.5f, 0.5f), 1);
    EXPECT_EQ(SphereBoxOverlap(0, 0, 0, 1, 1, 1, 0.5f, 0.5f, 1.5f, 0.4f), 0);
    // From (2,2,2) the nearest point is the corner (1,1,1), at distance sqrt(3) ≈ 1.732. Radius
    // 1.7 misses, 1.74 hits.
    EXPECT_EQ(SphereBoxOverlap(0, 0, 0, 1, 1, 1, 2, 2, 2, 1.7f), 0);  // corner distance 1.732
    EXPECT_EQ(SphereBoxOverlap(0, 0, 0, 1, 1, 1, 2, 2, 2, 1.74f), 1);
}

}  // namespace
