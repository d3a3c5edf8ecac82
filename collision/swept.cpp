#include "collision/swept.h"

#include <cmath>
#include <limits>
#include <utility>

namespace {

// Smaller root of a t^2 + b t + c = 0 given its discriminant (a != 0, disc >= 0).
float SmallerRoot(float a, float b, float disc) {
    const float root = std::sqrt(disc);
    const float t0 = (-b - root) / (2 * a);
    const float t1 = (-b + root) / (2 * a);
    return t0 < t1 ? t0 : t1;
}

ColVec3 PointAt(const ColLine& l, float t) {
    return {l.origin.x + l.direction.x * t, l.origin.y + l.direction.y * t,
            l.origin.z + l.direction.z * t};
}

// Corners of the six box faces, each listed so that its normal points out of the box.
constexpr int kBoxFaces[6][4] = {{2, 3, 1, 0}, {3, 7, 5, 1}, {7, 6, 4, 5},
                                 {6, 2, 0, 4}, {6, 7, 3, 2}, {0, 1, 5, 4}};

}  // namespace

bool ColHitUpdate(ColHit* hit, ColLine* sweep, float t, ColVec3* normal) {
    const ColVec3& n = *normal;
    const ColVec3& o = sweep->origin;
    const ColVec3& d = sweep->direction;
    // Degenerate geometry (zero-area faces, zero-size boxes, zero-length edges) yields NaN or
    // infinite values: never record them as a contact.
    if (!std::isfinite(t) || !ColFinite(n)) return false;
    if (t > hit->time) return false;
    if (ColDot(n, d) >= 0) return false;
    // -t (n . d): how far the centre at t lies behind its start along n. A small negative
    // value admits a sphere that already overlaps by up to 0.001.
    const float v =
        ColDot(n, o) - (o.x + d.x * t) * n.x - (o.y + d.y * t) * n.y - (o.z + d.z * t) * n.z;
    if (v < -0.001f) return false;
    hit->time = t;
    hit->normal = n;
    return true;
}

bool ColSphereSphere(ColHit* hit, ColLine* sweep, float radius, ColVec3* centre,
                     float targetRadius) {
    const ColVec3& o = sweep->origin;
    const ColVec3& d = sweep->direction;
    // |p + t d| = r + R with p = o - centre.
    const float a = ColDot(d, d);
    if (a == 0) return false;
    const ColVec3 p = ColSub(o, *centre);
    const float b = 2 * ColDot(d, p);
    const float sum = radius + targetRadius;
    const float k = ColDot(p, p) - sum * sum;
    const float disc = b * b - 4.0f * a * k;
    if (disc < 0) return false;
    const float t = SmallerRoot(a, b, disc);
    if (t > hit->time) return false;
    ColVec3 n = ColNormalise(ColAdd(p, ColScale(d, t)));
    if (!ColHitUpdate(hit, sweep, t, &n)) return false;
    hit->surface = 0;
    hit->triangle = 0;
    return true;
}

bool ColSphereTriangle(ColHit* hit, ColLine* sweep, float radius, ColVec3* corner0,
                       ColVec3* corner1, ColVec3* corner2) {
    const ColVec3& o = sweep->origin;
    const ColVec3& d = sweep->direction;
    ColVec3 n = ColNormalise(ColCross(ColSub(*corner1, *corner0), ColSub(*corner2, *corner0)));
    if (!ColFinite(n)) return false;  // zero area: no plane to hit
    const float nd = ColDot(n, d);
    if (nd >= 0) return false;
    // Time at which the centre stands radius in front of the plane.
    const float t = (ColDot(n, *corner0) + radius - ColDot(n, o)) / nd;
    if (t > hit->time) return false;

    ColEdgePlane edges[3] = {ColEdgePlaneOf(*corner0, *corner1, n),
                             ColEdgePlaneOf(*corner1, *corner2, n),
                             ColEdgePlaneOf(*corner2, *corner0, n)};
    const ColVec3 c = PointAt(*sweep, t);
    if (ColInsideEdge(edges[0], c) && ColInsideEdge(edges[1], c) && ColInsideEdge(edges[2], c))
        return ColHitUpdate(hit, sweep, t, &n);
    if (!(radius > 0)) return false;
    bool result = false;
    result |= ColSphereEdge(corner0, corner1, &n, &edges[0].m, sweep, radius, hit);
    result |= ColSphereEdge(corner1, corner2, &n, &edges[1].m, sweep, radius, hit);
    result |= ColSphereEdge(corner2, corner0, &n, &edges[2].m, sweep, radius, hit);
    return result;
}

// In the edge's frame (u across the face, e along the edge, w out of the face) the edge is
// the e axis. The sweep projected onto the (u, w) plane runs from (a0, b0) to (a0 + da,
// b0 + db); it touches the edge's cylinder of radius r when (a0 + da t)^2 + (b0 + db t)^2 = r^2.
// Before the start, the corner's sphere adds the e component: (e0 + de t)^2.
bool ColSphereEdge(ColVec3* edgeStart, ColVec3* edgeEnd, ColVec3* faceNormal, ColVec3* sideNormal,
                   ColLine* sweep, float radius, ColHit* hit) {
    const ColVec3& p0 = *edgeStart;
    const ColVec3& u = *sideNormal;
    const ColVec3& w = *faceNormal;
    const ColVec3 edge = ColSub(*edgeEnd, p0);
    const ColVec3 e = ColNormalise(edge);
    const ColVec3 s0 = ColSub(sweep->origin, p0);
    const ColVec3 s1 = ColSub(ColAdd(sweep->origin, sweep->direction), p0);
    const float a0 = ColDot(s0, u);
    const float b0 = ColDot(s0, w);
    const float da = ColDot(s1, u) - a0;
    const float db = ColDot(s1, w) - b0;

    const float A = da * da + db * db;
    if (A == 0) return false;
    const float B = 2 * (da * a0 + db * b0);
    const float K = a0 * a0 + b0 * b0 - radius * radius;
    const float disc = B * B - 4.0f * A * K;
    if (disc < 0) return false;
    float t = SmallerRoot(A, B, disc);
    if (t > hit->time) return false;

    const float e0 = ColDot(s0, e);
    const float de = ColDot(s1, e) - e0;
    const float along = e0 + t * de;
    if (along > ColLength(edge)) return false;
    float ce = 0;
    if (along < 0) {
        const float A2 = A + de * de;
        if (A2 == 0) return false;
        const float B2 = 2 * (da * a0 + db * b0 + e0 * de);
        const float K2 = e0 * e0 + a0 * a0 + b0 * b0 - radius * radius;
        const float disc2 = B2 * B2 - 4.0f * A2 * K2;
        if (disc2 < 0) return false;
        t = SmallerRoot(A2, B2, disc2);
        if (t > hit->time) return false;
        ce = e0 + de * t;
    }
    const float a = a0 + da * t;
    const float b = b0 + db * t;
    ColVec3 n = ColNormalise(ColAdd(ColAdd(ColScale(u, a), ColScale(e, ce)), ColScale(w, b)));
    return ColHitUpdate(hit, sweep, t, &n);
}

bool ColSphereBox(ColHit* hit, ColLine* sweep, float radius, ColBox* box) {
    const ColVec3& o = sweep->origin;
    const ColVec3& d = sweep->direction;
    ColVec3 corners[8];
    for (int c = 0; c < 8; ++c) corners[c] = ColBoxCorner(*box, c);
    bool any = false;
    for (const auto& face : kBoxFaces) {
        ColVec3* q[4] = {&corners[face[0]], &corners[face[1]], &corners[face[2]],
                         &corners[face[3]]};
        ColVec3 n = ColNormalise(ColCross(ColSub(*q[1], *q[0]), ColSub(*q[2], *q[0])));
        if (!ColFinite(n)) continue;  // a flat box has faces without area
        const float nd = ColDot(n, d);
        if (nd >= 0) continue;
        const float t = (ColDot(n, *q[0]) + radius - ColDot(n, o)) / nd;
        // The box lies wholly behind this face's plane, so nothing of it is reached before t;
        // what earlier faces of this call accepted still stands.
        if (t > hit->time) break;
        ColEdgePlane edges[4];
        for (int k = 0; k < 4; ++k) edges[k] = ColEdgePlaneOf(*q[k], *q[(k + 1) % 4], n);
        const ColVec3 c = PointAt(*sweep, t);
        if (ColInsideEdge(edges[0], c) && ColInsideEdge(edges[1], c) &&
            ColInsideEdge(edges[2], c) && ColInsideEdge(edges[3], c)) {
            any |= ColHitUpdate(hit, sweep, t, &n);
        } else if (radius > 0) {
            for (int k = 0; k < 4; ++k)
                any |= ColSphereEdge(q[k], q[(k + 1) % 4], &n, &edges[k].m, sweep, radius, hit);
        }
    }
    if (any) {
        hit->surface = 0;
        hit->triangle = 0;
    }
    return any;
}

namespace {

// Extra culling of the mesh walk: the sweep's line in mesh space, and the radius it needs
// there. Every accepted contact at time t <= hit.time has the centre o + t d within the radius
// of its triangle, so a node whose box (grown by the mesh-space radius) the line misses for all
// t <= hit.time holds nothing that could still be accepted; skipping it leaves the result
// unchanged. Times below 0 stay included because a start that already overlaps by up to 0.001
// is accepted at a negative time.
struct LineCull {
    ColVec3 origin;     // mesh space
    ColVec3 direction;  // mesh space
    float grow;         // mesh-space radius plus a rounding margin
};

bool LineReachesBox(const LineCull& line, const ColBox& box, float until) {
    float lo = -std::numeric_limits<float>::infinity();
    float hi = until;
    const float o[3] = {line.origin.x, line.origin.y, line.origin.z};
    const float d[3] = {line.direction.x, line.direction.y, line.direction.z};
    const float bmin[3] = {box.min.x - line.grow, box.min.y - line.grow, box.min.z - line.grow};
    const float bmax[3] = {box.max.x + line.grow, box.max.y + line.grow, box.max.z + line.grow};
    for (int a = 0; a < 3; ++a) {
        if (d[a] == 0) {
            if (o[a] < bmin[a] || o[a] > bmax[a]) return false;
            continue;
        }
        float t0 = (bmin[a] - o[a]) / d[a];
        float t1 = (bmax[a] - o[a]) / d[a];
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > lo) lo = t0;
        if (t1 < hi) hi = t1;
        if (lo > hi) return false;
    }
    return true;
}

bool TreeWalk(ColMesh* mesh, ColBox* sweepBox, const LineCull& line, ColLine* sweep, float radius,
              ColTransform* transform, ColHit* hit, ColTreeNode* node) {
    if (!ColBoxOverlap(node->box, *sweepBox)) return false;
    if (!LineReachesBox(line, node->box, hit->time)) return false;
    if (!node->triangles.empty())
        return ColTreeCollide(mesh, sweepBox, sweep, radius, transform, hit, node);
    bool result = false;
    if (node->left)
        result |= TreeWalk(mesh, sweepBox, line, sweep, radius, transform, hit, node->left);
    if (node->right)
        result |= TreeWalk(mesh, sweepBox, line, sweep, radius, transform, hit, node->right);
    return result;
}

}  // namespace

bool ColMeshCollide(ColMesh* mesh, ColLine* sweep, float radius, ColTransform* transform,
                    ColHit* hit) {
    if (!mesh || !mesh->root) return false;
    const ColVec3& o = sweep->origin;
    const ColVec3 e = ColAdd(o, sweep->direction);
    const ColBox swept{
        {std::fmin(o.x, e.x) - radius, std::fmin(o.y, e.y) - radius, std::fmin(o.z, e.z) - radius},
        {std::fmax(o.x, e.x) + radius, std::fmax(o.y, e.y) + radius, std::fmax(o.z, e.z) + radius}};
    const ColTransform inverse = ColTransformInverse(*transform);
    ColBox sweepBox = ColBoxEmpty();
    for (int c = 0; c < 8; ++c)
        ColBoxAdd(sweepBox, ColTransformPoint(inverse, ColBoxCorner(swept, c)));

    // A distance r in the caller's frame is at most r times the inverse matrix's Frobenius
    // norm in mesh space.
    const ColMat3& m = inverse.matrix;
    const float norm = std::sqrt(ColDot(m.i, m.i) + ColDot(m.j, m.j) + ColDot(m.k, m.k));
    LineCull line{ColTransformPoint(inverse, o), ColTransformDirection(inverse, sweep->direction),
                  0};
    const float scale =
        std::fmax(std::fmax(std::fabs(sweepBox.min.x), std::fabs(sweepBox.max.x)),
                  std::fmax(std::fmax(std::fabs(sweepBox.min.y), std::fabs(sweepBox.max.y)),
                            std::fmax(std::fabs(sweepBox.min.z), std::fabs(sweepBox.max.z))));
    line.grow = radius * norm * 1.001f + 1e-4f * (1 + scale);
    if (!ColFinite(line.origin) || !ColFinite(line.direction) || !std::isfinite(line.grow))
        return ColTreeCollide(mesh, &sweepBox, sweep, radius, transform, hit, mesh->root);
    return TreeWalk(mesh, &sweepBox, line, sweep, radius, transform, hit, mesh->root);
}

bool ColTreeCollide(ColMesh* mesh, ColBox* sweepBox, ColLine* sweep, float radius,
                    ColTransform* transform, ColHit* hit, ColTreeNode* node) {
    if (!ColBoxOverlap(node->box, *sweepBox)) return false;
    if (!node->triangles.empty()) {
        bool result = false;
        for (int32_t index : node->triangles) {
            const ColTriangle& tri = mesh->triangles[index];
            const ColVec3& m0 = mesh->vertices[tri.corner0];
            const ColVec3& m1 = mesh->vertices[tri.corner1];
            const ColVec3& m2 = mesh->vertices[tri.corner2];
            ColBox bounds = ColBoxEmpty();
            ColBoxAdd(bounds, m0);
            ColBoxAdd(bounds, m1);
            ColBoxAdd(bounds, m2);
            if (!ColBoxOverlap(bounds, *sweepBox)) continue;
            ColVec3 c0 = ColTransformPoint(*transform, m0);
            ColVec3 c1 = ColTransformPoint(*transform, m1);
            ColVec3 c2 = ColTransformPoint(*transform, m2);
            if (ColSphereTriangle(hit, sweep, radius, &c0, &c1, &c2)) {
                result = true;
                hit->surface = tri.surface;
                hit->triangle = tri.index;
            }
        }
        return result;
    }
    bool result = false;
    if (node->left)
        result |= ColTreeCollide(mesh, sweepBox, sweep, radius, transform, hit, node->left);
    if (node->right)
        result |= ColTreeCollide(mesh, sweepBox, sweep, radius, transform, hit, node->right);
    return result;
}
