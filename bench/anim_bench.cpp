// Character-animation core data on the per-frame path: quaternion slerp, vector rotation, and a
// bone track's state at a time for tracks of 2 to 1000 keys (the bracketing search is O(log n),
// so the time per call should grow with log n, not n).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "anim/core_track.h"
#include "anim/vector.h"

namespace {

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
    const float duration = static_cast<float>(keys - 1) / 30.0f;
    // Query times spread over the whole track, in a fixed scrambled order.
    std::vector<float> times(1024);
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> u(0.0f, duration);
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

}  // namespace

BENCHMARK_MAIN();
