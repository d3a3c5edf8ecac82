#pragma once
// Geometric utilities of the kernel: triangle against triangle, collision mesh against
// collision mesh, segment against triangle, and Euler angles to a quaternion.

#include "collision/mesh.h"
#include "collision/records.h"

// True when an edge of triangle b (9 floats: three corners) passes through triangle a
// (one-sided in the sense that only b's edges are tested; call it both ways for a full test).
// A point on an edge of a counts as inside.
bool ColTriTriIntersect(const float* a, const float* b);

// True when a triangle of meshA, placed in meshB's space by transform, intersects a triangle
// of meshB.
bool ColMeshIntersect(ColMesh* meshA, ColMesh* meshB, ColTransform* transform);

// True when the segment p->q crosses triangle (a, b, c) from its front. On success t is the
// fraction along the segment and (u, v, w) the barycentric weights of a, b, c at the crossing.
// On failure the outputs written so far hold undivided intermediate values.
bool ColSegmentTriangle(float px, float py, float pz, float qx, float qy, float qz, float ax,
                        float ay, float az, float bx, float by, float bz, float cx, float cy,
                        float cz, float* u, float* v, float* w, float* t);

struct ColQuat {
    float q0;
    float q1;
    float q2;
    float q3;
};

// Euler angles in radians (the kernel's only function in radians) to a quaternion, with
// h1 = -a / 2, h2 = b / 2, h3 = -c / 2.
ColQuat ColEulerToQuat(float a, float b, float c);
