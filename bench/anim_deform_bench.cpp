// Character-animation deformation, the per-frame hot path of every program: skinning throughput
// (positions and normals in one pass, 1 and 4 influences, 5k and 100k vertices, with and
// without two morph targets), one whole frame of a 50-bone, 5k-vertex character (instance
// update plus the renderer copy-out of vertices, normals and texture coordinates), a 1k-vertex
// cape with 3k springs, and heap allocations per steady frame (counted by replacing the global
// allocation functions of this program).
//
// The skinning rows against another build of this program (OLD, an older commit built in a
// worktree of its own), interleaved on one pinned core, medians of 11 rounds, from the root:
//   bench/interleave.sh -c 7 -r 11 -f 'BM_SkinVerticesAndNormals/.*/morphs:0' OLD NEW
// with OLD and NEW the two builds' build/release/bench/anim_deform_bench.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "anim/bone.h"
#include "anim/core_animation.h"
#include "anim/core_bone.h"
#include "anim/core_keyframe.h"
#include "anim/core_mesh.h"
#include "anim/core_model.h"
#include "anim/core_skeleton.h"
#include "anim/core_sub_morph_target.h"
#include "anim/core_submesh.h"
#include "anim/core_track.h"
#include "anim/mesh.h"
#include "anim/mixer.h"
#include "anim/model.h"
#include "anim/physique.h"
#include "anim/renderer.h"
#include "anim/skeleton.h"
#include "anim/spring_system.h"
#include "anim/submesh.h"
#include "bench/allocation_counter.h"

namespace {

CalQuaternion randomRotation(std::mt19937& rng) {
    std::normal_distribution<float> d(0.0f, 1.0f);
    CalQuaternion q{d(rng), d(rng), d(rng), d(rng)};
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return CalQuaternion{q.x / n, q.y / n, q.z / n, q.w / n};
}

// A chain-and-branches skeleton of the given size: bone b hangs from bone (b - 1) / 2.
std::shared_ptr<CalCoreSkeleton> makeSkeleton(int bones) {
    auto skeleton = std::make_shared<CalCoreSkeleton>();
    std::vector<std::shared_ptr<CalCoreBone>> made;
    for (int b = 0; b < bones; ++b) {
        auto bone = CalCoreBone::Create("bone" + std::to_string(b));
        bone->setParentId(b == 0 ? -1 : (b - 1) / 2);
        bone->setTranslation(CalVector{0.0f, 0.1f, 0.0f});
        bone->setCoreSkeleton(skeleton);
        if (b > 0) made[static_cast<size_t>((b - 1) / 2)]->addChildId(b);
        made.push_back(bone);
    }
    for (auto& bone : made) skeleton->addCoreBone(bone);
    skeleton->calculateState();
    for (auto& bone : made) {
        CalVector t = bone->getTranslationAbsolute();
        t.multScalarLocal(-1.0f);
        bone->setTranslationBoneSpace(t);
    }
    return skeleton;
}

// A submesh of n vertices with `influences` bone influences each, one texture-coordinate set,
// n / 2 faces and `morphs` morph targets.
std::shared_ptr<CalCoreSubmesh> makeSubmesh(int n, int influences, int morphs, int bones,
                                            std::mt19937& rng) {
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::uniform_int_distribution<int> bone(0, bones - 1);
    auto submesh = std::make_shared<CalCoreSubmesh>();
    const int faces = n / 2;
    submesh->reserve(n, 1, faces, 0);
    for (int i = 0; i < n; ++i) {
        CalVertex v;
        v.position = CalVector{u(rng), u(rng), u(rng)};
        v.normal = CalVector{u(rng), u(rng), u(rng)};
        for (int k = 0; k < influences; ++k)
            v.vectorInfluence.push_back(CalInfluence{bone(rng), 1.0f / float(influences)});
        submesh->setVertex(i, v);
        submesh->setTextureCoordinate(i, 0, CalTextureCoordinate{u(rng), u(rng)});
    }
    for (int f = 0; f < faces; ++f) submesh->setFace(f, CalFace{{f % n, (f + 1) % n, (f + 2) % n}});
    for (int m = 0; m < morphs; ++m) {
        auto target = CalCoreSubMorphTarget::Create("morph" + std::to_string(m));
        target->reserve(n);
        for (int i = 0; i < n; ++i) {
            CalBlendVertex b;
            b.position = CalVector{u(rng), u(rng), u(rng)};
            b.normal = CalVector{u(rng), u(rng), u(rng)};
            target->setBlendVertex(i, b);
        }
        submesh->addCoreSubMorphTarget(target);
    }
    return submesh;
}

struct Character {
    std::shared_ptr<CalCoreModel> core;
    std::shared_ptr<CalModel> model;
};

Character makeCharacter(int bones, const std::vector<std::shared_ptr<CalCoreSubmesh>>& parts) {
    Character c;
    c.core = std::make_shared<CalCoreModel>();
    c.core->setCoreSkeleton(makeSkeleton(bones));
    auto mesh = std::make_shared<CalCoreMesh>();
    for (const auto& s : parts) mesh->addCoreSubmesh(s);
    c.core->addCoreMesh(mesh);
    return c;
}

void poseRandomly(CalSkeleton& skeleton, std::mt19937& rng) {
    for (int b = 0; b < skeleton.getBoneCount(); ++b) {
        skeleton.getBone(b)->SetRotation(randomRotation(rng));
        skeleton.getBone(b)->setTranslation(CalVector{0.0f, 0.1f, 0.0f});
    }
    skeleton.calculateState();
}

// Skinning throughput: args = vertices, influences per vertex, morph targets.
void BM_SkinVerticesAndNormals(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int influences = static_cast<int>(state.range(1));
    const int morphs = static_cast<int>(state.range(2));
    std::mt19937 rng(5);
    Character c = makeCharacter(50, {makeSubmesh(n, influences, morphs, 50, rng)});
    c.model = c.core->makemodel();
    c.model->attachMesh(0);
    auto submesh = c.model->getMesh(0)->getSubmesh(0);
    for (int m = 0; m < morphs; ++m) submesh->setMorphTargetWeight(m, 0.25f);
    poseRandomly(*c.model->getSkeleton(), rng);
    CalPhysique& physique = *c.model->getPhysique();
    std::vector<float> buffer(6 * static_cast<size_t>(n));
    CalMatrix& changing = c.model->getSkeleton()->getBone(0)->getTransformMatrix();
    const float original = changing.dxdx;
    long long i = 0;
    for (auto _ : state) {
        // A different pose every call, so nothing is served from the last result.
        changing.dxdx = (i++ & 1) ? original : original * 0.5f;
        benchmark::DoNotOptimize(physique.calculateVerticesAndNormals(submesh, buffer, 6));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SkinVerticesAndNormals)
    ->ArgNames({"verts", "infl", "morphs"})
    ->Args({5000, 1, 0})
    ->Args({5000, 4, 0})
    ->Args({5000, 1, 2})
    ->Args({5000, 4, 2})
    ->Args({100000, 1, 0})
    ->Args({100000, 4, 0})
    ->Args({100000, 1, 2})
    ->Args({100000, 4, 2});

// One cycle over every bone: 31 keys over one second.
std::shared_ptr<CalCoreAnimation> makeCycle(int bones, std::mt19937& rng) {
    auto animation = std::make_shared<CalCoreAnimation>();
    animation->setDuration(1.0f);
    for (int b = 0; b < bones; ++b) {
        auto track = std::make_shared<CalCoreTrack>();
        track->setCoreBoneId(b);
        for (int k = 0; k <= 30; ++k)
            track->addCoreKeyframe(CalCoreKeyframe::FromData(
                float(k) / 30.0f, CalVector{0.0f, 0.1f, 0.0f}, randomRotation(rng)));
        animation->addCoreTrack(track);
    }
    return animation;
}

// The bridge's frame: update, then vertices, normals and texture coordinates of every submesh
// into buffers that live across frames.
struct FrameBuffers {
    std::vector<std::vector<float>> positions, normals, texcoords;
};

void copyOut(CalModel& model, FrameBuffers& out) {
    CalRenderer& renderer = *model.getRenderer();
    renderer.beginRendering();
    size_t k = 0;
    for (int m = 0; m < renderer.getMeshCount(); ++m) {
        for (int s = 0; s < renderer.getSubmeshCount(m); ++s, ++k) {
            renderer.selectMeshSubmesh(m, s);
            const size_t v = static_cast<size_t>(renderer.getVertexCount());
            if (out.positions.size() <= k) {
                out.positions.emplace_back(3 * v);
                out.normals.emplace_back(3 * v);
                out.texcoords.emplace_back(2 * v);
            }
            renderer.getVertices(out.positions[k], 3);
            renderer.getNormals(out.normals[k], 3);
            renderer.getTextureCoordinates(0, out.texcoords[k], 2);
        }
    }
    renderer.endRendering();
}

Character makeFrameCharacter(std::mt19937& rng) {
    // 5k vertices in four submeshes of mixed influence counts.
    Character c =
        makeCharacter(50, {makeSubmesh(2000, 4, 0, 50, rng), makeSubmesh(1500, 2, 0, 50, rng),
                           makeSubmesh(1000, 1, 0, 50, rng), makeSubmesh(500, 3, 0, 50, rng)});
    c.core->addCoreAnimation(makeCycle(50, rng));
    c.model = c.core->makemodel();
    c.model->attachMesh(0);
    c.model->getMixer()->blendCycle(0, 1.0f, 0.0f);
    return c;
}

void BM_ModelFrame(benchmark::State& state) {
    std::mt19937 rng(6);
    Character c = makeFrameCharacter(rng);
    FrameBuffers buffers;
    for (int warm = 0; warm < 3; ++warm) {
        c.model->update(1.0f / 60.0f);
        copyOut(*c.model, buffers);
    }
    for (auto _ : state) {
        c.model->update(1.0f / 60.0f);
        copyOut(*c.model, buffers);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_ModelFrame)->Unit(benchmark::kMicrosecond);

// Heap allocations in a steady frame (update + copy-out), counted over 100 frames.
void BM_SteadyFrameAllocations(benchmark::State& state) {
    std::mt19937 rng(7);
    Character c = makeFrameCharacter(rng);
    FrameBuffers buffers;
    for (int warm = 0; warm < 3; ++warm) {
        c.model->update(1.0f / 60.0f);
        copyOut(*c.model, buffers);
    }
    long long counted = 0, frames = 0;
    for (auto _ : state) {
        const long long before = bench::allocationsSoFar().count;
        for (int f = 0; f < 100; ++f) {
            c.model->update(1.0f / 60.0f);
            copyOut(*c.model, buffers);
        }
        counted += bench::allocationsSoFar().count - before;
        frames += 100;
    }
    state.counters["allocs_per_frame"] = double(counted) / double(frames);
}
BENCHMARK(BM_SteadyFrameAllocations)->Unit(benchmark::kMillisecond)->Iterations(3);

// A cape of 1k vertices in a 25 x 40 grid, the top row pinned, with 3k springs (rows,
// columns and one diagonal per cell).
void BM_SpringCape(benchmark::State& state) {
    const int columns = 25, rows = 40, n = columns * rows;
    auto submesh = std::make_shared<CalCoreSubmesh>();
    std::vector<CalSpring> springs;
    for (int r = 0; r < rows; ++r)
        for (int col = 0; col < columns; ++col) {
            const int i = r * columns + col;
            if (col + 1 < columns) springs.push_back(CalSpring{{i, i + 1}, 0.0f, 0.1f});
            if (r + 1 < rows) springs.push_back(CalSpring{{i, i + columns}, 0.0f, 0.1f});
            if (col + 1 < columns && r + 1 < rows)
                springs.push_back(CalSpring{{i, i + columns + 1}, 0.0f, 0.1414f});
        }
    springs.resize(3000, CalSpring{{0, 1}, 0.0f, 0.1f});
    submesh->reserve(n, 0, 0, static_cast<int>(springs.size()));
    for (int i = 0; i < n; ++i) {
        CalVertex v;
        v.position = CalVector{0.1f * float(i % columns), -0.1f * float(i / columns), 0.0f};
        v.normal = CalVector{0.0f, 0.0f, 1.0f};
        v.vectorInfluence.push_back(CalInfluence{0, 1.0f});
        submesh->setVertex(i, v);
        submesh->setPhysicalProperty(i, CalPhysicalProperty::FromWeight(i < columns ? 0.0f : 1.0f));
    }
    for (size_t s = 0; s < springs.size(); ++s) submesh->setSpring(int(s), springs[s]);
    Character c = makeCharacter(1, {submesh});
    c.model = c.core->makemodel();
    c.model->attachMesh(0);
    CalSpringSystem& system = *c.model->getSpringSystem();
    for (auto _ : state) {
        system.update(1.0f / 60.0f);
        benchmark::ClobberMemory();
    }
    state.counters["springs"] = double(springs.size());
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SpringCape)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
