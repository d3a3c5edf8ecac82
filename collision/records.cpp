/*
 * Allocates, sets and frees the kernel's plain records with new and delete, copying each passed
 * vector or matrix by value. It also holds the matrix inverse and transform compose and inverse
 * that the queries use to move targets and sweeps between frames.
 */
#include "collision/records.h"

ColVec3* ColVec3New(float x, float y, float z) {
    return new ColVec3{x, y, z};
}
void ColVec3Free(ColVec3* v) {
    delete v;
}
void ColVec3Set(ColVec3* v, float x, float y, float z) {
    *v = {x, y, z};
}
float ColVec3X(ColVec3* v) {
    return v->x;
}
float ColVec3Y(ColVec3* v) {
    return v->y;
}
float ColVec3Z(ColVec3* v) {
    return v->z;
}

ColLine* ColLineNew(float ox, float oy, float oz, float dx, float dy, float dz) {
    return new ColLine{{ox, oy, oz}, {dx, dy, dz}};
}
void ColLineFree(ColLine* l) {
    delete l;
}
void ColLineSet(ColLine* l, float ox, float oy, float oz, float dx, float dy, float dz) {
    *l = {{ox, oy, oz}, {dx, dy, dz}};
}

ColMat3* ColMat3New(ColVec3* i, ColVec3* j, ColVec3* k) {
    return new ColMat3{*i, *j, *k};
}
void ColMat3Free(ColMat3* m) {
    delete m;
}
void ColMat3Set(ColMat3* m, ColVec3* i, ColVec3* j, ColVec3* k) {
    *m = {*i, *j, *k};
}

ColTransform* ColTransformNew(ColMat3* m, ColVec3* p) {
    return new ColTransform{*m, *p};
}
void ColTransformFree(ColTransform* t) {
    delete t;
}
void ColTransformSet(ColTransform* t, ColMat3* m, ColVec3* p) {
    *t = {*m, *p};
}

ColHit* ColHitNew() {
    return new ColHit{1.0f, {0, 0, 0}, 0, 0};
}
void ColHitFree(ColHit* hit) {
    delete hit;
}

ColMat3 ColMat3Inverse(const ColMat3& m) {
    // Determinant expanded along the first row; its three brackets are the cofactors reused as
    // r.i.x, r.j.x and r.k.x below.
    const float det = m.i.x * (m.j.y * m.k.z - m.k.y * m.j.z) +
                      m.i.y * (m.k.x * m.j.z - m.j.x * m.k.z) +
                      m.i.z * (m.j.x * m.k.y - m.k.x * m.j.y);
    const float f = 1.0f / det;
    ColMat3 r;
    // Example: for m with rows (2,0,0), (0,4,0), (0,0,5), det is 40 and r.i.x = 4 * 5 / 40 = 0.5.
    r.i.x = (m.j.y * m.k.z - m.k.y * m.j.z) * f;
    r.i.y = (m.k.y * m.i.z - m.i.y * m.k.z) * f;
    r.i.z = (m.i.y * m.j.z - m.j.y * m.i.z) * f;
    r.j.x = (m.k.x * m.j.z - m.j.x * m.k.z) * f;
    r.j.y = (m.i.x * m.k.z - m.k.x * m.i.z) * f;
    r.j.z = (m.j.x * m.i.z - m.i.x * m.j.z) * f;
    r.k.x = (m.j.x * m.k.y - m.k.x * m.j.y) * f;
    r.k.y = (m.k.x * m.i.y - m.i.x * m.k.y) * f;
    r.k.z = (m.i.x * m.j.y - m.j.x * m.i.y) * f;
    return r;
}

ColTransform ColTransformCompose(const ColTransform& a, const ColTransform& b) {
    ColTransform r;
    // A's rows are axis images, that is directions, so only B's matrix applies to them; B's
    // translation reaches only the position.
    r.matrix.i = ColMat3Apply(b.matrix, a.matrix.i);
    r.matrix.j = ColMat3Apply(b.matrix, a.matrix.j);
    r.matrix.k = ColMat3Apply(b.matrix, a.matrix.k);
    r.position = ColTransformPoint(b, a.position);
    return r;
}

ColTransform ColTransformInverse(const ColTransform& t) {
    ColTransform r;
    r.matrix = ColMat3Inverse(t.matrix);
    // Example: identity matrix with position (3,0,0) gives position (-3,0,0), which maps (3,0,0)
    // back to the origin.
    r.position = ColScale(ColMat3Apply(r.matrix, t.position), -1.0f);
    return r;
}
