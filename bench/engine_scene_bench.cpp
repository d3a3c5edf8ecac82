// Scene-graph work the engine does every frame: moving and turning entities (each change
// recomputes the world matrices of the whole subtree), converting points between entity spaces
// and the camera's sphere-against-frustum test. No GL context is needed.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/camera.h"
#include "engine/global.h"
#include "engine/light.h"

namespace {

// A root with `count` descendants: chains of four under each of count / 4 children.
std::shared_ptr<TPivot> makeTree(int count) {
    auto root = TPivot::CreatePivot();
    for (int i = 0; i < count / 4; ++i) {
        TEntity* parent = root.get();
        for (int depth = 0; depth < 4; ++depth) {
            auto p = TPivot::CreatePivot(parent);
            p->PositionEntity(1.0f + depth, 0.5f * i, -2.0f);
            p->RotateEntity(5.0f * depth, 10.0f * i, 0);
            parent = p.get();
        }
    }
    return root;
}

void BM_TurnRootOfTree(benchmark::State& state) {
    EngineReset();
    auto root = makeTree(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        root->TurnEntity(0.1f, 1.0f, 0.0f);
        benchmark::DoNotOptimize(root->child_list.back()->mat.grid[3][0]);
    }
    state.SetItemsProcessed(state.iterations() * (state.range(0) + 1));
    EngineReset();
}
BENCHMARK(BM_TurnRootOfTree)->Arg(0)->Arg(100)->Arg(1000);

// What the programs do with their camera every frame while keys are held.
void BM_FlyCamera(benchmark::State& state) {
    EngineReset();
    auto cam = TPivot::CreatePivot();
    cam->PositionEntity(0, 30, -125);
    for (auto _ : state) {
        cam->MoveEntity(0, 0, 1);
        cam->TurnEntity(0, 1, 0);
        benchmark::DoNotOptimize(cam->mat.grid[3][2]);
    }
    EngineReset();
}
BENCHMARK(BM_FlyCamera);

void BM_TFormPointBetweenEntities(benchmark::State& state) {
    EngineReset();
    auto root = makeTree(8);
    TEntity* a = root->GetChild(1)->GetChild(1)->GetChild(1).get();
    TEntity* b = root->GetChild(2)->GetChild(1).get();
    for (auto _ : state) {
        TEntity::TFormPoint(1, 2, 3, a, b);
        benchmark::DoNotOptimize(TEntity::tformed_x);
    }
    EngineReset();
}
BENCHMARK(BM_TFormPointBetweenEntities);

// One camera's frustum test of 1000 pivots spread around it.
void BM_EntityInFrustum1000(benchmark::State& state) {
    EngineReset();
    TGlobal::graphics_width = 1024;
    TGlobal::graphics_height = 768;
    auto cam = TCamera::CreateCamera();
    // A 90-degree perspective looking down -z in GL terms.
    const float n = 1, f = 1000, r = 1, t = 0.75f;
    float proj[16] = {
        n / r, 0, 0, 0, 0, n / t, 0, 0, 0, 0, -(f + n) / (f - n), -1, 0, 0, -2 * f * n / (f - n),
        0};
    float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    cam->ExtractFrustumFrom(view, proj);
    std::vector<std::shared_ptr<TPivot>> pivots;
    for (int i = 0; i < 1000; ++i) {
        auto p = TPivot::CreatePivot();
        p->PositionEntity(float(i % 40 - 20) * 10, float(i / 40 % 5) * 10,
                          float(i / 200) * 100 - 150);
        p->MeshCullRadius(2);
        pivots.push_back(p);
    }
    for (auto _ : state) {
        int visible = 0;
        for (const auto& p : pivots) visible += cam->EntityInFrustum(p.get()) > 0;
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    EngineReset();
}
BENCHMARK(BM_EntityInFrustum1000);

}  // namespace

BENCHMARK_MAIN();
