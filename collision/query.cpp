#include "collision/query.h"

#include <cmath>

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

}  // namespace

ColQuery* ColQueryNew(ColVec3* destination, ColVec3* previous, ColVec3* radii) {
    auto* q = new ColQuery{};
    ColVec3 d = *destination;
    ColVec3 p = *previous;
    q->radii = *radii;
    q->scaleTransform.matrix = ColMat3Identity();
    q->radius = radii->x;
    q->inverseScale = 1.0f;
    q->scale = 1.0f;
    q->startPosition = p;
    if (radii->x != radii->y) {
        const float s = radii->x / radii->y;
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
    return q;
}

void ColQuerySetShape(ColQuery* query, float radius, float minX, float minY, float minZ, float maxX,
                      float maxY, float maxZ) {
    query->shapeRadius = radius;
    query->shapeBox = {{minX, minY, minZ}, {maxX, maxY, maxZ}};
}

void ColQueryFree(ColQuery* query) {
    delete query;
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
