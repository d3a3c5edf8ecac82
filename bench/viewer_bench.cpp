// The bridge's per-frame work on the generated paladin (body, head and a sprung cape): one
// CB3DModel::Update (instance update, renderer copy-out into the engine surfaces, repainting),
// with the heap allocations of a steady frame (counted by replacing the global allocation
// functions of this program). No GL: drawing is measured by the engine's own benchmarks.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench/allocation_counter.h"
#include "engine/global.h"
#include "engine/surface.h"
#include "loading/load_core.h"
#include "loading/loader.h"
#include "viewer/model.h"

namespace {

std::string characterFile(const std::string& name) {
    return std::string(CHARVIEW_PROGRAM_DIR) + "/" + name;
}

std::shared_ptr<CB3DModel> paladin() {
    BridgeInit();
    LoaderInit();
    auto model = std::make_shared<CB3DModel>();
    model->SetSkeleton(LoadCoreSkeleton(characterFile("test.xsf")));
    model->AddMesh(LoadCoreMesh(characterFile("testp.xmf")));
    model->AddMesh(LoadCoreMesh(characterFile("paladin_cape1.xmf")));
    model->AddAnim(LoadCoreAnimation(characterFile("run.xaf"), model->Skele));
    model->Build();
    model->Animate(0);
    return model;
}

void BM_PaladinUpdate(benchmark::State& state) {
    std::shared_ptr<CB3DModel> model = paladin();
    if (!model->CModel) {
        state.SkipWithError("the paladin's files are missing");
        return;
    }
    model->Update(1.0f / 60.0f);  // the first frame sizes every array
    const long long before = bench::allocationsSoFar().count;
    long long frames = 0;
    for (auto _ : state) {
        model->Update(1.0f / 60.0f);
        ++frames;
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(bench::allocationsSoFar().count - before) / static_cast<double>(frames);
    int vertices = 0;
    for (const auto& mesh : model->Meshes)
        for (const auto& surface : mesh->surf) vertices += surface->no_verts;
    state.counters["vertices"] = vertices;
    state.SetItemsProcessed(state.iterations() * vertices);
}
BENCHMARK(BM_PaladinUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
