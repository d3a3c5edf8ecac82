#include "collision/query.h"

#include <cmath>

#include "collision/swept.h"

namespace {

// The kernel's one last result. Plain constant-initialised data, so it exists before any
// dynamic initialisation of the program runs.
struct ColResult {
    ColVec3 finalPosition;
    ColVec3 impactPoint;
    ColVec3 impactNormal;
    float impactTime;
    int32_t impactSurface;
    int32_t impactTriangle;
};
constinit ColResult gResult{};

// Runs the test of one target with sweep and transform in one frame.
bool ColQueryTest(ColLine* sweep, float radius, ColTransform* transform, ColMesh* mesh,
                  int32_t method, ColHit* hit, ColQuery* query) {
    switch (method) {
        case kColMethodSphere: {
            ColVec3 centre = transform->position;
            return ColSphereSphere(hit, sweep, radius, &centre, query->shapeRadius);
        }
        case kColMethodMesh:
            return ColMeshCollide(mesh, sweep, radius, transform, hit);
        case kColMethodBox: {
            // The box frame is the transform without its scale: rows normalised. Its inverse
            // is taken as the transpose.
            const ColMat3 r{ColNormalise(transform->matrix.i), ColNormalise(transform->matrix.j),
                            ColNormalise(transform->matrix.k)};
            ColTransform inverse;
            inverse.matrix = ColMat3Transpose(r);
            inverse.position = ColScale(ColMat3Apply(inverse.matrix, transform->position), -1.0f);
            ColLine local;
            local.origin = ColTransformPoint(inverse, sweep->origin);
            local.direction = ColSub(
                ColTransformPoint(inverse, ColAdd(sweep->origin, sweep->direction)), local.origin);
            // Overlaps are admitted as at the world coordinates the sphere really has.
            const float slack =
                ColOverlapSlack(std::fmax(ColSweepMagnitude(*sweep), ColSweepMagnitude(local)));
            if (!ColSphereBox(hit, &local, radius, &query->shapeBox, slack)) return false;
            hit->normal = ColMat3Apply(r, hit->normal);
            return true;
        }
        default:
            return false;
    }
}

void StoreContact(const ColHit& hit) {
    gResult.impactNormal = hit.normal;
    gResult.impactTime = hit.time;
    gResult.impactSurface = hit.surface;
    gResult.impactTriangle = hit.triangle;
}

// Ends the current step where the sphere stands.
bool Stop(ColQuery* q) {
    q->destination = q->position;
    return false;
}

}  // namespace

ColQuery* ColQueryNew(ColVec3* destination, ColVec3* previous, ColVec3* radii) {
    auto* q = new ColQuery{};
    ColQueryStart(q, destination, previous, radii);
    return q;
}

void ColQueryStart(ColQuery* q, ColVec3* destination, ColVec3* previous, ColVec3* radii) {
    // Read before the query is cleared: the points may lie in the caller's own records.
    ColVec3 d = *destination;
    ColVec3 p = *previous;
    const ColVec3 r = *radii;
    *q = ColQuery{};
    q->radii = r;
    q->scaleTransform.matrix = ColMat3Identity();
    q->radius = r.x;
    q->inverseScale = 1.0f;
    q->scale = 1.0f;
    q->startPosition = p;
    if (r.x != r.y) {
        const float s = r.x / r.y;
        if (std::isfinite(s) && s != 0) {
            q->scale = s;
            q->inverseScale = 1.0f / s;
            q->scaleTransform.matrix.j = {0, s, 0};
            d.y *= s;
            p.y *= s;
        }
    }
    q->destination = d;
    q->position = p;
    const ColVec3 dir = ColSub(d, p);
    q->sweep = {p, dir};
    q->firstDirection = dir;
    q->remainingLength = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    q->remainingFlatLength = std::sqrt(dir.x * dir.x + dir.z * dir.z);
    q->shapeRadius = 1.0f;
    q->shapeBox = {{1, 1, 1}, {1, 1, 1}};
}

void ColQuerySetShape(ColQuery* query, float radius, float minX, float minY, float minZ, float maxX,
                      float maxY, float maxZ) {
    query->shapeRadius = radius;
    query->shapeBox = {{minX, minY, minZ}, {maxX, maxY, maxZ}};
}

void ColQueryFree(ColQuery* query) {
    delete query;
}

bool ColQueryDetect(ColQuery* query, ColHit* hit, ColTransform* transform, ColMesh* mesh,
                    int32_t method) {
    ColTransform placed = *transform;
    if (query->scale != 1.0f) placed = ColTransformCompose(*transform, query->scaleTransform);
    if (!ColQueryTest(&query->sweep, query->radius, &placed, mesh, method, hit, query))
        return false;
    StoreContact(*hit);
    return true;
}

bool ColQueryRespond(ColQuery* query, ColHit* hit, int32_t response) {
    ColQuery& q = *query;
    const ColVec3 n = hit->normal;
    const ColVec3 o = q.sweep.origin;
    const ColVec3 d = q.sweep.direction;
    q.responseCount += 1;

    // Centre at contact, and the point of the sphere that touched, back in world space.
    const ColVec3 c{o.x + hit->time * d.x, o.y + hit->time * d.y, o.z + hit->time * d.z};
    const float rx = q.radii.x;
    gResult.impactPoint = {c.x - rx * n.x, (c.y - rx * n.y) * q.inverseScale, c.z - rx * n.z};
    if (q.responseCount == 10) return false;

    // Back-off plane n . p = K, 0.001 in front of the centre at contact; t' is when the sweep
    // reaches it.
    const float K = ColDot(n, c) + 0.001f;
    const float tBack = (K - ColDot(n, o)) / ColDot(n, d);
    if (!std::isfinite(tBack)) return Stop(query);  // a contact without movement against n
    hit->time = tBack;
    if (tBack > 0) {
        q.position = {o.x + tBack * d.x, o.y + tBack * d.y, o.z + tBack * d.z};
        q.remainingLength *= 1 - tBack;
        q.remainingFlatLength *= 1 - tBack;
    }
    if (response == 1) return Stop(query);

    // Slide target: the destination projected onto the back-off plane.
    ColVec3 target = ColSub(q.destination, ColScale(n, ColDot(n, q.destination) - K));
    auto inFront = [&](const ColPlane& p) { return ColDot(p.normal, target) + p.offset >= 0; };
    if (q.planeCount == 1) {
        const ColVec3 N = q.planes[0].normal;
        const float O = q.planes[0].offset;
        if (inFront(q.planes[0])) {
            q.planeCount = 0;
        } else {
            // The slide runs into the crease of the two planes: project the destination onto
            // their line of intersection, Q' + mu e.
            if (std::fabs(ColDot(N, n)) >= 0.999999f) {
                q.responseCount = 10;
                return false;
            }
            const ColVec3 e = ColNormalise(ColCross(n, N));
            const ColVec3 w = ColCross(n, e);
            const ColVec3 q0 = ColScale(n, K);
            const ColVec3 onPlane = ColSub(q0, ColScale(n, ColDot(n, q0) - K));
            const float lambda = -(ColDot(N, onPlane) + O) / ColDot(N, w);
            const ColVec3 onBoth = ColAdd(onPlane, ColScale(w, lambda));
            const float mu = ColDot(ColSub(q.destination, onBoth), e) / ColDot(e, e);
            target = ColAdd(onBoth, ColScale(e, mu));
        }
    } else if (q.planeCount == 2) {
        if (!inFront(q.planes[0]) || !inFront(q.planes[1])) return Stop(query);
        q.planeCount = 0;
    }
    q.destination = target;

    ColVec3 v = ColSub(target, q.position);
    // Would the slide turn back against the first movement? When the sphere already stood
    // closer than the back-off (t' <= 0), v also carries it out to the back-off plane; that
    // step away from the contact is no turning back, so only the part of v along the plane is
    // judged. Otherwise a push slower than the back-off per frame, meeting the wall again
    // before it got out, read as turning back and stuck the sphere to the wall for good.
    const ColVec3 slide = tBack > 0 ? v : ColSub(v, ColScale(n, ColDot(n, v)));
    if (ColDot(slide, q.firstDirection) <= 0) return Stop(query);
    if (response == 2) {
        const float length = ColLength(v);
        if (length <= 0.000001f) return Stop(query);
        if (length > q.remainingLength) v = ColScale(v, q.remainingLength / length);
    } else if (response == 3) {
        const float flat = std::sqrt(v.x * v.x + v.z * v.z);
        if (flat <= 0.000001f) return Stop(query);
        if (flat > q.remainingFlatLength) v = ColScale(v, q.remainingFlatLength / flat);
    }
    if (!ColFinite(v)) return Stop(query);

    q.sweep = {q.position, v};
    q.destination = ColAdd(q.position, v);
    q.planes[q.planeCount] = {n, -K};
    q.planeCount += 1;
    return true;
}

bool ColQueryFinish(ColQuery* query) {
    if (query->responseCount == 0) return false;
    if (query->responseCount >= 10) {
        gResult.finalPosition = query->startPosition;
        return true;
    }
    query->destination.y *= query->inverseScale;
    gResult.finalPosition = query->destination;
    return true;
}

bool ColQueryPick(ColQuery* query, ColLine* line, float radius, ColHit* hit,
                  ColTransform* transform, ColMesh* mesh, int32_t method) {
    if (!ColQueryTest(line, radius, transform, mesh, method, hit, query)) return false;
    StoreContact(*hit);
    const ColVec3& o = line->origin;
    const ColVec3& d = line->direction;
    const ColVec3& n = hit->normal;
    gResult.impactPoint = {o.x + hit->time * d.x - radius * n.x,
                           o.y + hit->time * d.y - radius * n.y,
                           o.z + hit->time * d.z - radius * n.z};
    return true;
}

float ColFinalX() {
    return gResult.finalPosition.x;
}
float ColFinalY() {
    return gResult.finalPosition.y;
}
float ColFinalZ() {
    return gResult.finalPosition.z;
}
float ColImpactX() {
    return gResult.impactPoint.x;
}
float ColImpactY() {
    return gResult.impactPoint.y;
}
float ColImpactZ() {
    return gResult.impactPoint.z;
}
float ColImpactNX() {
    return gResult.impactNormal.x;
}
float ColImpactNY() {
    return gResult.impactNormal.y;
}
float ColImpactNZ() {
    return gResult.impactNormal.z;
}
float ColImpactTime() {
    return gResult.impactTime;
}
int32_t ColImpactSurface() {
    return gResult.impactSurface;
}
int32_t ColImpactTriangle() {
    return gResult.impactTriangle;
}
