// Keyframe animation: posing a character-sized skeleton at a frame (key search, slerp, matrices)
// and skinning its vertices, with the heap allocations of a steady frame. No GL context needed.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

#include "bench/allocation_counter.h"
#include "engine/anim_key.h"
#include "engine/animation.h"
#include "engine/bone.h"
#include "engine/global.h"
#include "engine/mesh.h"
#include "engine/surface.h"

namespace {

constexpr int kBones = 40;
constexpr int kFrames = 100;
constexpr int kVerts = 6000;

// A chain of bones, each with a position and a rotation key every 5 frames, and one surface of
// kVerts vertices with two influences each.
std::shared_ptr<TMesh> MakeCharacter() {
    // Bone rest pose: each bone sits 0.1 up its parent's y with rotation w = 1, so the chain
    // climbs 0.1 per bone.
    EngineInit();
    EngineReset();
    auto mesh = TMesh::CreateMesh();
    mesh->anim = 1;
    TEntity* parent = mesh.get();
    for (int b = 0; b < kBones; ++b) {
        auto bone = TBone::New();
        bone->AddParent(parent);
        bone->n_py = 0.1f;
        bone->n_qw = 1;
        bone->keys = TAnimationKeys::New();
        bone->keys->Resize(kFrames);
        // Keys at frames 0, 5, ..., kFrames, 21 per bone; qw = cos a, qx = sin a is a unit
        // quaternion turning 2a about x, and the + b offset gives each bone its own angle (bone 3
        // at frame 10: a = 0.13, a turn of 0.26 rad).
        for (int f = 0; f <= kFrames; f += 5) {
            const float a = 0.01f * static_cast<float>(f + b);
            bone->keys->flags[f] = TAnimationKeys::kPosition | TAnimationKeys::kRotation;
            bone->keys->py[f] = 0.1f;
            bone->keys->qw[f] = std::cos(a);
            bone->keys->qx[f] = std::sin(a);
        }
        // Bone b's bind position is 0.1 * (b + 1) up the chain, so this matrix moves it back down
        // by that much, e.g. -0.1 for bone 0.
        TMatrix inv;
        inv.LoadIdentity();
        inv.grid[3][1] = -0.1f * static_cast<float>(b + 1);
        bone->inv_mat = inv;
        mesh->bones.push_back(bone);
        // The next bone hangs from this one, which makes a single chain rather than a star.
        parent = bone.get();
    }
    auto surf = mesh->CreateSurface();
    auto anim = TSurface::New();
    for (int v = 0; v < kVerts; ++v)
        surf->AddVertex(std::sin(static_cast<float>(v)), 0.001f * static_cast<float>(v % 4000),
                        std::cos(static_cast<float>(v)));
    anim->no_verts = kVerts;
    anim->vert_coords = surf->vert_coords;
    const size_t n = kVerts + 1;
    anim->vert_bone1_no.assign(n, 0), anim->vert_bone2_no.assign(n, 0);
    anim->vert_bone3_no.assign(n, 0), anim->vert_bone4_no.assign(n, 0);
    anim->vert_weight1.assign(n, 0), anim->vert_weight2.assign(n, 0);
    anim->vert_weight3.assign(n, 0), anim->vert_weight4.assign(n, 0);
    for (int v = 0; v < kVerts; ++v) {
        // Bone numbers here run from 1 to kBones; vertex 39 takes bones 40 and 1. Weights 0.7 and
        // 0.3 sum to 1, and slots 3 and 4 stay at zero.
        anim->vert_bone1_no[v] = 1 + v % kBones;
        anim->vert_bone2_no[v] = 1 + (v + 1) % kBones;
        anim->vert_weight1[v] = 0.7f;
        anim->vert_weight2[v] = 0.3f;
    }
    mesh->anim_surf_list.push_back(anim);
    return mesh;
}

void BM_AnimateMesh(benchmark::State& state) {
    auto mesh = MakeCharacter();
    float frame = 0;
    // One pose before the allocation count is read, so first-frame allocations are not charged to
    // the steady frames.
    TAnimation::AnimateMesh(mesh.get(), frame, 0, kFrames);
    const long long before = bench::allocationsSoFar().count;
    for (auto _ : state) {
        // A step of 0.37 lands mostly between keys, so each frame interpolates; past kFrames it
        // wraps, 100.27 becoming 0.27.
        frame += 0.37f;
        if (frame > kFrames) frame -= kFrames;
        TAnimation::AnimateMesh(mesh.get(), frame, 0, kFrames);
        benchmark::DoNotOptimize(mesh->anim_surf_list.front()->vert_coords.data());
    }
    state.counters["allocs/frame"] =
        benchmark::Counter(static_cast<double>(bench::allocationsSoFar().count - before) /
                           static_cast<double>(state.iterations()));
    // An iteration-invariant rate multiplies by the iteration count and divides by elapsed time,
    // giving vertices per second.
    state.counters["verts/s"] = benchmark::Counter(static_cast<double>(kVerts),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AnimateMesh);

void BM_VertexDeform(benchmark::State& state) {
    auto mesh = MakeCharacter();
    // Posed once at 12.5, between keys 10 and 15; the loop then times only the skinning on a fixed
    // pose.
    TAnimation::AnimateMesh(mesh.get(), 12.5f, 0, kFrames);
    for (auto _ : state) {
        TAnimation::VertexDeform(mesh.get());
        benchmark::DoNotOptimize(mesh->anim_surf_list.front()->vert_coords.data());
    }
    state.counters["verts/s"] = benchmark::Counter(static_cast<double>(kVerts),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_VertexDeform);

}  // namespace

BENCHMARK_MAIN();
