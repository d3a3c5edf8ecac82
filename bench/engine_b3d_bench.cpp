// Loading B3D models: a character-sized model shaped the way common exporters write one (keys
// from frame 1) and a large one, both written by our own chunk writer, loaded and freed by our
// loader and, side by side on the same files, by assimp's importer (raw import, no
// post-processing) when it is installed. No GL context needed: the models' texture is absent.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/b3d_loader.h"
#include "engine/global.h"
#include "engine/mesh.h"
#include "tests/support/b3d_writer.h"

#ifdef B3D_BENCH_ASSIMP
#include <assimp/scene.h>
#include <assimp/Importer.hpp>
#endif

namespace {

// The model files, written once into a folder of their own.
struct Models {
    std::filesystem::path folder;
    std::string small, large;

    Models() {
        folder = std::filesystem::temp_directory_path() / "charview-b3d-bench";
        std::filesystem::create_directories(folder);
        b3d_writer::Character s;  // about 170 vertices, 6 bones, 220 frames
        s.bones = 6;
        s.rings_per_bone = 2;
        s.ring_verts = 13;
        s.frames = 220;
        small = Write("small.b3d", s.Write());
        b3d_writer::Character l;  // about 10k vertices, 30 bones, 200 frames
        l.bones = 30;
        l.rings_per_bone = 6;
        l.ring_verts = 55;
        l.frames = 200;
        large = Write("large.b3d", l.Write());
    }
    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

const Models& models() {
    static const Models m;
    return m;
}

const std::string& pick(int which) {
    return which == 0 ? models().small : models().large;
}

void BM_Ours(benchmark::State& state) {
    EngineInit();
    EngineReset();
    const std::string& path = pick(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto mesh = TModel::LoadAnimB3D(path, nullptr);
        if (!mesh) {
            state.SkipWithError("not loaded");
            break;
        }
        mesh->FreeEntity();
    }
    state.SetLabel(state.range(0) == 0 ? "small" : "large");
}
BENCHMARK(BM_Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

#ifdef B3D_BENCH_ASSIMP
void BM_Assimp(benchmark::State& state) {
    const std::string& path = pick(static_cast<int>(state.range(0)));
    Assimp::Importer importer;
    for (auto _ : state) {
        if (!importer.ReadFile(path, 0)) {
            state.SkipWithError(importer.GetErrorString());
            break;
        }
        importer.FreeScene();
    }
    state.SetLabel(state.range(0) == 0 ? "small" : "large");
}
BENCHMARK(BM_Assimp)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
