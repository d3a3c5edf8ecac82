// The render pass: one RenderWorld per iteration over a scene of n cubes (a quarter behind the
// camera and culled, a quarter transparent, sorted far to near) and a few sprites, with the heap
// allocations of a steady frame. Needs a display; without one it is skipped.

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/allocation_counter.h"
#include "engine/camera.h"
#include "engine/global.h"
#include "engine/light.h"
#include "engine/mesh.h"
#include "engine/sprite.h"
#include "runtime/graphics.h"

namespace {

// Arguments: number of cubes, anti-aliasing passes (0 off).
void BM_RenderWorld(benchmark::State& state) {
    EngineReset();
    TGlobal::Graphics3D(320, 240, 0, 2, 0, -1);
    if (TGlobal::window_opened != 1) {
        state.SkipWithError("no display");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    auto cam = TCamera::CreateCamera(nullptr);
    cam->PositionEntity(0, 0, -50);
    auto light = TLight::CreateLight(1, nullptr);
    std::vector<std::shared_ptr<TEntity>> scene;
    for (int i = 0; i < n; ++i) {
        auto cube = TMesh::CreateCube(nullptr);
        const float x = static_cast<float>(i % 20) * 3 - 30;
        const float y = static_cast<float>((i / 20) % 20) * 3 - 30;
        const float z = (i % 4 == 0) ? -100.0f : static_cast<float>(i % 7) * 5;
        cube->PositionEntity(x, y, z);
        if (i % 4 == 1) cube->EntityAlpha(0.5f);
        scene.push_back(cube);
    }
    for (int i = 0; i < 8; ++i) {
        auto sprite = TSprite::CreateSprite(nullptr);
        sprite->PositionEntity(static_cast<float>(i) * 4 - 16, 10, 0);
        sprite->RotateSprite(static_cast<float>(i) * 10);
        scene.push_back(sprite);
    }
    TGlobal::AntiAlias(static_cast<int32_t>(state.range(1)));
    TGlobal::RenderWorld();  // first frame: bounds, node pool
    glFinish();
    const long long before = bench::allocationsSoFar().count;
    for (auto _ : state) {
        TGlobal::RenderWorld();
        glFinish();
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(bench::allocationsSoFar().count - before) /
        static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * n);
    scene.clear();
    cam.reset();
    light.reset();
    EngineReset();
    rt::endGraphics();
}
BENCHMARK(BM_RenderWorld)
    ->Args({100, 0})
    ->Args({1000, 0})
    ->Args({100, 4})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
