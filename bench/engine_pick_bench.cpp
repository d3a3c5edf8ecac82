// Picking and the collision pass: rays against many pickable spheres and against a sphere mesh,
// and a collision pass of moving balls over a floor grid (with the heap allocations of a
// steady pass). No GL context is needed.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/allocation_counter.h"
#include "engine/collision_front.h"
#include "engine/global.h"
#include "engine/light.h"
#include "engine/mesh.h"
#include "engine/pick.h"
#include "engine/surface.h"

namespace {

// A flat n x n grid of 1-unit cells in the plane y = 0, centred on the origin, facing up.
std::shared_ptr<TMesh> floorGrid(int n) {
    auto mesh = TMesh::CreateMesh();
    auto surf = mesh->CreateSurface();
    const float h = n / 2.0f;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x) surf->AddVertex(x - h, 0, z - h);
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            const int v = z * (n + 1) + x;
            surf->AddTriangle(v, v + n + 1, v + 1);
            surf->AddTriangle(v + 1, v + n + 1, v + n + 2);
        }
    return mesh;
}

void BM_LinePickSpheres(benchmark::State& state) {
    EngineReset();
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        auto p = TPivot::CreatePivot();
        p->PositionEntity(static_cast<float>(i % 10) * 3, 0, static_cast<float>(i / 10) * 3 + 5);
        p->EntityPickMode(1);
    }
    for (auto _ : state) benchmark::DoNotOptimize(TPick::LinePick(0.5f, 0, 0, 0, 0, 100));
    state.SetItemsProcessed(state.iterations() * count);
    EngineReset();
}
BENCHMARK(BM_LinePickSpheres)->Arg(100)->Arg(1000);

void BM_LinePickMesh(benchmark::State& state) {
    EngineReset();
    auto mesh = TMesh::CreateSphere(static_cast<int32_t>(state.range(0)));
    mesh->EntityPickMode(2);
    mesh->PositionEntity(0, 0, 10);
    TPick::LinePick(0.3f, 0.2f, 0, 0, 0, 20);  // builds the collision mesh
    for (auto _ : state) benchmark::DoNotOptimize(TPick::LinePick(0.3f, 0.2f, 0, 0, 0, 20));
    state.counters["triangles"] = mesh->CountTriangles();
    EngineReset();
}
BENCHMARK(BM_LinePickMesh)->Arg(16)->Arg(64);

// Balls of type 1 slide over a floor grid of type 2 (response 2), each moved every pass.
void BM_CollisionPass(benchmark::State& state) {
    EngineReset();
    auto floor = floorGrid(40);
    floor->EntityType(2);
    TGlobal::Collisions(1, 2, 2, 2);
    const int count = static_cast<int>(state.range(0));
    std::vector<std::shared_ptr<TPivot>> balls;
    for (int i = 0; i < count; ++i) {
        auto p = TPivot::CreatePivot();
        p->PositionEntity(static_cast<float>(i % 10) * 3 - 15, 1.0f,
                          static_cast<float>(i / 10) * 3 - 15);
        p->EntityType(1);
        balls.push_back(p);
    }
    UpdateCollisions();
    long long allocations = 0, passes = 0;
    float step = 0.05f;
    for (auto _ : state) {
        for (auto& b : balls) b->TranslateEntity(step, -0.1f, 0);
        step = -step;
        const long long before = bench::allocationsSoFar().count;
        UpdateCollisions();
        allocations += bench::allocationsSoFar().count - before;
        ++passes;
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["allocs_per_pass"] = passes ? static_cast<double>(allocations) / passes : 0;
    state.counters["impacts"] = balls[0]->CountCollisions();
    EngineReset();
}
BENCHMARK(BM_CollisionPass)->Arg(10)->Arg(100);

}  // namespace

BENCHMARK_MAIN();
