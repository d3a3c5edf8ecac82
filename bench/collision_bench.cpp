// Collision kernel benchmarks: box-tree build time and normal smoothing throughput on
// heightfields of about 1k to 65k triangles.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "collision/mesh.h"
#include "collision/normals.h"

namespace {

// A rolling heightfield of n x n cells, two triangles per cell, cell size 1, centred on the
// origin in x and z; the triangles face +y.
struct Heightfield {
    std::vector<float> positions;
    std::vector<int16_t> indices;
    int32_t triangles = 0;
    int32_t vertices = 0;

    explicit Heightfield(int n) {
        const float half = float(n) / 2;
        for (int z = 0; z <= n; ++z)
            for (int x = 0; x <= n; ++x) {
                const float h = 2.0f * std::sin(float(x) * 0.3f) * std::cos(float(z) * 0.2f);
                positions.insert(positions.end(), {float(x) - half, h, float(z) - half});
            }
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x) {
                const int a = z * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
                for (int v : {a, c, b, b, c, d})
                    indices.push_back(static_cast<int16_t>(static_cast<uint16_t>(v)));
            }
        triangles = static_cast<int32_t>(indices.size() / 3);
        vertices = static_cast<int32_t>(positions.size() / 3);
    }

    ColMesh* build() const {
        ColMeshBuilder* b = ColBuilderNew();
        ColBuilderAddSurface(b, triangles, vertices, indices.data(), positions.data(), 1);
        ColMesh* m = ColMeshNew(b);
        ColBuilderFree(b);
        return m;
    }
};

// Cells per side for about 1k, 4k, 16k and 65k triangles.
void Sizes(benchmark::internal::Benchmark* b) {
    for (int n : {23, 45, 91, 181}) b->Arg(n);
}

void BM_TreeBuild(benchmark::State& state) {
    const Heightfield field(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ColMesh* m = field.build();
        benchmark::DoNotOptimize(m->root);
        ColMeshFree(m);
    }
    state.counters["triangles"] = field.triangles;
    state.SetItemsProcessed(state.iterations() * field.triangles);
}
BENCHMARK(BM_TreeBuild)->Apply(Sizes)->Unit(benchmark::kMillisecond);

void BM_SmoothNormals(benchmark::State& state) {
    const Heightfield field(static_cast<int>(state.range(0)));
    std::vector<float> normals(field.positions.size());
    for (auto _ : state) {
        ColSmoothNormals(field.triangles, field.vertices, field.indices.data(),
                         field.positions.data(), normals.data());
        benchmark::DoNotOptimize(normals.data());
    }
    state.counters["triangles"] = field.triangles;
    // Items are vertices: the figure is vertices smoothed per second.
    state.SetItemsProcessed(state.iterations() * field.vertices);
}
BENCHMARK(BM_SmoothNormals)->Apply(Sizes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
