#pragma once
// Collision queries: one moving sphere or ellipsoid over one entity update, the responses to
// its contacts (stop, slide, slide without sliding down slopes), and ray or sphere picks. The
// kernel keeps one last result in process-wide values read through the getters below.
//
// Scaled space: world space with y multiplied by scale = x radius / y radius, which turns an
// ellipsoid into a sphere of the x radius; when the radii are equal it is world space.

#include <cstdint>

#include "collision/mesh.h"
#include "collision/records.h"

// A remembered contact plane: p is in front when normal . p + offset >= 0.
struct ColPlane {
    ColVec3 normal;
    float offset;
};

struct ColQuery {
    ColVec3 destination;          // where the sphere tries to get in the current step, scaled
    ColVec3 position;             // where the sphere is now (advanced to each contact), scaled
    ColVec3 radii;                // x radius, y radius, third radius (stored only)
    ColVec3 startPosition;        // the previous position given at creation, world (never changed)
    ColTransform scaleTransform;  // rows (1, 0, 0), (0, scale, 0), (0, 0, 1), no translation
    float radius;                 // the x radius: the sphere radius of every test
    float inverseScale;           // 1 / scale
    float scale;                  // x radius / y radius, 1 for a sphere
    int32_t planeCount;           // contact planes remembered, 0 to 2
    ColPlane planes[2];
    ColLine sweep;              // current sweep, scaled: origin position, to destination
    ColVec3 firstDirection;     // the sweep direction at creation, scaled
    float remainingLength;      // length of the first direction, shortened at every contact
    float remainingFlatLength;  // its x/z length, shortened at every contact
    int32_t responseCount;      // contacts responded to in this update
    float shapeRadius;          // target sphere radius (method 1); 1.0 in a new query
    ColBox shapeBox;            // target box in its own frame (method 3); (1,1,1)-(1,1,1) new
};

// Test methods: the target is a sphere of shapeRadius at the transform's position (1), a
// collision mesh placed by the transform (2), or shapeBox placed by the transform without its
// scale (3). Any other code never reports a contact.
inline constexpr int32_t kColMethodSphere = 1;
inline constexpr int32_t kColMethodMesh = 2;
inline constexpr int32_t kColMethodBox = 3;

// destination: where the entity is now (world); previous: where it was at the last update
// (world); radii: x radius, y radius, third value. A y radius of 0 (or an x radius of 0 with a
// non-zero y radius) would make the scale infinite or zero: such a query is treated as a sphere
// of the x radius.
ColQuery* ColQueryNew(ColVec3* destination, ColVec3* previous, ColVec3* radii);
// Starts query afresh, in place, as ColQueryNew would make it: a caller that sweeps many spheres
// every frame keeps one query and allocates nothing.
void ColQueryStart(ColQuery* query, ColVec3* destination, ColVec3* previous, ColVec3* radii);
void ColQuerySetShape(ColQuery* query, float radius, float minX, float minY, float minZ, float maxX,
                      float maxY, float maxZ);
void ColQueryFree(ColQuery* query);

// Tests the query's current sweep against one target (transform: target placement, world;
// mesh: method 2 only) and keeps the nearer contact in hit. On a contact the impact normal,
// time, surface and triangle are stored. Targets are taken into scaled space through their
// transform only: a target sphere keeps its radius and a target box its size.
bool ColQueryDetect(ColQuery* query, ColHit* hit, ColTransform* transform, ColMesh* mesh,
                    int32_t method);

// Responds to the contact in hit: 1 stop, 2 slide no longer than what is left of the
// movement, 3 slide no longer horizontally than what is left of the horizontal movement (so a
// falling sphere does not slide down a slope), other codes slide without limit. Stores the
// impact point (world). True when the sphere goes on moving and another detection is wanted.
// The tenth response of a query, or a slide into two parallel or opposite planes, returns false
// and the query then finishes at its start position.
bool ColQueryRespond(ColQuery* query, ColHit* hit, int32_t response);

// True when at least one response happened; the final position (world) is then stored.
bool ColQueryFinish(ColQuery* query);

// Tests line (world, unscaled) swept with radius (0 for a ray) against one target; the query
// supplies only the target shape. On a contact stores the impact normal, time, surface,
// triangle and the pick point origin + time * direction - radius * normal.
bool ColQueryPick(ColQuery* query, ColLine* line, float radius, ColHit* hit,
                  ColTransform* transform, ColMesh* mesh, int32_t method);

// ---- the last result ----

float ColFinalX();
float ColFinalY();
float ColFinalZ();
float ColImpactX();
float ColImpactY();
float ColImpactZ();
float ColImpactNX();
float ColImpactNY();
float ColImpactNZ();
float ColImpactTime();
int32_t ColImpactSurface();
int32_t ColImpactTriangle();
