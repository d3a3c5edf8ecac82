#pragma once
// The engine's side of the collision kernel: placing entities for the kernel and the collision
// pass that UpdateWorld runs first.
//
// The kernel works in the public, left-handed coordinates (z not negated): an entity's world
// matrix is handed over with its z axis mirrored on both sides, and collision meshes are built
// from the surfaces with z negated back and corners 0 and 2 swapped (TColTree), so every result
// the kernel gives back is in public coordinates.

#include <cstdint>

#include "collision/records.h"

class TEntity;
struct TMatrix;

// Fills t with the placement of an entity whose world matrix is m, for the kernel: rows
// (m00, m01, -m02), (m10, m11, -m12), (-m20, -m21, m22), position (m30, m31, -m32).
void ColPlaceMatrix(const TMatrix& m, ColTransform* t);

// The collision pass. For every collision type 0 to 99 in ascending order and every entity of
// that type in list order: clears its impacts; unless it is hidden, sweeps it from where it was
// at the last pass to where it is now against the entities that the collision rules pair its
// type with, records one impact per response and moves it to where the responses leave it.
// Entities that did not move are not tested. Run by UpdateWorld.
void UpdateCollisions();

// 0 when ent's world position equals where it was at the last collision pass, else 1.
int32_t EntityMoved(TEntity* ent);
