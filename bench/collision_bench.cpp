// Collision kernel benchmarks on heightfields of about 1k to 65k triangles: box-tree build
// time, normal smoothing throughput, ray picks (short, vertical, long diagonal) and swept
// sphere detect+respond cycles, each query kind also run as brute force over every triangle
// (the same triangle test without the tree) as the baseline.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "collision/mesh.h"
#include "collision/normals.h"
#include "collision/query.h"
#include "collision/swept.h"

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

// ---- queries ----

const ColTransform kIdentity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}};

enum RayKind { kShort, kVertical, kDiagonal };

// Fixed-seed rays over the field: short (about 2 units, from just above the surface down),
// vertical (from 10 above to 10 below) and long diagonal (corner region to opposite corner).
std::vector<ColLine> Rays(int n, RayKind kind, int count) {
    std::mt19937 random(5);
    const float half = float(n) / 2;
    std::uniform_real_distribution<float> across(-half * 0.9f, half * 0.9f);
    std::uniform_real_distribution<float> small(-1, 1);
    std::vector<ColLine> rays;
    for (int i = 0; i < count; ++i) {
        const float x = across(random), z = across(random);
        switch (kind) {
            case kShort:
                rays.push_back({{x, 3, z}, {small(random), -5, small(random)}});
                break;
            case kVertical:
                rays.push_back({{x, 10, z}, {0, -20, 0}});
                break;
            case kDiagonal:
                rays.push_back({{-half + small(random), 6, -half + small(random)},
                                {2 * half * 0.9f + small(random), -8, 2 * half * 0.9f}});
                break;
        }
    }
    return rays;
}

// Every triangle of the mesh through the same triangle test, in index order.
bool BruteForce(const ColMesh& mesh, ColLine* sweep, float radius, ColHit* hit) {
    bool any = false;
    for (const ColTriangle& t : mesh.triangles) {
        ColVec3 c0 = mesh.vertices[t.corner0], c1 = mesh.vertices[t.corner1],
                c2 = mesh.vertices[t.corner2];
        if (ColSphereTriangle(hit, sweep, radius, &c0, &c1, &c2)) {
            any = true;
            hit->surface = t.surface;
            hit->triangle = t.index;
        }
    }
    return any;
}

template <RayKind kind, bool brute>
void BM_Ray(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Heightfield field(n);
    ColMesh* mesh = field.build();
    std::vector<ColLine> rays = Rays(n, kind, 256);
    ColVec3 zero{0, 0, 0};
    ColQuery* query = ColQueryNew(&zero, &zero, &zero);
    ColTransform transform = kIdentity;
    size_t i = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        ColLine& ray = rays[i++ % rays.size()];
        ColHit hit{1, {0, 0, 0}, 0, 0};
        const bool found =
            brute ? BruteForce(*mesh, &ray, 0, &hit)
                  : ColQueryPick(query, &ray, 0, &hit, &transform, mesh, kColMethodMesh);
        hits += found;
        benchmark::DoNotOptimize(hit);
    }
    state.counters["triangles"] = field.triangles;
    state.counters["hit_rate"] = double(hits) / double(state.iterations());
    state.SetItemsProcessed(state.iterations());
    ColQueryFree(query);
    ColMeshFree(mesh);
}

void RaySizes(benchmark::internal::Benchmark* b) {
    for (int n : {23, 45, 91, 181}) b->Arg(n);
}
BENCHMARK(BM_Ray<kShort, false>)->Name("BM_RayShort/tree")->Apply(RaySizes);
BENCHMARK(BM_Ray<kShort, true>)->Name("BM_RayShort/brute")->Apply(RaySizes);
BENCHMARK(BM_Ray<kVertical, false>)->Name("BM_RayVertical/tree")->Apply(RaySizes);
BENCHMARK(BM_Ray<kVertical, true>)->Name("BM_RayVertical/brute")->Apply(RaySizes);
BENCHMARK(BM_Ray<kDiagonal, false>)->Name("BM_RayDiagonal/tree")->Apply(RaySizes);
BENCHMARK(BM_Ray<kDiagonal, true>)->Name("BM_RayDiagonal/brute")->Apply(RaySizes);

// One entity update: a sphere of radius 0.5 moving about 2 units forward and down onto the
// field with response 2, detection and response passes until it stops, then finish.
template <bool brute>
void BM_SweptSphere(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Heightfield field(n);
    ColMesh* mesh = field.build();
    std::mt19937 random(9);
    const float half = float(n) / 2;
    std::uniform_real_distribution<float> across(-half * 0.9f, half * 0.9f);
    std::uniform_real_distribution<float> small(-1.5f, 1.5f);
    struct Move {
        ColVec3 from, to;
    };
    std::vector<Move> moves;
    for (int i = 0; i < 256; ++i) {
        const float x = across(random), z = across(random);
        moves.push_back({{x, 3, z}, {x + small(random), -1, z + small(random)}});
    }
    ColTransform transform = kIdentity;
    ColVec3 radii{0.5f, 0.5f, 0.5f};
    size_t i = 0;
    int64_t responses = 0;
    for (auto _ : state) {
        Move& m = moves[i++ % moves.size()];
        ColQuery* q = ColQueryNew(&m.to, &m.from, &radii);
        for (int pass = 0; pass < 10; ++pass) {
            ColHit hit{1, {0, 0, 0}, 0, 0};
            const bool found = brute ? BruteForce(*mesh, &q->sweep, q->radius, &hit)
                                     : ColQueryDetect(q, &hit, &transform, mesh, kColMethodMesh);
            if (!found) break;
            ++responses;
            if (!ColQueryRespond(q, &hit, 2)) break;
        }
        benchmark::DoNotOptimize(ColQueryFinish(q));
        ColQueryFree(q);
    }
    state.counters["triangles"] = field.triangles;
    state.counters["responses"] = double(responses) / double(state.iterations());
    state.SetItemsProcessed(state.iterations());
    ColMeshFree(mesh);
}
BENCHMARK(BM_SweptSphere<false>)->Name("BM_SweptSphere/tree")->Apply(RaySizes);
BENCHMARK(BM_SweptSphere<true>)->Name("BM_SweptSphere/brute")->Apply(RaySizes);

}  // namespace

BENCHMARK_MAIN();
