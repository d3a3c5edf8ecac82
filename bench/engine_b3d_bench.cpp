// Loading B3D models: a character-sized model shaped the way common exporters write one (keys
// from frame 1), a large one, and a skinned model with a long animation keyed only at its key
// frames (100 bones x 3,600 frames, a key every 120), all written by our own chunk writer,
// loaded and freed by our loader and, side by side on the same files, by assimp's importer (raw
// import, no post-processing) when it is installed; and the refusal of a small file whose bones
// claim key slots far past the loader's ceiling. No GL context needed: the models' texture is
// absent.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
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
    std::string small, large, sparse, claims;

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
        b3d_writer::SkinnedModel k;  // 400 vertices, 100 bones, 3,600 frames keyed every 120
        sparse = Write("sparse.b3d", k.Write());
        // 1,000 bones of the longest animation: 1,000 x 2^20 key slots claimed in 8 KB.
        using b3d_writer::chunk;
        std::string body = chunk("MESH", b3d_writer::Bytes().i(-1).b) +
                           chunk("ANIM", b3d_writer::Bytes().i(0).i(TModel::kMaxFrames).f(30).b);
        for (int b = 0; b < 1000; ++b) body += chunk("BONE", "");
        claims = Write("claims.b3d", b3d_writer::file(body));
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
    return which == 0 ? models().small : which == 1 ? models().large : models().sparse;
}
const char* label(int which) {
    return which == 0 ? "small" : which == 1 ? "large" : "sparse";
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
    state.SetLabel(label(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_Ours)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The refusal allocates the key arrays of the bones that fit under the ceiling, then stops.
void BM_OursRefusesClaimsPastTheKeyCeiling(benchmark::State& state) {
    EngineInit();
    EngineReset();
    for (auto _ : state) {
        try {
            TModel::LoadAnimB3D(models().claims, nullptr);
            state.SkipWithError("loaded");
            break;
        } catch (const std::runtime_error&) {
        }
    }
}
BENCHMARK(BM_OursRefusesClaimsPastTheKeyCeiling)->Unit(benchmark::kMillisecond);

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
    state.SetLabel(label(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_Assimp)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
