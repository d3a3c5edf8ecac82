#pragma once
// The animation library's small maths types: CalVector (three floats), CalQuaternion (a rotation
// as x, y, z, w) and CalMatrix (3 x 3), with the in-place operations that posing, skinning,
// tangents and bounding boxes are built from, and plain functions that return new values.
//
// Rotation convention, shared by the skeleton, the keyframes and skinning:
// - q.multQuaternionLocal(r) sets q <- q (x) r with the product written out below;
// - a vector v is turned by q as conj(q) (x) v (x) q;
// - CalMatrix::assign(q) builds the matrix of that same turn (the transpose of the usual
//   textbook matrix of q).
// All three are plain values; every operation works in place or returns a new value and none
// allocates.

#include <cmath>

struct CalVertex;

struct CalVector;
struct CalQuaternion;

// A 3 x 3 matrix. Element dAdB is the coefficient of input component B in output component A.
// New: the identity.
struct CalMatrix {
    float dxdx = 1.0f, dydx = 0.0f, dzdx = 0.0f;
    float dxdy = 0.0f, dydy = 1.0f, dzdy = 0.0f;
    float dxdz = 0.0f, dydz = 0.0f, dzdz = 1.0f;

    static CalMatrix FromMat(const CalMatrix& m) { return m; }

    // Sets this matrix to the rotation of q (not normalised first).
    void assign(const CalQuaternion& q);

    // this <- m * this: a vector transformed by the result goes through the old matrix first,
    // then through m.
    CalMatrix& multMatrixLocal(const CalMatrix& m) {
        const CalMatrix t = *this;
        dxdx = m.dxdx * t.dxdx + m.dxdy * t.dydx + m.dxdz * t.dzdx;
        dxdy = m.dxdx * t.dxdy + m.dxdy * t.dydy + m.dxdz * t.dzdy;
        dxdz = m.dxdx * t.dxdz + m.dxdy * t.dydz + m.dxdz * t.dzdz;
        dydx = m.dydx * t.dxdx + m.dydy * t.dydx + m.dydz * t.dzdx;
        dydy = m.dydx * t.dxdy + m.dydy * t.dydy + m.dydz * t.dzdy;
        dydz = m.dydx * t.dxdz + m.dydy * t.dydz + m.dydz * t.dzdz;
        dzdx = m.dzdx * t.dxdx + m.dzdy * t.dydx + m.dzdz * t.dzdx;
        dzdy = m.dzdx * t.dxdy + m.dzdy * t.dydy + m.dzdz * t.dzdy;
        dzdz = m.dzdx * t.dxdz + m.dzdy * t.dydz + m.dzdz * t.dzdz;
        return *this;
    }

    CalMatrix& multScalarLocal(float s) {
        dxdx *= s, dydx *= s, dzdx *= s;
        dxdy *= s, dydy *= s, dzdy *= s;
        dxdz *= s, dydz *= s, dzdz *= s;
        return *this;
    }

    // Every element e becomes e + d * (m's element): an accumulation, not an interpolation.
    void blend(float d, const CalMatrix& m) {
        dxdx += d * m.dxdx, dydx += d * m.dydx, dzdx += d * m.dzdx;
        dxdy += d * m.dxdy, dydy += d * m.dydy, dzdy += d * m.dzdy;
        dxdz += d * m.dxdz, dydz += d * m.dydz, dzdz += d * m.dzdz;
    }

    float det() const {
        return dxdx * (dydy * dzdz - dydz * dzdy) - dxdy * (dydx * dzdz - dzdx * dydz) +
               dxdz * (dydx * dzdy - dzdx * dydy);
    }
};

// A rotation quaternion. New: the identity (0, 0, 0, 1).
struct CalQuaternion {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

    static CalQuaternion FromQuat(const CalQuaternion& q) { return q; }
    static CalQuaternion FromCoords(float x, float y, float z, float w) {
        return CalQuaternion{x, y, z, w};
    }

    void assign(const CalQuaternion& q) { *this = q; }

    // this <- this (x) q.
    CalQuaternion& multQuaternionLocal(const CalQuaternion& q) {
        const float qx = x, qy = y, qz = z, qw = w;
        x = qw * q.x + qx * q.w + qy * q.z - qz * q.y;
        y = qw * q.y - qx * q.z + qy * q.w + qz * q.x;
        z = qw * q.z + qx * q.y - qy * q.x + qz * q.w;
        w = qw * q.w - qx * q.x - qy * q.y - qz * q.z;
        return *this;
    }

    // this <- this (x) (v.x, v.y, v.z, 0).
    CalQuaternion& multVectorLocal(const CalVector& v);

    bool equalTo(const CalQuaternion& q) const {
        return x == q.x && y == q.y && z == q.z && w == q.w;
    }

    // Spherical interpolation from this quaternion toward q by the fraction d; takes the short
    // way round (q negated when the dot product is negative). Not renormalised.
    void blend(float d, const CalQuaternion& q);

    void clear() { x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f; }
    void conjugate() { x = -x, y = -y, z = -z; }

    // Conjugates, then divides by the squared norm; a zero quaternion stays (conjugated) zero.
    void invert() {
        conjugate();
        const float n = x * x + y * y + z * z + w * w;
        if (n == 0.0f) return;
        const float inv = 1.0f / n;
        x *= inv, y *= inv, z *= inv, w *= inv;
    }
};

// A vector of three floats. New: (0, 0, 0).
struct CalVector {
    float x = 0.0f, y = 0.0f, z = 0.0f;

    static CalVector FromVector(const CalVector& v) { return v; }
    static CalVector FromCoords(float x, float y, float z) { return CalVector{x, y, z}; }

    // Copies the vertex's position.
    void assign(const CalVertex& vertex);
    void assigncoords(float nx, float ny, float nz) { x = nx, y = ny, z = nz; }
    void assignvector(const CalVector& v) { *this = v; }

    CalVector& addLocal(const CalVector& v) {
        x += v.x, y += v.y, z += v.z;
        return *this;
    }
    CalVector& subLocal(const CalVector& v) {
        x -= v.x, y -= v.y, z -= v.z;
        return *this;
    }
    CalVector& multScalarLocal(float s) {
        x *= s, y *= s, z *= s;
        return *this;
    }
    // No guard against s = 0.
    CalVector& divScalarLocal(float s) {
        x /= s, y /= s, z /= s;
        return *this;
    }

    // Turns this vector by q: conj(q) (x) v (x) q, the same turn as CalMatrix::assign(q).
    CalVector& multQuaternionLocal(const CalQuaternion& q) {
        CalQuaternion t{-q.x, -q.y, -q.z, q.w};
        t.multVectorLocal(*this);
        t.multQuaternionLocal(q);
        x = t.x, y = t.y, z = t.z;
        return *this;
    }

    CalVector& multMatrixLocal(const CalMatrix& m) {
        const float ox = x, oy = y, oz = z;
        x = m.dxdx * ox + m.dxdy * oy + m.dxdz * oz;
        y = m.dydx * ox + m.dydy * oy + m.dydz * oz;
        z = m.dzdx * ox + m.dzdy * oy + m.dzdz * oz;
        return *this;
    }

    // Moves this vector toward v by the fraction d (d is not clamped).
    void blend(float d, const CalVector& v) {
        x += d * (v.x - x);
        y += d * (v.y - y);
        z += d * (v.z - z);
    }

    bool equalTo(const CalVector& v) const { return x == v.x && y == v.y && z == v.z; }
    void clear() { x = 0.0f, y = 0.0f, z = 0.0f; }

    float length() const {
        return static_cast<float>(std::sqrt(static_cast<double>(x * x + y * y + z * z)));
    }

    // Divides by the length and returns it. A zero vector comes out not-a-number (0 / 0) and
    // the result is 0: callers that can meet one check the length themselves.
    float normalize() {
        const float len = length();
        x /= len, y /= len, z /= len;
        return len;
    }
};

inline CalQuaternion& CalQuaternion::multVectorLocal(const CalVector& v) {
    return multQuaternionLocal(CalQuaternion{v.x, v.y, v.z, 0.0f});
}

inline void CalMatrix::assign(const CalQuaternion& q) {
    const float xx = 2.0f * q.x * q.x, yy = 2.0f * q.y * q.y, zz = 2.0f * q.z * q.z;
    const float xy = 2.0f * q.x * q.y, zw = 2.0f * q.z * q.w, xz = 2.0f * q.x * q.z;
    const float yw = 2.0f * q.y * q.w, yz = 2.0f * q.y * q.z, xw = 2.0f * q.x * q.w;
    dxdx = 1.0f - yy - zz, dxdy = xy + zw, dxdz = xz - yw;
    dydx = xy - zw, dydy = 1.0f - xx - zz, dydz = yz + xw;
    dzdx = xz + yw, dzdy = yz - xw, dzdz = 1.0f - xx - yy;
}

// Plain functions; each returns a new value and leaves its arguments alone.

// r (x) q: a copy of r followed by multQuaternionLocal(q).
inline CalQuaternion quaternionProduct(const CalQuaternion& q, const CalQuaternion& r) {
    CalQuaternion t = r;
    t.multQuaternionLocal(q);
    return t;
}
inline CalVector vectorSum(const CalVector& a, const CalVector& b) {
    return CalVector{a.x + b.x, a.y + b.y, a.z + b.z};
}
inline CalVector vectorDifference(const CalVector& a, const CalVector& b) {
    return CalVector{a.x - b.x, a.y - b.y, a.z - b.z};
}
CalVector positionDifference(const CalVertex& a, const CalVertex& b);
inline CalVector vectorScaled(const CalVector& v, float s) {
    return CalVector{v.x * s, v.y * s, v.z * s};
}
inline CalVector vectorDivided(const CalVector& v, float s) {
    return CalVector{v.x / s, v.y / s, v.z / s};
}
inline float vectorDot(const CalVector& a, const CalVector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline CalVector vectorCross(const CalVector& a, const CalVector& b) {
    return CalVector{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// The shortest rotation that turns direction from into direction to, in the library's
// convention (hence the negative w).
CalQuaternion shortestArcRotation(const CalVector& from, const CalVector& to);
