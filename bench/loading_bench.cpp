// Character file readers: the whole paladin (five files, as the viewer loads them) and a
// generated mesh of 100k vertices, each from byte banks already in memory. The XML parse alone
// is measured on the same mesh, so the readers' own share shows as the difference.
//
//   build/<dir>/bench/loading_bench --benchmark_counters_tabular=true
//
// bytes_per_second is the size of the files read per second.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "anim/core_animation.h"
#include "anim/core_material.h"
#include "anim/core_mesh.h"
#include "anim/core_skeleton.h"
#include "loading/load_core.h"
#include "runtime/bank.h"
#include "xml/document.h"

namespace {

std::shared_ptr<rt::Bank> bankOf(const std::string& text) {
    auto bank = std::make_shared<rt::Bank>(text.size());
    std::copy(text.begin(), text.end(), reinterpret_cast<char*>(bank->data()));
    return bank;
}

std::string fixed(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6f", value);
    return buffer;
}

// A mesh of `vertices` vertices in two submeshes, each vertex with a position, a normal, one
// texture coordinate and two influences, about two faces per vertex, and in the first submesh
// one morph target that moves every vertex.
std::string generatedMesh(int vertices) {
    std::string text = "<HEADER MAGIC=\"XMF\" VERSION=\"919\"/>\r\n<MESH NUMSUBMESH=\"2\">\r\n";
    const int perSubmesh[2] = {vertices / 2, vertices - vertices / 2};
    for (int s = 0; s < 2; ++s) {
        const int n = perSubmesh[s];
        const int faces = 2 * (n - 2);
        text += "<SUBMESH NUMVERTICES=\"" + std::to_string(n) + "\" NUMFACES=\"" +
                std::to_string(faces) + "\" material=\"" + std::to_string(s) +
                "\" NUMLODSTEPS=\"0\" NUMSPRINGS=\"0\" NUMMORPHS=\"" + (s == 0 ? "1" : "0") +
                "\" NUMTEXCOORDS=\"1\">\r\n";
        for (int i = 0; i < n; ++i) {
            const double a = i * 0.001;
            text += "<VERTEX ID=\"" + std::to_string(i) + "\" NUMINFLUENCES=\"2\">\r\n<POS>" +
                    fixed(a) + " " + fixed(1.0 - a) + " " + fixed(a * 0.5) + "</POS>\r\n<NORM>" +
                    fixed(0.577) + " " + fixed(0.577) + " " + fixed(-0.577) +
                    "</NORM>\r\n<TEXCOORD>" + fixed(a) + " " + fixed(1 - a) +
                    "</TEXCOORD>\r\n<INFLUENCE ID=\"" + std::to_string(i % 30) + "\">" +
                    fixed(0.75) + "</INFLUENCE>\r\n<INFLUENCE ID=\"" +
                    std::to_string((i + 1) % 30) + "\">" + fixed(0.25) +
                    "</INFLUENCE>\r\n</VERTEX>\r\n";
        }
        if (s == 0) {
            text += "<MORPH NAME=\"bulge\" NUMBLENDVERTS=\"" + std::to_string(n) + "\">\r\n";
            // Blend vertices in descending id order: the worst case for a scan per id.
            for (int i = n - 1; i >= 0; --i)
                text += "<BLENDVERTEX VERTEXID=\"" + std::to_string(i) + "\">\r\n<POSITION>" +
                        fixed(i * 0.002) + " 1 0</POSITION>\r\n<NORMAL>0 1 0</NORMAL>\r\n" +
                        "</BLENDVERTEX>\r\n";
            text += "</MORPH>\r\n";
        }
        for (int f = 0; f < faces; ++f) {
            const int a = (f / 2) % (n - 2);
            text += "<FACE VERTEXID=\"" + std::to_string(a) + " " + std::to_string(a + 1) + " " +
                    std::to_string(a + 2) + "\"/>\r\n";
        }
        text += "</SUBMESH>\r\n";
    }
    return text + "</MESH>\r\n";
}

const std::shared_ptr<rt::Bank>& mesh100k() {
    static const std::shared_ptr<rt::Bank> bank = bankOf(generatedMesh(100000));
    return bank;
}

void BM_LoadMesh100k(benchmark::State& state) {
    const auto& bank = mesh100k();
    for (auto _ : state) {
        auto mesh = LoadCoreMesh(bank);
        if (!mesh) state.SkipWithError("mesh refused");
        benchmark::DoNotOptimize(mesh);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bank->size()));
    state.counters["MB"] = static_cast<double>(bank->size()) / 1e6;
}
BENCHMARK(BM_LoadMesh100k)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ParseMesh100kXmlOnly(benchmark::State& state) {
    const auto& bank = mesh100k();
    for (auto _ : state) {
        xmlDocument document;
        document.Load(*bank);
        benchmark::DoNotOptimize(document.Root());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bank->size()));
}
BENCHMARK(BM_ParseMesh100kXmlOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The paladin as the viewer loads it, from the files the character generator wrote into the
// programs' folder.
struct Paladin {
    std::shared_ptr<rt::Bank> skeleton, body, cape, run, chest;
    size_t bytes() const {
        return skeleton->size() + body->size() + cape->size() + run->size() + chest->size();
    }
};

const Paladin* paladin() {
    static const Paladin files = [] {
        const std::string folder = CHARVIEW_PROGRAM_DIR "/";
        return Paladin{rt::loadBank(folder + "test.xsf"), rt::loadBank(folder + "testp.xmf"),
                       rt::loadBank(folder + "paladin_cape1.xmf"), rt::loadBank(folder + "run.xaf"),
                       rt::loadBank(folder + "paladin_chest.xrf")};
    }();
    if (!files.skeleton || !files.body || !files.cape || !files.run || !files.chest) return nullptr;
    return &files;
}

void BM_LoadPaladin(benchmark::State& state) {
    const Paladin* files = paladin();
    if (!files) {
        state.SkipWithError("the generated paladin files are missing (build the characters)");
        return;
    }
    for (auto _ : state) {
        auto skeleton = LoadCoreSkeleton(files->skeleton);
        auto body = LoadCoreMesh(files->body);
        auto cape = LoadCoreMesh(files->cape);
        auto run = LoadCoreAnimation(files->run, skeleton);
        auto chest = LoadCoreMaterial(files->chest);
        if (!skeleton || !body || !cape || !run || !chest) state.SkipWithError("file refused");
        benchmark::DoNotOptimize(chest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * files->bytes()));
    state.counters["MB"] = static_cast<double>(files->bytes()) / 1e6;
}
BENCHMARK(BM_LoadPaladin)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
