// Character-animation core data on the per-frame path: quaternion slerp, vector rotation, and a
// bone track's state at a time for tracks of 2 to 1000 keys (the bracketing search is O(log n),
// so the time per call should grow with log n, not n).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "anim/core_model.h"
#include "anim/core_track.h"
#include "anim/mixer.h"
#include "anim/skeleton.h"
#include "anim/vector.h"
#include "bench/allocation_counter.h"

namespace {

// Makes n unit quaternions from a fixed seed, so every run times the same data. Four normal
// samples divided by their length give a direction spread evenly over the unit 4-sphere.
std::vector<CalQuaternion> randomQuaternions(size_t n) {
    std::mt19937 rng(1);
    std::normal_distribution<float> d(0.0f, 1.0f);
    std::vector<CalQuaternion> out;
    for (size_t i = 0; i < n; ++i) {
        CalQuaternion q{d(rng), d(rng), d(rng), d(rng)};
        const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        out.push_back({q.x / len, q.y / len, q.z / len, q.w / len});
    }
    return out;
}

void BM_QuaternionBlend(benchmark::State& state) {
    const auto qs = randomQuaternions(256);
    size_t i = 0;
    for (auto _ : state) {
        // The index i & 255 equals i % 256 because 256 is a power of two, so i = 300 reads entry
        // 44 and the next entry is 45. The loop cycles through the table with no bounds check.
        CalQuaternion q = qs[i & 255];
        q.blend(0.3f, qs[(i + 1) & 255]);
        benchmark::DoNotOptimize(q);
        ++i;
    }
}
BENCHMARK(BM_QuaternionBlend);

void BM_VectorRotate(benchmark::State& state) {
    const auto qs = randomQuaternions(256);
    size_t i = 0;
    for (auto _ : state) {
        // The vector is rebuilt on each pass, so every rotation starts from the same input.
        CalVector v{1.0f, 2.0f, 3.0f};
        v.multQuaternionLocal(qs[i & 255]);
        benchmark::DoNotOptimize(v);
        ++i;
    }
}
BENCHMARK(BM_VectorRotate);

void BM_TrackGetState(benchmark::State& state) {
    const int keys = static_cast<int>(state.range(0));
    const auto qs = randomQuaternions(static_cast<size_t>(keys));
    CalCoreTrack track;
    for (int k = 0; k < keys; ++k)
        track.addCoreKeyframe(CalCoreKeyframe::FromData(static_cast<float>(k) / 30.0f,
                                                        CalVector{float(k), 0.0f, 1.0f}, qs[k]));
    // Keys sit 1/30 s apart, so k keys span (keys - 1) / 30 s. For example, 100 keys cover 3.3 s.
    const float duration = static_cast<float>(keys - 1) / 30.0f;
    // Query times spread over the whole track, in a fixed scrambled order.
    std::vector<float> times(1024);
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> u(0.0f, duration);
    // There are 1024 times spread over the whole span, cycled with i & 1023. Each lookup then
    // lands in a different bracket, rather than repeating one that a cache could serve.
    for (auto& t : times) t = u(rng);
    size_t i = 0;
    CalVector translation;
    CalQuaternion rotation;
    for (auto _ : state) {
        track.getState(times[i & 1023], translation, rotation);
        benchmark::DoNotOptimize(translation);
        benchmark::DoNotOptimize(rotation);
        ++i;
    }
}
BENCHMARK(BM_TrackGetState)->Arg(2)->Arg(10)->Arg(100)->Arg(1000);

// This times only the bracketing search. Keys are one second apart here, so the query times lie in
// [0, keys - 1].
void BM_TrackUpperBound(benchmark::State& state) {
    const int keys = static_cast<int>(state.range(0));
    CalCoreTrack track;
    for (int k = 0; k < keys; ++k)
        track.addCoreKeyframe(CalCoreKeyframe::FromData(float(k), CalVector{}, CalQuaternion{}));
    std::vector<float> times(1024);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(0.0f, float(keys - 1));
    for (auto& t : times) t = u(rng);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(track.getUpperBound(times[i & 1023]));
        ++i;
    }
}
BENCHMARK(BM_TrackUpperBound)->Arg(2)->Arg(10)->Arg(100)->Arg(1000);

// ---- Instance side: one frame of the mixer (advance the playing cycles, pose the skeleton)
// for 50 bones and two synchronous cycles of 31 keys per track; and the heap allocations of
// such a frame once the set of playing animations is steady, counted by the allocation
// functions of this program below.

std::shared_ptr<CalCoreModel> makeMixerCharacter(int bones, int keys) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    auto skeleton = std::make_shared<CalCoreSkeleton>();
    std::vector<std::shared_ptr<CalCoreBone>> coreBones;
    for (int i = 0; i < bones; ++i) {
        auto bone = CalCoreBone::Create("bone" + std::to_string(i));
        // The parent (i - 1) / 2 builds a binary tree: bones 1 and 2 hang from bone 0, and bones 3
        // and 4 from bone 1. Each parent comes before its children, so it is already in coreBones
        // when a child id is added to it.
        const int parent = i == 0 ? -1 : (i - 1) / 2;
        bone->setParentId(parent);
        bone->setTranslation(CalVector{u(rng), u(rng), u(rng)});
        bone->setCoreSkeleton(skeleton);
        if (parent >= 0) coreBones[parent]->addChildId(i);
        coreBones.push_back(bone);
        skeleton->addCoreBone(bone);
    }
    auto core = std::make_shared<CalCoreModel>();
    core->setCoreSkeleton(skeleton);
    // Two clips of 1 s and 0.6 s are built, and every bone has one track in each.
    for (float duration : {1.0f, 0.6f}) {
        auto clip = std::make_shared<CalCoreAnimation>();
        clip->setDuration(duration);
        for (int b = 0; b < bones; ++b) {
            auto track = std::make_shared<CalCoreTrack>();
            track->setCoreBoneId(b);
            for (int k = 0; k < keys; ++k) {
                const float a = 0.3f * u(rng);
                // This quaternion has length 1, since 0.6² + 0.8² = 1. It rotates by 2a about the
                // axis (0.6, 0.8, 0), with |a| at most 0.3.
                CalQuaternion q{std::sin(a) * 0.6f, std::sin(a) * 0.8f, 0.0f, std::cos(a)};
                // Keys are spread evenly from 0 to the clip's duration. With 31 keys over 1 s,
                // they fall every 1/30 s.
                track->addCoreKeyframe(CalCoreKeyframe::FromData(
                    duration * float(k) / float(keys - 1), CalVector{u(rng), u(rng), u(rng)}, q));
            }
            clip->addCoreTrack(track);
        }
        core->addCoreAnimation(clip);
    }
    return core;
}

struct MixerRig {
    // The core member is set by its default initializer before this body runs, so the body can
    // read it. The two cycles play at weights 0.6 and 0.4 with no delay. Three frames run before
    // any timing starts, so work done only on the first frames is left out of the measurement.
    MixerRig() {
        skeleton = CalSkeleton::FromCore(core->getCoreSkeleton());
        mixer = CalMixer::FromParts(nullptr, core, skeleton);
        mixer->blendCycle(0, 0.6f, 0.0f);
        mixer->blendCycle(1, 0.4f, 0.0f);
        for (int warm = 0; warm < 3; ++warm) frame();
    }
    void frame() {
        mixer->updateAnimation(1.0f / 60.0f);
        mixer->updateSkeleton();
    }
    std::shared_ptr<CalCoreModel> core = makeMixerCharacter(50, 31);
    std::shared_ptr<CalSkeleton> skeleton;
    std::shared_ptr<CalMixer> mixer;
};

void BM_MixerFrame50Bones2Cycles(benchmark::State& state) {
    MixerRig rig;
    for (auto _ : state) {
        rig.frame();
        benchmark::ClobberMemory();
    }
    // Each frame samples 50 bone tracks in each of 2 cycles.
    state.SetItemsProcessed(state.iterations() * 50 * 2);  // bone tracks sampled
}
BENCHMARK(BM_MixerFrame50Bones2Cycles)->Unit(benchmark::kMicrosecond);

void BM_MixerSteadyFrameAllocations(benchmark::State& state) {
    MixerRig rig;
    long long counted = 0, frames = 0;
    // Each iteration counts the allocations of a 1000-frame batch, and only the count is kept. The
    // counter averages allocations over all frames, across a fixed 3 iterations.
    for (auto _ : state) {
        const long long before = bench::allocationsSoFar().count;
        for (int f = 0; f < 1000; ++f) rig.frame();
        counted += bench::allocationsSoFar().count - before;
        frames += 1000;
    }
    state.counters["allocs_per_frame"] = double(counted) / double(frames);
}
BENCHMARK(BM_MixerSteadyFrameAllocations)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// This supplies main, which runs every registered benchmark.
BENCHMARK_MAIN();
