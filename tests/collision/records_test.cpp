/*
 * Checks the collision record types: the defaults of fresh hits and queries, how a query built
 * from a destination, a start and radii is scaled into sphere space, that setters overwrite fields
 * while transforms keep copies, that every free accepts null, and how transforms map points,
 * invert and compose. Each test builds its records, reads their fields directly and frees what it
 * allocated.
 */
#include <gtest/gtest.h>

#include "collision/query.h"
#include "collision/records.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::NearXyz;

TEST(ColRecords, NewRecordsHoldTheirDefaults) {
    ColHit* hit = ColHitNew();
    EXPECT_EQ(hit->time, 1.0f);
    EXPECT_TRUE(NearXyz(hit->normal, 0, 0, 0, 0));
    EXPECT_EQ(hit->surface, 0);
    EXPECT_EQ(hit->triangle, 0);
    ColHitFree(hit);

    ColVec3 at{3, 4, 5}, before{1, 2, 3}, radii{0.5f, 0.5f, 0.5f};
    // ColQueryNew takes the destination first and the start second, so position is before (1, 2,
    // 3) and the sweep runs at − before = (2, 2, 2), of length √12.
    ColQuery* q = ColQueryNew(&at, &before, &radii);
    // With no shape set, the query holds radius 1 and a box of (1, 1, 1) to (1, 1, 1).
    EXPECT_EQ(q->shapeRadius, 1.0f);
    EXPECT_TRUE(NearXyz(q->shapeBox.min, 1, 1, 1, 0));
    EXPECT_TRUE(NearXyz(q->shapeBox.max, 1, 1, 1, 0));
    EXPECT_EQ(q->radius, 0.5f);
    EXPECT_EQ(q->scale, 1.0f);
    EXPECT_EQ(q->inverseScale, 1.0f);
    EXPECT_EQ(q->planeCount, 0);
    EXPECT_EQ(q->responseCount, 0);
    EXPECT_TRUE(NearXyz(q->position, 1, 2, 3, 0));
    EXPECT_TRUE(NearXyz(q->destination, 3, 4, 5, 0));
    EXPECT_TRUE(NearXyz(q->startPosition, 1, 2, 3, 0));
    EXPECT_TRUE(NearXyz(q->sweep.origin, 1, 2, 3, 0));
    EXPECT_TRUE(NearXyz(q->sweep.direction, 2, 2, 2, 0));
    EXPECT_TRUE(NearXyz(q->firstDirection, 2, 2, 2, 0));
    EXPECT_FLOAT_EQ(q->remainingLength, std::sqrt(12.0f));
    // √8 is the length of (2, 2, 2) with one of its components dropped: 2² + 2² = 8.
    EXPECT_FLOAT_EQ(q->remainingFlatLength, std::sqrt(8.0f));
    // The arguments are the radius, then the box's minimum x, y and z, then its maximum.
    ColQuerySetShape(q, 2.5f, -1, -2, -3, 4, 5, 6);
    EXPECT_EQ(q->shapeRadius, 2.5f);
    EXPECT_TRUE(NearXyz(q->shapeBox.min, -1, -2, -3, 0));
    EXPECT_TRUE(NearXyz(q->shapeBox.max, 4, 5, 6, 0));
    ColQueryFree(q);
}

TEST(ColRecords, EllipsoidQueryScalesYIntoSphereSpace) {
    // With a y radius of 2, scale is 1 / 2 = 0.5. The destination (0, 4, 0) maps to (0, 2, 0) and
    // the start (0, 8, 2) to (0, 4, 2), so firstDirection is (0, −2, −2).
    ColVec3 at{0, 4, 0}, before{0, 8, 2}, radii{1, 2, 1};
    ColQuery* q = ColQueryNew(&at, &before, &radii);
    EXPECT_EQ(q->scale, 0.5f);
    EXPECT_EQ(q->inverseScale, 2.0f);
    EXPECT_TRUE(NearXyz(q->destination, 0, 2, 0, 0));
    EXPECT_TRUE(NearXyz(q->position, 0, 4, 2, 0));
    EXPECT_TRUE(NearXyz(q->startPosition, 0, 8, 2, 0));  // world space
    // The j row is the image of the y axis, so y is halved.
    EXPECT_TRUE(NearXyz(q->scaleTransform.matrix.j, 0, 0.5, 0, 0));
    EXPECT_TRUE(NearXyz(q->firstDirection, 0, -2, -2, 0));
    ColQueryFree(q);

    // A zero y radius would give an infinite scale: the query stays a sphere.
    ColVec3 flat{1, 0, 1};
    // Only y is scaled here, so flat's x and z radii of 1 leave everything as given.
    q = ColQueryNew(&at, &before, &flat);
    EXPECT_EQ(q->scale, 1.0f);
    EXPECT_TRUE(NearXyz(q->destination, 0, 4, 0, 0));
    ColQueryFree(q);
}

TEST(ColRecords, ConstructorsSettersAndFrees) {
    ColVec3* v = ColVec3New(1, 2, 3);
    EXPECT_EQ(ColVec3X(v), 1);
    EXPECT_EQ(ColVec3Y(v), 2);
    EXPECT_EQ(ColVec3Z(v), 3);
    ColVec3Set(v, 4, 5, 6);
    EXPECT_TRUE(NearXyz(*v, 4, 5, 6, 0));

    ColLine* l = ColLineNew(1, 2, 3, 4, 5, 6);
    EXPECT_TRUE(NearXyz(l->origin, 1, 2, 3, 0));
    EXPECT_TRUE(NearXyz(l->direction, 4, 5, 6, 0));
    ColLineSet(l, 6, 5, 4, 3, 2, 1);
    EXPECT_TRUE(NearXyz(l->origin, 6, 5, 4, 0));
    EXPECT_TRUE(NearXyz(l->direction, 3, 2, 1, 0));

    ColVec3 i{1, 0, 0}, j{0, 1, 0}, k{0, 0, 1};
    ColMat3* m = ColMat3New(&i, &j, &k);
    ColTransform* t = ColTransformNew(m, v);
    // The transform keeps copies: changing the inputs later does not reach it.
    ColVec3Set(v, 0, 0, 0);
    // The rows become (k, i, j), so row i now reads (0, 0, 1).
    ColMat3Set(m, &k, &i, &j);
    EXPECT_TRUE(NearXyz(t->position, 4, 5, 6, 0));
    EXPECT_TRUE(NearXyz(t->matrix.i, 1, 0, 0, 0));
    // Setting copies the matrix and vector as they stand now, so the new values take effect.
    ColTransformSet(t, m, v);
    EXPECT_TRUE(NearXyz(t->matrix.i, 0, 0, 1, 0));
    EXPECT_TRUE(NearXyz(t->position, 0, 0, 0, 0));

    ColTransformFree(t);
    ColMat3Free(m);
    ColLineFree(l);
    ColVec3Free(v);
    // Every free ignores null.
    ColVec3Free(nullptr);
    ColLineFree(nullptr);
    ColMat3Free(nullptr);
    ColTransformFree(nullptr);
    ColHitFree(nullptr);
    ColQueryFree(nullptr);
}

TEST(ColRecords, TransformsUseRowsAsAxisImages) {
    // Rows are the images of the axes: x goes to (0, 1, 0), y to (-1, 0, 0), z stays.
    const ColTransform t{{{0, 1, 0}, {-1, 0, 0}, {0, 0, 2}}, {10, 20, 30}};
    // (1, 0, 0) picks row i, (0, 1, 0), and adding the position gives (10, 21, 30). For (0, 1, 1),
    // rows j + k give (−1, 0, 2), which the position moves to (9, 20, 32).
    EXPECT_TRUE(NearXyz(ColTransformPoint(t, {1, 0, 0}), 10, 21, 30, 0));
    EXPECT_TRUE(NearXyz(ColTransformPoint(t, {0, 1, 1}), 9, 20, 32, 0));
    // A direction uses the rows only and skips the position.
    EXPECT_TRUE(NearXyz(ColTransformDirection(t, {0, 1, 1}), -1, 0, 2, 0));

    // Inverse of scale 2 on x with position (4, 0, 0).
    const ColTransform s{{{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {4, 0, 0}};
    const ColTransform inv = ColTransformInverse(s);
    EXPECT_TRUE(NearXyz(ColTransformPoint(inv, {4, 0, 0}), 0, 0, 0, 0));
    // The inverse first removes the position and then halves x: (6 − 4) / 2 = 1.
    EXPECT_TRUE(NearXyz(ColTransformPoint(inv, {6, 0, 0}), 1, 0, 0, 0));

    // Composing A then B applies A first; the inverse undoes a general transform.
    const ColTransform a{{{1, 2, 0}, {0, 1, 3}, {4, 0, 1}}, {1, -2, 3}};
    const ColTransform both = ColTransformCompose(a, t);
    const ColVec3 probes[] = {{0, 0, 0}, {1, 2, 3}, {-4, 0.5f, 2}};
    for (const ColVec3& p : probes) {
        const ColVec3 twice = ColTransformPoint(t, ColTransformPoint(a, p));
        const ColVec3 once = ColTransformPoint(both, p);
        // The tolerance absorbs float rounding between one composed mapping and two separate ones.
        EXPECT_TRUE(NearXyz(once, twice.x, twice.y, twice.z, 1e-4));
        // The determinant of a's rows is 1·1 − 2·(0 − 12) = 25, so a can be inverted.
        const ColVec3 back = ColTransformPoint(ColTransformInverse(a), ColTransformPoint(a, p));
        EXPECT_TRUE(NearXyz(back, p.x, p.y, p.z, 1e-4));
    }
}

}  // namespace
