#pragma once
// TAnimation: keyframe animation of meshes with bones.
//
// AnimateMesh poses every bone of a mesh at a frame of a sequence, interpolating its position and
// rotation keys, and then skins the mesh: VertexDeform writes each animated surface's positions
// from the paired surface's rest positions and the bones' `tform_mat`, weighted by up to four
// bone numbers (counted from 1; 0 ends the list) and weights per vertex. AnimateMesh2 moves the
// bones from their last pose towards the start of a sequence by a blend factor instead.
//
// Frames: the integer part of the frame picks the keys, the fraction lies between them. A
// sequence is a cycle of last - first frames, as the loop mode plays it: a frame before the
// sequence's first key, or after its last, is interpolated between its last key (one cycle
// earlier) and its first (one cycle later). No frame is extrapolated past its keys.
//
// Data the loader leaves out of range is skipped rather than trusted: frame numbers past the keys'
// arrays hold no key, bone numbers past the `bones` array (or naming an empty slot) add nothing,
// vertices past what an animated surface or its rest surface store are left alone. A bone whose
// keys are absent keeps its rest pose; one whose inv_mat is absent skins with mat2 alone.

#include <cstdint>

class TEntity;
class TMesh;

class TAnimation {
public:
    // Each returns 0. AnimateMesh and AnimateMesh2 do nothing unless ent is a mesh with `anim`
    // set.
    static int32_t AnimateMesh(TEntity* ent, float frame, int32_t first, int32_t last);
    static int32_t AnimateMesh2(TEntity* ent, float blend, int32_t first, int32_t last);
    static int32_t VertexDeform(TMesh* mesh);
    // Rescales each vertex's four weights to sum 1 when the sum lies outside 0.99 to 1.01 (a sum
    // of 0 is left alone).
    static int32_t NormaliseWeights(TMesh* mesh);

    // Makes the world update and SetAnimTime pose meshes through AnimateMesh and AnimateMesh2.
    // Returns true.
    static bool Install();
};
