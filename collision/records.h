#pragma once
// Plain records of the collision kernel: vectors, lines, matrices, transforms, boxes and hit
// records, with their New/Set/Free functions and the small geometric operations every test of
// the kernel builds on.
//
// Conventions:
// - A line's point at time t is origin + t * direction; the direction is the whole displacement
//   of the sweep (not normalised), t running from 0 to 1.
// - A matrix's rows are the images of the x, y and z axes: a transform maps p to
//   p.x * i + p.y * j + p.z * k + position.
// - Composing A followed by B gives rows = A's rows transformed by B's matrix and position =
//   A.position transformed by B.
// - Records made by a function ending in New belong to the caller until handed to the matching
//   function ending in Free, which ignores null.

#include <cmath>
#include <cstdint>
#include <limits>

struct ColVec3 {
    float x;
    float y;
    float z;
};

struct ColLine {
    ColVec3 origin;
    ColVec3 direction;  // whole displacement of the sweep
};

struct ColMat3 {
    ColVec3 i;  // image of the x axis
    ColVec3 j;  // image of the y axis
    ColVec3 k;  // image of the z axis
};

struct ColTransform {
    ColMat3 matrix;    // rotation and scale
    ColVec3 position;  // translation
};

// Axis-aligned box; the empty box has min +infinity and max -infinity on every axis.
struct ColBox {
    ColVec3 min;
    ColVec3 max;
};

// The nearest accepted contact of a sweep.
struct ColHit {
    float time;        // 0 to 1; 1.0 in a new record so only contacts within the sweep count
    ColVec3 normal;    // unit, from the obstacle towards the moving sphere
    int32_t surface;   // surface number of the mesh triangle hit (0 for other targets)
    int32_t triangle;  // index of that triangle within its surface
};

// ---- constructors, setters, getters, frees ----

ColVec3* ColVec3New(float x, float y, float z);
void ColVec3Free(ColVec3* v);
void ColVec3Set(ColVec3* v, float x, float y, float z);
float ColVec3X(ColVec3* v);
float ColVec3Y(ColVec3* v);
float ColVec3Z(ColVec3* v);

ColLine* ColLineNew(float ox, float oy, float oz, float dx, float dy, float dz);
void ColLineFree(ColLine* l);
void ColLineSet(ColLine* l, float ox, float oy, float oz, float dx, float dy, float dz);

ColMat3* ColMat3New(ColVec3* i, ColVec3* j, ColVec3* k);
void ColMat3Free(ColMat3* m);
void ColMat3Set(ColMat3* m, ColVec3* i, ColVec3* j, ColVec3* k);

ColTransform* ColTransformNew(ColMat3* m, ColVec3* p);
void ColTransformFree(ColTransform* t);
void ColTransformSet(ColTransform* t, ColMat3* m, ColVec3* p);

// A new hit record: time 1.0, normal (0, 0, 0), surface 0, triangle 0.
ColHit* ColHitNew();
void ColHitFree(ColHit* hit);

// ---- geometric operations (single precision, no division-by-zero checks) ----

inline ColVec3 ColAdd(const ColVec3& a, const ColVec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline ColVec3 ColSub(const ColVec3& a, const ColVec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline ColVec3 ColScale(const ColVec3& a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline float ColDot(const ColVec3& a, const ColVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline ColVec3 ColCross(const ColVec3& a, const ColVec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float ColLength(const ColVec3& a) {
    return std::sqrt(ColDot(a, a));
}
// Multiplies each component by 1 / length (a zero vector gives non-finite components).
inline ColVec3 ColNormalise(const ColVec3& a) {
    return ColScale(a, 1.0f / ColLength(a));
}
inline bool ColFinite(const ColVec3& a) {
    return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
}

// p.x * m.i + p.y * m.j + p.z * m.k
inline ColVec3 ColMat3Apply(const ColMat3& m, const ColVec3& p) {
    return {p.x * m.i.x + p.y * m.j.x + p.z * m.k.x, p.x * m.i.y + p.y * m.j.y + p.z * m.k.y,
            p.x * m.i.z + p.y * m.j.z + p.z * m.k.z};
}
inline ColVec3 ColTransformPoint(const ColTransform& t, const ColVec3& p) {
    return ColAdd(ColMat3Apply(t.matrix, p), t.position);
}
inline ColVec3 ColTransformDirection(const ColTransform& t, const ColVec3& d) {
    return ColMat3Apply(t.matrix, d);
}

inline ColMat3 ColMat3Identity() {
    return {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
}
inline ColMat3 ColMat3Transpose(const ColMat3& m) {
    return {{m.i.x, m.j.x, m.k.x}, {m.i.y, m.j.y, m.k.y}, {m.i.z, m.j.z, m.k.z}};
}
// Adjugate over determinant; a singular matrix yields non-finite entries.
ColMat3 ColMat3Inverse(const ColMat3& m);
// A followed by B.
ColTransform ColTransformCompose(const ColTransform& a, const ColTransform& b);
// Matrix inverted, position -(position transformed by the inverse matrix).
ColTransform ColTransformInverse(const ColTransform& t);

inline ColBox ColBoxEmpty() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {{inf, inf, inf}, {-inf, -inf, -inf}};
}
inline void ColBoxAdd(ColBox& b, const ColVec3& p) {
    if (p.x < b.min.x) b.min.x = p.x;
    if (p.y < b.min.y) b.min.y = p.y;
    if (p.z < b.min.z) b.min.z = p.z;
    if (p.x > b.max.x) b.max.x = p.x;
    if (p.y > b.max.y) b.max.y = p.y;
    if (p.z > b.max.z) b.max.z = p.z;
}
// Corner c takes x from max when bit 0 is set, y by bit 1, z by bit 2.
inline ColVec3 ColBoxCorner(const ColBox& b, int c) {
    return {(c & 1) ? b.max.x : b.min.x, (c & 2) ? b.max.y : b.min.y, (c & 4) ? b.max.z : b.min.z};
}
// Boxes overlap when on each axis the larger minimum is not above the smaller maximum
// (touching counts).
inline bool ColBoxOverlap(const ColBox& a, const ColBox& b) {
    auto larger = [](float u, float v) { return u > v ? u : v; };
    auto smaller = [](float u, float v) { return u < v ? u : v; };
    return larger(a.min.x, b.min.x) <= smaller(a.max.x, b.max.x) &&
           larger(a.min.y, b.min.y) <= smaller(a.max.y, b.max.y) &&
           larger(a.min.z, b.min.z) <= smaller(a.max.z, b.max.z);
}

// Normal of the plane through an edge (start, end) of a face with unit normal n: it lies in the
// face's plane, is perpendicular to the edge and points into the face (for corners in the
// face's winding). It is normalise(n x (end - start)), with offset m . start: the same plane as
// the one through start + n, but without adding the unit normal to the corners, which lost the
// edge of faces much smaller than 1 in rounding. A point p is on the inner side when
// m . p - offset >= 0.
struct ColEdgePlane {
    ColVec3 m;
    float offset;  // m . start
};
inline ColEdgePlane ColEdgePlaneOf(const ColVec3& start, const ColVec3& end, const ColVec3& n) {
    const ColVec3 m = ColNormalise(ColCross(n, ColSub(end, start)));
    return {m, ColDot(m, start)};
}
// How far p lies on the inner side (negative: outside).
inline float ColInnerSide(const ColEdgePlane& e, const ColVec3& p) {
    return ColDot(e.m, p) - e.offset;
}
inline bool ColInsideEdge(const ColEdgePlane& e, const ColVec3& p) {
    return ColInnerSide(e, p) >= 0;
}
