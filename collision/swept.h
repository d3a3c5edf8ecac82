#pragma once
// Swept sphere tests: a sphere of radius r whose centre moves along a sweep (centre = origin +
// t * direction, t from 0 to 1) against a sphere, a triangle, an edge, a box and a whole
// collision mesh. Every test records its contact through one hit update, so a hit record
// passed through many tests ends with the nearest contact of them all. A true result always
// means the hit record was updated by that call.

#include "collision/mesh.h"
#include "collision/records.h"

// The largest absolute coordinate of a sweep's start and end.
float ColSweepMagnitude(const ColLine& sweep);

// How far along the normal a sphere may already overlap what it touches for the contact to be
// accepted, at coordinates of the given magnitude: 0.001, or eight float spacings where those
// are coarser (beyond about 1000 units). Far from the origin a position cannot stand 0.001 in
// front of a contact; the next frame's contact would count as a deeper overlap and be
// rejected, and the sphere would pass through.
float ColOverlapSlack(float magnitude);

// Accepts the contact (time t, unit normal pointing from the obstacle to the sphere) unless
// t > hit->time (an equal time replaces the earlier contact), the sphere does not move against
// the normal (n . d >= 0), the sphere already overlaps by more than the overlap slack of the
// sweep's magnitude along the normal, or t or the normal is not finite. Leaves surface and
// triangle as they are.
bool ColHitUpdate(ColHit* hit, ColLine* sweep, float t, ColVec3* normal);

// Target sphere at centre with targetRadius; a contact sets hit surface and triangle to 0.
bool ColSphereSphere(ColHit* hit, ColLine* sweep, float radius, ColVec3* centre,
                     float targetRadius);

// One-sided: only a sphere moving against normalise((c1 - c0) x (c2 - c0)) can hit. A contact
// of the face's plane inside the triangle wins; otherwise (radius > 0) the three edges.
bool ColSphereTriangle(ColHit* hit, ColLine* sweep, float radius, ColVec3* corner0,
                       ColVec3* corner1, ColVec3* corner2);

// The edge from edgeStart to edgeEnd of a face with faceNormal, sideNormal lying in the face,
// perpendicular to the edge and pointing into the face. A contact before the start is tested
// against the start corner; one past the end is left to the edge that starts there.
bool ColSphereEdge(ColVec3* edgeStart, ColVec3* edgeEnd, ColVec3* faceNormal, ColVec3* sideNormal,
                   ColLine* sweep, float radius, ColHit* hit);

// Axis-aligned box in the sweep's frame; a contact sets hit surface and triangle to 0. The
// second form admits overlaps up to slack instead of the sweep's own, for a sweep mapped into
// the box's frame from coordinates of a larger magnitude.
bool ColSphereBox(ColHit* hit, ColLine* sweep, float radius, ColBox* box);
bool ColSphereBox(ColHit* hit, ColLine* sweep, float radius, ColBox* box, float slack);

// The mesh placed by transform (mesh space to the sweep's frame): culls in mesh space, tests
// triangles in the sweep's frame, and sets hit surface and triangle on a contact.
bool ColMeshCollide(ColMesh* mesh, ColLine* sweep, float radius, ColTransform* transform,
                    ColHit* hit);

// The tree walk below node; sweepBox is the swept box (grown by the radius) in mesh space.
bool ColTreeCollide(ColMesh* mesh, ColBox* sweepBox, ColLine* sweep, float radius,
                    ColTransform* transform, ColHit* hit, ColTreeNode* node);
