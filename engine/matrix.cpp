/*
 * Carries out the engine's affine matrix operations, vector arithmetic, quaternion conversions and
 * box tests on plain floats, with angles in degrees through the rt degree trigonometry helpers.
 * Each TMatrix operation right-multiplies by an elementary matrix by recombining stored columns of
 * grid, so it changes only the 3 x 3 block or the translation row grid[3]. Quaternion code builds
 * a TMatrix and reads Euler angles back from its elements. Small results are snapped to zero with
 * two slightly different tolerance bands. The box functions share no state and return 1 or 0.
 */
#include "engine/matrix.h"

#include <cmath>

#include "runtime/maths.h"

namespace {

// Snaps a value strictly within 0.0001 of zero to exactly zero.
inline float snapOpen(float v) {
    // QuatToMat uses this open band and VectorPitch the closed one below, so a value of exactly
    // 0.0001 survives here but is zeroed there.
    return (v > -0.0001f && v < 0.0001f) ? 0.0f : v;
}

// Snaps a value within 0.0001 of zero, bounds included, to exactly zero.
inline float snapClosed(float v) {
    return (v >= -0.0001f && v <= 0.0001f) ? 0.0f : v;
}

}  // namespace

int TMatrix::LoadIdentity() {
    // Writes all sixteen elements, so whatever the matrix held is cleared; a new TMatrix stays all
    // zeros until this runs.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) grid[i][j] = (i == j) ? 1.0f : 0.0f;
    return 0;
}

int TMatrix::Overwrite(const TMatrix& m) {
    *this = m;
    return 0;
}

TMatrix TMatrix::Inverse() const {
    TMatrix r;
    // The transpose undoes a pure rotation; with a uniform scale s in the block, the transpose
    // scales by s again rather than by 1/s.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.grid[i][j] = grid[j][i];
    r.grid[0][3] = 0.0f;
    r.grid[1][3] = 0.0f;
    r.grid[2][3] = 0.0f;
    r.grid[3][3] = 1.0f;
    // The new translation is -(R^T t): component j is the old translation dotted with grid[j], the
    // stored j-th column of the block. Rotation identity with translation (2, 0, 0) gives (-2, 0,
    // 0).
    const float t0 = grid[3][0], t1 = grid[3][1], t2 = grid[3][2];
    for (int j = 0; j < 3; ++j)
        r.grid[3][j] = -(t0 * grid[j][0] + t1 * grid[j][1] + t2 * grid[j][2]);
    return r;
}

int TMatrix::Multiply(const TMatrix& m) {
    // old holds the values from before the update, because each new element reads a whole column j
    // of the old matrix, which earlier iterations overwrite.
    const TMatrix old = *this;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            grid[i][j] = m.grid[i][0] * old.grid[0][j] + m.grid[i][1] * old.grid[1][j] +
                         m.grid[i][2] * old.grid[2][j] + m.grid[i][3] * old.grid[3][j];
    return 0;
}

int TMatrix::Translate(float x, float y, float z) {
    // The offset is carried through the current rotation and scale (this x T(x, y, z)): after
    // Scale(2, 2, 2), Translate(1, 0, 0) moves grid[3][0] by 2.
    for (int j = 0; j < 3; ++j) grid[3][j] += x * grid[0][j] + y * grid[1][j] + z * grid[2][j];
    return 0;
}

int TMatrix::Scale(float x, float y, float z) {
    for (int j = 0; j < 3; ++j) {
        grid[0][j] *= x;
        grid[1][j] *= y;
        grid[2][j] *= z;
    }
    return 0;
}

int TMatrix::Rotate(float pitch, float yaw, float roll) {
    // The three calls right-multiply in the order yaw, pitch, roll, so on a point roll acts first,
    // then pitch, then yaw.
    RotateYaw(yaw);
    RotatePitch(pitch);
    RotateRoll(roll);
    return 0;
}

int TMatrix::RotatePitch(float a) {
    // A right-handed rotation about x that mixes stored columns 1 and 2: at a = 90, column 1
    // becomes the old column 2 and column 2 becomes minus the old column 1.
    const float c = static_cast<float>(rt::cosDeg(a));
    const float s = static_cast<float>(rt::sinDeg(a));
    for (int j = 0; j < 3; ++j) {
        const float r1 = grid[1][j], r2 = grid[2][j];
        grid[1][j] = c * r1 + s * r2;
        grid[2][j] = -s * r1 + c * r2;
    }
    return 0;
}

int TMatrix::RotateYaw(float a) {
    const float c = static_cast<float>(rt::cosDeg(a));
    const float s = static_cast<float>(rt::sinDeg(a));
    for (int j = 0; j < 3; ++j) {
        const float r0 = grid[0][j], r2 = grid[2][j];
        grid[0][j] = c * r0 - s * r2;
        grid[2][j] = s * r0 + c * r2;
    }
    return 0;
}

int TMatrix::RotateRoll(float a) {
    const float c = static_cast<float>(rt::cosDeg(a));
    const float s = static_cast<float>(rt::sinDeg(a));
    for (int j = 0; j < 3; ++j) {
        const float r0 = grid[0][j], r1 = grid[1][j];
        grid[0][j] = c * r0 + s * r1;
        grid[1][j] = -s * r0 + c * r1;
    }
    return 0;
}

TVector TVector::Add(const TVector& v) const {
    return {x + v.x, y + v.y, z + v.z};
}
TVector TVector::Subtract(const TVector& v) const {
    return {x - v.x, y - v.y, z - v.z};
}
TVector TVector::Multiply(float f) const {
    return {x * f, y * f, z * f};
}
TVector TVector::Divide(float f) const {
    return {x / f, y / f, z / f};
}
float TVector::Dot(const TVector& v) const {
    return x * v.x + y * v.y + z * v.z;
}

TVector TVector::Cross(const TVector& v) const {
    return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x};
}

int TVector::Normalize() {
    const float inv = 1.0f / std::sqrt(x * x + y * y + z * z);
    x *= inv;
    y *= inv;
    z *= inv;
    return 0;
}

float TVector::Length() const {
    return std::sqrt(x * x + y * y + z * z);
}
float TVector::SquaredLength() const {
    return x * x + y * y + z * z;
}

float TVector::SetLength(float len) {
    Normalize();
    x *= len;
    y *= len;
    z *= len;
    return 0.0f;
}

int TVector::Compare(const TVector& other) const {
    // An axis decides only when it differs by more than EPSILON: (1, 5, 0) against (1.00005, 2, 0)
    // ties on x and returns 1 on y.
    if (x - other.x > EPSILON) return 1;
    if (other.x - x > EPSILON) return -1;
    if (y - other.y > EPSILON) return 1;
    if (other.y - y > EPSILON) return -1;
    if (z - other.z > EPSILON) return 1;
    if (other.z - z > EPSILON) return -1;
    return 0;
}

float TVector::VectorYaw(float x, float /*y*/, float z) {
    // y is ignored. Direction (1, 0, 0) gives atan2(-1, 0) = -90 and (-1, 0, 0) gives 90.
    return static_cast<float>(rt::atan2Deg(-x, z));
}

float TVector::VectorPitch(float x, float y, float z) {
    // atan2 of the horizontal length against y is the angle from +y, 0 to 180; subtracting 90
    // gives the stated range: (0, 1, 0) yields 0 - 90 = -90, a horizontal direction 90 - 90 = 0.
    // The squares are taken in double.
    const float pitch =
        static_cast<float>(rt::atan2Deg(std::sqrt(double(x) * x + double(z) * z), y) - 90.0);
    return snapClosed(pitch);
}

int TQuaternion::QuatToMat(float w, float x, float y, float z, TMatrix& mat) {
    auto& g = mat.grid;
    g[0][0] = 1.0f - 2.0f * (y * y + z * z);
    g[0][1] = 2.0f * (x * y - w * z);
    g[0][2] = 2.0f * (x * z + w * y);
    g[1][0] = 2.0f * (x * y + w * z);
    g[1][1] = 1.0f - 2.0f * (x * x + z * z);
    g[1][2] = 2.0f * (y * z - w * x);
    g[2][0] = 2.0f * (x * z - w * y);
    g[2][1] = 2.0f * (y * z + w * x);
    g[2][2] = 1.0f - 2.0f * (x * x + y * y);
    g[3][3] = 1.0f;
    // All sixteen elements are snapped, including the ones this call did not write.
    for (auto& row : g)
        for (float& v : row) v = snapOpen(v);
    return 0;
}

int TQuaternion::QuatToEuler(float w, float x, float y, float z, float& pitch, float& yaw,
                             float& roll) {
    TMatrix m;
    QuatToMat(w, x, y, z, m);
    const auto& g = m.grid;
    pitch = static_cast<float>(
        rt::atan2Deg(g[2][1], std::sqrt(double(g[2][0]) * g[2][0] + double(g[2][2]) * g[2][2])));
    yaw = static_cast<float>(rt::atan2Deg(g[2][0], g[2][2]));
    roll = static_cast<float>(rt::atan2Deg(g[0][1], g[1][1]));
    return 0;
}

int TQuaternion::Slerp(float x1, float y1, float z1, float w1, float x2, float y2, float z2,
                       float w2, float& x, float& y, float& z, float& w, float t) {
    if (std::fabs(x1 - x2) < 0.001f && std::fabs(y1 - y2) < 0.001f && std::fabs(z1 - z2) < 0.001f &&
        std::fabs(w1 - w2) < 0.001f) {
        x = x1;
        y = y1;
        z = z1;
        w = w1;
        return 1;
    }
    float cosom = x1 * x2 + y1 * y2 + z1 * z2 + w1 * w2;
    // q and -q are the same rotation, so flipping the second when the dot product is not positive
    // takes the shorter arc; a NaN dot product also flips.
    if (!(cosom > 0.0f)) {
        x2 = -x2;
        y2 = -y2;
        z2 = -z2;
        w2 = -w2;
        cosom = -cosom;
    }
    float scale0, scale1;
    // Away from parallel the sine weights are used: with omega = 90 and t = 0.5 both scales are
    // sin 45 / sin 90, about 0.707. Near parallel sinom tends to 0, so the linear weights 1 - t
    // and t replace them, and that result is not renormalised.
    if (1.0f - cosom > 0.0001f) {
        const double omega = rt::acosDeg(cosom);
        const double sinom = rt::sinDeg(omega);
        scale0 = static_cast<float>(rt::sinDeg((1.0 - t) * omega) / sinom);
        scale1 = static_cast<float>(rt::sinDeg(t * omega) / sinom);
    } else {
        scale0 = 1.0f - t;
        scale1 = t;
    }
    x = scale0 * x1 + scale1 * x2;
    y = scale0 * y1 + scale1 * y2;
    z = scale0 * z1 + scale1 * z2;
    w = scale0 * w1 + scale1 * w2;
    return 0;
}

int BoxFromCorners(float x1, float y1, float z1, float x2, float y2, float z2, float& min_x,
                   float& min_y, float& min_z, float& max_x, float& max_y, float& max_z) {
    min_x = x1 < x2 ? x1 : x2;
    max_x = x1 < x2 ? x2 : x1;
    min_y = y1 < y2 ? y1 : y2;
    max_y = y1 < y2 ? y2 : y1;
    min_z = z1 < z2 ? z1 : z2;
    max_z = z1 < z2 ? z2 : z1;
    return 0;
}

int TriangleBox(float x0, float y0, float z0, float x1, float y1, float z1, float x2, float y2,
                float z2, float& min_x, float& min_y, float& min_z, float& max_x, float& max_y,
                float& max_z) {
    min_x = min_y = min_z = 1000000.0f;
    max_x = max_y = max_z = -1000000.0f;
    const float px[3] = {x0, x1, x2}, py[3] = {y0, y1, y2}, pz[3] = {z0, z1, z2};
    for (int i = 0; i < 3; ++i) {
        if (px[i] < min_x) min_x = px[i];
        if (py[i] < min_y) min_y = py[i];
        if (pz[i] < min_z) min_z = pz[i];
        if (px[i] > max_x) max_x = px[i];
        if (py[i] > max_y) max_y = py[i];
        if (pz[i] > max_z) max_z = pz[i];
    }
    return 0;
}

int BoxesOverlap(float a_min_x, float a_min_y, float a_min_z, float a_max_x, float a_max_y,
                 float a_max_z, float b_min_x, float b_min_y, float b_min_z, float b_max_x,
                 float b_max_y, float b_max_z) {
    // One separating axis is enough to reject; the strict comparisons count shared faces as
    // overlap, e.g. a_max_x = 1 with b_min_x = 1.
    if (a_max_x < b_min_x || a_min_x > b_max_x) return 0;
    if (a_max_y < b_min_y || a_min_y > b_max_y) return 0;
    if (a_max_z < b_min_z || a_min_z > b_max_z) return 0;
    return 1;
}

int SphereBoxOverlap(float min_x, float min_y, float min_z, float max_x, float max_y, float max_z,
                     float cx, float cy, float cz, float r) {
    // d sums the squared distance from the centre to the nearest point of the box, over axes where
    // the centre lies outside. Box [0, 1] on each axis, centre (2, 0.5, 0.5), r = 1: d = 1 and 1
    // <= 1 returns 1.
    float d = 0.0f;
    const float c[3] = {cx, cy, cz}, lo[3] = {min_x, min_y, min_z}, hi[3] = {max_x, max_y, max_z};
    for (int i = 0; i < 3; ++i) {
        if (c[i] < lo[i])
            d += (c[i] - lo[i]) * (c[i] - lo[i]);
        else if (c[i] > hi[i])
            d += (c[i] - hi[i]) * (c[i] - hi[i]);
    }
    return d <= r * r ? 1 : 0;
}
