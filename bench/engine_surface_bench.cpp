// Surface and texture work without a GL context: filling a surface vertex by vertex (what a
// model loader or the character bridge does), rebuilding it without unused vertices, and the
// CPU side of texture loading (alpha from colour, power-of-two resize).

#include <benchmark/benchmark.h>

#include <memory>

#include "engine/surface.h"
#include "engine/texture.h"
#include "runtime/pixmap.h"

namespace {

// A grid of n x n vertices and 2 (n - 1)^2 triangles.
void FillGrid(TSurface& s, int n) {
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int v = s.AddVertex(float(x), float(y), 0.5f, x / float(n), y / float(n));
            s.VertexNormal(v, 0, 0, 1);
        }
    for (int y = 0; y + 1 < n; ++y)
        for (int x = 0; x + 1 < n; ++x) {
            const int a = y * n + x;
            s.AddTriangle(a, a + 1, a + n);
            s.AddTriangle(a + 1, a + n + 1, a + n);
        }
}

void BM_FillSurface(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        TSurface s;
        FillGrid(s, n);
        benchmark::DoNotOptimize(s.tris.data());
    }
    state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_FillSurface)->Arg(16)->Arg(128);

// Clearing and refilling one surface. ClearSurface empties the vertex and triangle arrays and
// sets their sizes back to one entry, so the refill grows them again step by step (the vectors
// keep their memory, so the growth re-sizes and zero-fills without reallocating); this measures
// that growth too.
void BM_ClearAndRefillSurface(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    TSurface s;
    for (auto _ : state) {
        s.ClearSurface(1, 1);
        FillGrid(s, n);
        benchmark::DoNotOptimize(s.vert_coords.data());
    }
    state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_ClearAndRefillSurface)->Arg(128);

void BM_RemoveVerts(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto base = TSurface::New();
    FillGrid(*base, n);
    for (auto _ : state) {
        state.PauseTiming();
        auto s = base->Copy();
        state.ResumeTiming();
        TSurface::RemoveVerts(s);
        benchmark::DoNotOptimize(s->no_verts);
    }
    state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_RemoveVerts)->Arg(128);

void BM_ApplyAlpha(benchmark::State& state) {
    auto p = rt::Pixmap::create(512, 512, rt::PixelFormat::RGB888);
    p->clear(0xFF336699);
    for (auto _ : state) benchmark::DoNotOptimize(TTexture::ApplyAlpha(p));
    state.SetItemsProcessed(state.iterations() * 512 * 512);
}
BENCHMARK(BM_ApplyAlpha);

void BM_AdjustPixmap(benchmark::State& state) {
    auto p = rt::Pixmap::create(300, 200, rt::PixelFormat::RGBA8888);
    p->clear(0xFF336699);
    for (auto _ : state) benchmark::DoNotOptimize(TTexture::AdjustPixmap(p));
    state.SetItemsProcessed(state.iterations() * 512 * 256);
}
BENCHMARK(BM_AdjustPixmap);

}  // namespace

BENCHMARK_MAIN();
