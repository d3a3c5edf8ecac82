/*
 * Tests collision meshes and triangles against each other, and converts Euler angles to a
 * quaternion. ColMeshIntersect first compares meshA's root box, moved by the transform, with
 * meshB's root box. It then visits each pair of leaves whose boxes overlap and passes nine-float
 * corner arrays to ColTriTriIntersect in both argument orders. The helpers in the anonymous
 * namespace fill those arrays from mesh vertices: transformed for meshA, and as stored for meshB.
 */
#include "collision/intersect.h"

#include <cmath>

namespace {

ColVec3 Corner(const float* t, int c) {
    return {t[3 * c], t[3 * c + 1], t[3 * c + 2]};
}

// Writes meshA's corners already in meshB's space, so every test against meshB's stored corners
// compares like with like.
void TransformCorners(const ColMesh& mesh, const ColTriangle& tri, const ColTransform& t,
                      float* out) {
    const int32_t corners[3] = {tri.corner0, tri.corner1, tri.corner2};
    for (int c = 0; c < 3; ++c) {
        const ColVec3 p = ColTransformPoint(t, mesh.vertices[corners[c]]);
        out[3 * c] = p.x;
        out[3 * c + 1] = p.y;
        out[3 * c + 2] = p.z;
    }
}

void StoredCorners(const ColMesh& mesh, const ColTriangle& tri, float* out) {
    const int32_t corners[3] = {tri.corner0, tri.corner1, tri.corner2};
    for (int c = 0; c < 3; ++c) {
        const ColVec3& p = mesh.vertices[corners[c]];
        out[3 * c] = p.x;
        out[3 * c + 1] = p.y;
        out[3 * c + 2] = p.z;
    }
}

// Moves all eight corners and bounds them again, so the result encloses the rotated box and can be
// larger than it.
ColBox TransformedBox(const ColBox& box, const ColTransform& t) {
    ColBox out = ColBoxEmpty();
    for (int c = 0; c < 8; ++c) ColBoxAdd(out, ColTransformPoint(t, ColBoxCorner(box, c)));
    return out;
}

}  // namespace

bool ColTriTriIntersect(const float* a, const float* b) {
    const ColVec3 a0 = Corner(a, 0), a1 = Corner(a, 1), a2 = Corner(a, 2);
    const ColVec3 n = ColNormalise(ColCross(ColSub(a1, a0), ColSub(a2, a0)));
    const ColEdgePlane edges[3] = {ColEdgePlaneOf(a0, a1, n), ColEdgePlaneOf(a1, a2, n),
                                   ColEdgePlaneOf(a2, a0, n)};
    const float planeOffset = ColDot(n, a0);
    for (int e = 0; e < 3; ++e) {
        const ColVec3 bi = Corner(b, e);
        const ColVec3 bj = Corner(b, (e + 1) % 3);
        const ColVec3 along = ColSub(bj, bi);
        // This is the fraction along b's edge where it meets a's plane. An edge lying in the plane
        // gives 0/0, a NaN, and an edge parallel to it gives an infinity; both fail the range test
        // below.
        const float s = (planeOffset - ColDot(n, bi)) / ColDot(n, along);
        if (!(s >= 0 && s <= 1)) continue;
        const ColVec3 p = ColAdd(bi, ColScale(along, s));
        if (ColInsideEdge(edges[0], p) && ColInsideEdge(edges[1], p) && ColInsideEdge(edges[2], p))
            return true;
    }
    return false;
}

bool ColMeshIntersect(ColMesh* meshA, ColMesh* meshB, ColTransform* transform) {
    if (!meshA || !meshB || !meshA->root || !meshB->root) return false;
    const ColTransform& t = *transform;
    if (!ColBoxOverlap(TransformedBox(meshA->root->box, t), meshB->root->box)) return false;
    if (meshA->leaves.empty()) return false;

    // Holds one leaf of meshA, because a leaf lists at most kColLeafSize triangles of nine corner
    // floats each.
    float cache[kColLeafSize][9];
    float stored[9];
    for (const ColTreeNode* leafA : meshA->leaves) {
        const ColBox boundsA = TransformedBox(leafA->box, t);
        // meshA's leaf is transformed only when its first overlapping leaf of meshB is found, and
        // the result is reused for every later leaf of meshB.
        bool cached = false;
        for (const ColTreeNode* leafB : meshB->leaves) {
            if (!ColBoxOverlap(leafB->box, boundsA)) continue;
            if (!cached) {
                for (size_t i = 0; i < leafA->triangles.size(); ++i)
                    TransformCorners(*meshA, meshA->triangles[leafA->triangles[i]], t, cache[i]);
                cached = true;
            }
            for (int32_t tb : leafB->triangles) {
                StoredCorners(*meshB, meshB->triangles[tb], stored);
                for (size_t i = 0; i < leafA->triangles.size(); ++i) {
                    // Each call tests only the edges of its second triangle, so both orders are
                    // needed to catch a crossing where just one triangle's edges pass through the
                    // other.
                    if (ColTriTriIntersect(cache[i], stored) ||
                        ColTriTriIntersect(stored, cache[i]))
                        return true;
                }
            }
        }
    }
    return false;
}

bool ColSegmentTriangle(float px, float py, float pz, float qx, float qy, float qz, float ax,
                        float ay, float az, float bx, float by, float bz, float cx, float cy,
                        float cz, float* u, float* v, float* w, float* t) {
    const ColVec3 p{px, py, pz}, q{qx, qy, qz}, a{ax, ay, az}, b{bx, by, bz}, c{cx, cy, cz};
    const ColVec3 ab = ColSub(b, a);
    const ColVec3 ac = ColSub(c, a);
    const ColVec3 qp = ColSub(p, q);
    const ColVec3 n = ColCross(ab, ac);

    const float d = ColDot(qp, n);
    if (d <= 0) return false;  // parallel, or running from the back to the front
    const ColVec3 ap = ColSub(p, a);
    *t = ColDot(ap, n);
    if (*t < 0 || *t > d) return false;
    const ColVec3 e = ColCross(qp, ap);
    *v = ColDot(ac, e);
    if (*v < 0 || *v > d) return false;
    *w = -ColDot(ab, e);
    // t, v and w stay scaled by d and are divided only on success. This last check keeps u = 1 - v
    // - w non-negative. For example, take a = (0,0,0), b = (1,0,0), c = (0,1,0), p = (0.25,0.25,1)
    // and q = (0.25,0.25,-1). This gives d = 2, t = 1 and v = w = 0.5, so the results are t = 0.5,
    // v = w = 0.25 and u = 0.5.
    if (*w < 0 || *v + *w > d) return false;

    *t /= d;
    *v /= d;
    *w /= d;
    *u = 1.0f - *v - *w;
    return true;
}

ColQuat ColEulerToQuat(float a, float b, float c) {
    const float h1 = -a / 2, h2 = b / 2, h3 = -c / 2;
    const float c1 = std::cos(h1), s1 = std::sin(h1);
    const float c2 = std::cos(h2), s2 = std::sin(h2);
    const float c3 = std::cos(h3), s3 = std::sin(h3);
    // Each component is one expanded product of the three half-angle cosines and sines.
    return {c1 * c2 * c3 - s1 * s2 * s3, s1 * c2 * c3 - c1 * s2 * s3, c1 * s2 * c3 + s1 * c2 * s3,
            c1 * c2 * s3 + s1 * s2 * c3};
}
