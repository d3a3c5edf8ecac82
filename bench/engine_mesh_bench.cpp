// Meshes: building primitives, smoothing normals, bounds, merging, walking many surfaces, and
// drawing a character-sized mesh every frame from client arrays and from vertex buffers (with the
// heap allocations of a steady frame). The drawing benchmarks need a display; without one they are
// skipped.

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/allocation_counter.h"
#include "engine/global.h"
#include "engine/hardware_info.h"
#include "engine/mesh.h"
#include "engine/surface.h"
#include "runtime/graphics.h"

namespace {

// A flat n x n grid of cells in one surface: (n + 1)^2 vertices, 2 n^2 triangles.
std::shared_ptr<TMesh> Grid(int n) {
    auto m = TMesh::CreateMesh();
    auto s = m->CreateSurface();
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            s->AddVertex(-1 + 2.0f * static_cast<float>(i) / static_cast<float>(n),
                         -1 + 2.0f * static_cast<float>(j) / static_cast<float>(n),
                         0.01f * static_cast<float>((i * 7 + j * 3) % 5), 0, 0);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
            s->AddTriangle(a, c, d);
            s->AddTriangle(a, d, b);
        }
    return m;
}

void BM_CreateSphere(benchmark::State& state) {
    EngineInit();
    const auto segments = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        auto m = TMesh::CreateSphere(segments);
        benchmark::DoNotOptimize(m.get());
        m->FreeEntity();
    }
}
BENCHMARK(BM_CreateSphere)->Arg(8)->Arg(32);

void BM_UpdateNormals(benchmark::State& state) {
    EngineInit();
    auto m = Grid(static_cast<int>(state.range(0)));
    for (auto _ : state) m->UpdateNormals();
    state.SetItemsProcessed(state.iterations() * m->CountTriangles());
    m->FreeEntity();
}
BENCHMARK(BM_UpdateNormals)->Arg(40);

void BM_GetBounds(benchmark::State& state) {
    EngineInit();
    auto m = Grid(100);
    for (auto _ : state) {
        m->reset_bounds = 1;
        m->GetBounds();
        benchmark::DoNotOptimize(m->cull_radius);
    }
    state.SetItemsProcessed(state.iterations() * m->CountVertices());
    m->FreeEntity();
}
BENCHMARK(BM_GetBounds);

void BM_AddMesh(benchmark::State& state) {
    EngineInit();
    auto src = Grid(40);
    for (auto _ : state) {
        auto target = TMesh::New();
        src->AddMesh(target.get());
        benchmark::DoNotOptimize(target.get());
    }
    state.SetItemsProcessed(state.iterations() * src->CountVertices());
    src->FreeEntity();
}
BENCHMARK(BM_AddMesh);

// Counting the vertices of a mesh of n surfaces: a loop over the surfaces by number, as
// CountVertices, TransformMesh and the other whole-mesh operations walk them.
void BM_CountVerticesOfManySurfaces(benchmark::State& state) {
    EngineInit();
    auto m = TMesh::New();
    for (int64_t i = 0; i < state.range(0); ++i) m->CreateSurface()->AddVertex(0, 0, 0);
    for (auto _ : state) benchmark::DoNotOptimize(m->CountVertices());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CountVerticesOfManySurfaces)->Arg(10)->Arg(1000);

// One draw per iteration of a mesh of 2 n^2 triangles; arg 1 selects vertex buffers.
void BM_DrawMesh(benchmark::State& state) {
    static const bool opened =
        rt::graphics(256, 256, 0, 0, rt::kGraphicsBackBuffer | rt::kGraphicsDepthBuffer);
    if (!opened) {
        state.SkipWithError("no display");
        return;
    }
    rt::makeGraphicsCurrent();
    EngineInit();
    THardwareInfo::GetInfo();
    TGlobal::EnableStates();
    TGlobal::use_vbo = static_cast<int32_t>(state.range(1));
    auto m = Grid(static_cast<int>(state.range(0)));
    m->UpdateNormals();
    m->EntityFX(1);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    m->Update();  // first draw: buffers created and filled
    glFinish();
    const long long before = bench::allocationsSoFar().count;
    for (auto _ : state) {
        // What the character bridge does each frame: new positions and normals marked dirty.
        m->GetSurface(1)->reset_vbo |= TSurface::kVboCoords | TSurface::kVboNormals;
        m->Update();
        glFinish();
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(bench::allocationsSoFar().count - before) /
        static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * m->CountTriangles());
    m->FreeEntity();
    TGlobal::use_vbo = 0;
}
BENCHMARK(BM_DrawMesh)->Args({32, 0})->Args({32, 1})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
