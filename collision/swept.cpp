#include "collision/swept.h"

#include <cmath>
#include <limits>
#include <utility>

namespace {

// The first time at which the point p + t d comes within reach of the origin (for t >= 0 or
// slightly before, as the hit update decides), and the point's offset p + t d then. The
// distance at closest approach comes from |p x d|, whose components are each one difference
// of products, rather than from the textbook discriminant, which subtracts squared start
// distances and for a sweep a thousand reaches long leaves nothing of the reach in single
// precision. False when d is zero, the path never comes within reach, or it was already out of
// reach again before t = 0 (a touch wholly in the past, however level the motion, is not a
// contact).
struct Touch {
    float t;
    ColVec3 offset;
};

bool FirstTouch(const ColVec3& p, const ColVec3& d, float reach, Touch* out) {
    const float a = ColDot(d, d);
    if (a == 0) return false;
    const ColVec3 across = ColCross(p, d);  // a times the squared closest distance is its square
    const float room = reach * reach * a - ColDot(across, across);
    if (room < 0) return false;
    const float inverse = 1 / a;
    const float closest = -ColDot(p, d) * inverse;
    const float half = std::sqrt(room) * inverse;
    if (closest + half < 0) return false;
    out->t = closest - half;
    out->offset = ColAdd(p, ColScale(d, out->t));
    return true;
}

ColVec3 PointAt(const ColLine& l, float t) {
    return {l.origin.x + l.direction.x * t, l.origin.y + l.direction.y * t,
            l.origin.z + l.direction.z * t};
}

// Where a face's plane contact is tested against the face's edges: the centre at the contact
// time, or where it stands now when that time is already past. A sphere that overlaps a plane
// it moves almost level with reached that plane long before the start, somewhere it may have
// left since; it only touches the face if it overlaps it where it stands.
ColVec3 ContactCentre(const ColLine& l, float t) {
    return t > 0 ? PointAt(l, t) : l.origin;
}

float LargestCoordinate(const ColVec3& v) {
    return std::fmax(std::fmax(std::fabs(v.x), std::fabs(v.y)), std::fabs(v.z));
}

// What the inside tests of rays need of a sweep, worked out once per sweep: the size of its
// coordinates, from which the rounding of a plane crossing follows.
struct SweepView {
    float originSize;
    float directionSize;
};

SweepView ViewOf(const ColLine& l) {
    return {LargestCoordinate(l.origin), LargestCoordinate(l.direction)};
}

// Whether the line of a ray crosses a convex face (corners in the face's winding, facing
// against the ray), seen along the ray: each corner's offset from the origin is sheared onto
// the plane across the ray's dominant axis (the other two axes taken in the order that keeps
// the winding), and every edge must have the crossing on its inner side (zero counts as
// inside). Two faces that share an edge compute exactly opposite values for it from the same
// corners, so a ray through the edge is inside at least one of them; the point where each
// face's own plane is crossed, rounded differently per face, could fall outside both. A ray
// counts as inside a face when either test says so.
bool RayThroughFace(const ColLine& l, const ColVec3* const* corners, int count) {
    const float d[3] = {l.direction.x, l.direction.y, l.direction.z};
    const float ad[3] = {std::fabs(d[0]), std::fabs(d[1]), std::fabs(d[2])};
    const int kz = ad[0] > ad[1] ? (ad[0] > ad[2] ? 0 : 2) : (ad[1] > ad[2] ? 1 : 2);
    int kx = (kz + 1) % 3, ky = (kx + 1) % 3;
    if (d[kz] < 0) std::swap(kx, ky);
    const float sx = d[kx] / d[kz], sy = d[ky] / d[kz];
    float px[4], py[4];
    for (int c = 0; c < count; ++c) {
        const ColVec3 a = ColSub(*corners[c], l.origin);
        const float v[3] = {a.x, a.y, a.z};
        px[c] = v[kx] - sx * v[kz];
        py[c] = v[ky] - sy * v[kz];
    }
    for (int c = 0; c < count; ++c) {
        const int next = (c + 1) % count;
        const float edge = px[next] * py[c] - py[next] * px[c];
        if (!(edge >= 0)) return false;
    }
    return true;
}

// Whether a plane crossing that the edge planes put -inner outside a face may still be the
// ray's line passing through the face: only within the rounding of the coordinates, stretched
// along the ray as it grazes the plane (nd being the face normal . direction). Beyond that
// both tests agree that the ray misses, and the second is not worth its cost.
bool WithinRounding(float inner, const SweepView& view, const ColVec3& corner, float nd) {
    const float magnitude = view.originSize + LargestCoordinate(corner) + view.directionSize;
    return -inner * std::fabs(nd) <=
           64 * std::numeric_limits<float>::epsilon() * magnitude * view.directionSize;
}

// Corners of the six box faces, each listed so that its normal points out of the box.
constexpr int kBoxFaces[6][4] = {{2, 3, 1, 0}, {3, 7, 5, 1}, {7, 6, 4, 5},
                                 {6, 2, 0, 4}, {6, 7, 3, 2}, {0, 1, 5, 4}};

}  // namespace

float ColSweepMagnitude(const ColLine& sweep) {
    const ColVec3& o = sweep.origin;
    const ColVec3 e = ColAdd(o, sweep.direction);
    return std::fmax(LargestCoordinate(o), LargestCoordinate(e));
}

float ColOverlapSlack(float magnitude) {
    return std::fmax(0.001f, 8 * std::numeric_limits<float>::epsilon() * magnitude);
}

namespace {

// A slack of 0 stands for the sweep's own (ColOverlapSlack of its magnitude), worked out only
// for a contact that overlaps by more than 0.001.
constexpr float kSweepSlack = 0;

bool HitUpdate(ColHit* hit, const ColLine& sweep, float t, const ColVec3& n, float slack) {
    const ColVec3& o = sweep.origin;
    const ColVec3& d = sweep.direction;
    // Degenerate geometry (zero-area faces, zero-size boxes, zero-length edges) yields NaN or
    // infinite values: never record them as a contact.
    if (!std::isfinite(t) || !ColFinite(n)) return false;
    if (t > hit->time) return false;
    if (ColDot(n, d) >= 0) return false;
    // -t (n . d): how far the centre at t lies behind its start along n. A small negative
    // value admits a sphere that already overlaps by up to the slack.
    const float v =
        ColDot(n, o) - (o.x + d.x * t) * n.x - (o.y + d.y * t) * n.y - (o.z + d.z * t) * n.z;
    if (v < -0.001f) {
        if (slack == kSweepSlack) slack = ColOverlapSlack(ColSweepMagnitude(sweep));
        if (v < -slack) return false;
    }
    hit->time = t;
    hit->normal = n;
    return true;
}

bool SphereEdge(const ColVec3& p0, const ColVec3& p1, const ColVec3& w, const ColVec3& u,
                const ColLine& sweep, float radius, ColHit* hit, float slack);

}  // namespace

bool ColHitUpdate(ColHit* hit, ColLine* sweep, float t, ColVec3* normal) {
    return HitUpdate(hit, *sweep, t, *normal, kSweepSlack);
}

bool ColSphereSphere(ColHit* hit, ColLine* sweep, float radius, ColVec3* centre,
                     float targetRadius) {
    // |p + t d| = r + R with p = o - centre.
    Touch touch;
    if (!FirstTouch(ColSub(sweep->origin, *centre), sweep->direction, radius + targetRadius,
                    &touch))
        return false;
    if (touch.t > hit->time) return false;
    ColVec3 n = ColNormalise(touch.offset);
    if (!HitUpdate(hit, *sweep, touch.t, n, kSweepSlack)) return false;
    hit->surface = 0;
    hit->triangle = 0;
    return true;
}

namespace {

bool SphereTriangle(ColHit* hit, const ColLine& sweep, const SweepView& view, float radius,
                    const ColVec3& corner0, const ColVec3& corner1, const ColVec3& corner2) {
    const ColVec3& o = sweep.origin;
    const ColVec3& d = sweep.direction;
    ColVec3 n = ColNormalise(ColCross(ColSub(corner1, corner0), ColSub(corner2, corner0)));
    if (!ColFinite(n)) return false;  // zero area: no plane to hit
    const float nd = ColDot(n, d);
    if (nd >= 0) return false;
    // Time at which the centre stands radius in front of the plane.
    const float t = (ColDot(n, corner0) + radius - ColDot(n, o)) / nd;
    if (t > hit->time) return false;

    ColEdgePlane edges[3] = {ColEdgePlaneOf(corner0, corner1, n),
                             ColEdgePlaneOf(corner1, corner2, n),
                             ColEdgePlaneOf(corner2, corner0, n)};
    const ColVec3 c = ContactCentre(sweep, t);
    if (radius > 0) {
        if (ColInsideEdge(edges[0], c) && ColInsideEdge(edges[1], c) && ColInsideEdge(edges[2], c))
            return HitUpdate(hit, sweep, t, n, kSweepSlack);
        bool result = false;
        result |= SphereEdge(corner0, corner1, n, edges[0].m, sweep, radius, hit, kSweepSlack);
        result |= SphereEdge(corner1, corner2, n, edges[1].m, sweep, radius, hit, kSweepSlack);
        result |= SphereEdge(corner2, corner0, n, edges[2].m, sweep, radius, hit, kSweepSlack);
        return result;
    }
    // A crossing outside any edge by more than rounding is a miss; one outside only within
    // rounding is looked at along the ray.
    bool near = false;
    for (const ColEdgePlane& edge : edges) {
        const float inner = ColInnerSide(edge, c);
        if (inner >= 0) continue;
        if (t < 0 || !WithinRounding(inner, view, corner0, nd)) return false;
        near = true;
    }
    bool inside = true;
    if (near) {
        const ColVec3* corners[3] = {&corner0, &corner1, &corner2};
        inside = RayThroughFace(sweep, corners, 3);
    }
    return inside && HitUpdate(hit, sweep, t, n, kSweepSlack);
}

}  // namespace

bool ColSphereTriangle(ColHit* hit, ColLine* sweep, float radius, ColVec3* corner0,
                       ColVec3* corner1, ColVec3* corner2) {
    return SphereTriangle(hit, *sweep, ViewOf(*sweep), radius, *corner0, *corner1, *corner2);
}

// In the edge's frame (u across the face, e along the edge, w out of the face) the edge is
// the e axis. The sweep projected onto the (u, w) plane runs from (a0, b0) to (a0 + da,
// b0 + db); it touches the edge's cylinder of radius r when (a0 + da t)^2 + (b0 + db t)^2 = r^2.
// Before the start, the corner's sphere adds the e component: (e0 + de t)^2.
bool ColSphereEdge(ColVec3* edgeStart, ColVec3* edgeEnd, ColVec3* faceNormal, ColVec3* sideNormal,
                   ColLine* sweep, float radius, ColHit* hit) {
    return SphereEdge(*edgeStart, *edgeEnd, *faceNormal, *sideNormal, *sweep, radius, hit,
                      kSweepSlack);
}

namespace {

bool SphereEdge(const ColVec3& p0, const ColVec3& p1, const ColVec3& w, const ColVec3& u,
                const ColLine& sweep, float radius, ColHit* hit, float slack) {
    const ColVec3 edge = ColSub(p1, p0);
    const ColVec3 e = ColNormalise(edge);
    const ColVec3 s0 = ColSub(sweep.origin, p0);
    const ColVec3 s1 = ColSub(ColAdd(sweep.origin, sweep.direction), p0);
    const float a0 = ColDot(s0, u);
    const float b0 = ColDot(s0, w);
    const float da = ColDot(s1, u) - a0;
    const float db = ColDot(s1, w) - b0;

    Touch touch;
    if (!FirstTouch({a0, b0, 0}, {da, db, 0}, radius, &touch)) return false;
    float t = touch.t;
    if (t > hit->time) return false;

    const float e0 = ColDot(s0, e);
    const float de = ColDot(s1, e) - e0;
    const float along = e0 + t * de;
    if (along > ColLength(edge)) return false;
    float a = touch.offset.x, ce = 0, b = touch.offset.y;
    if (along < 0) {
        if (!FirstTouch({a0, e0, b0}, {da, de, db}, radius, &touch)) return false;
        t = touch.t;
        if (t > hit->time) return false;
        a = touch.offset.x;
        ce = touch.offset.y;
        b = touch.offset.z;
    }
    const ColVec3 n = ColNormalise(ColAdd(ColAdd(ColScale(u, a), ColScale(e, ce)), ColScale(w, b)));
    return HitUpdate(hit, sweep, t, n, slack);
}

}  // namespace

bool ColSphereBox(ColHit* hit, ColLine* sweep, float radius, ColBox* box) {
    return ColSphereBox(hit, sweep, radius, box, kSweepSlack);
}

bool ColSphereBox(ColHit* hit, ColLine* sweep, float radius, ColBox* box, float slack) {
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
        const ColVec3 c = ContactCentre(*sweep, t);
        const float inner =
            std::fmin(std::fmin(ColInnerSide(edges[0], c), ColInnerSide(edges[1], c)),
                      std::fmin(ColInnerSide(edges[2], c), ColInnerSide(edges[3], c)));
        bool inside = inner >= 0;
        if (!inside && !(radius > 0) && t >= 0) {
            const SweepView view = ViewOf(*sweep);
            if (WithinRounding(inner, view, *q[0], nd)) inside = RayThroughFace(*sweep, q, 4);
        }
        if (inside) {
            any |= HitUpdate(hit, *sweep, t, n, slack);
        } else if (radius > 0) {
            for (int k = 0; k < 4; ++k)
                any |=
                    SphereEdge(*q[k], *q[(k + 1) % 4], n, edges[k].m, *sweep, radius, hit, slack);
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
        const SweepView view = ViewOf(*sweep);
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
            if (SphereTriangle(hit, *sweep, view, radius, c0, c1, c2)) {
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
