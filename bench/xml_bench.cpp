// Parse throughput and memory of the XML library, against two peer libraries on the same input.
//
// Inputs: (a) a large XML file of this machine that the text reader accepts (or a copy that a
// peer library normalised), (b) a generated document shaped like a character mesh file, about
// 20 MB. Each library is timed parsing the input and freeing the whole tree. Throughput counts
// the input bytes per second; memory is what the parse allocates, in bytes and in allocations
// per element.
//
// For ratios, run pinned to one idle core with interleaved repetitions and compare medians:
//   taskset -c 7 xml_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/allocation_counter.h"
#include "runtime/bank.h"
#include "runtime/text.h"
#include "xml/document.h"

#if XML_BENCH_PUGIXML
#include <pugixml.hpp>
#endif
#if XML_BENCH_TINYXML2
#include <tinyxml2.h>
#endif

// ---- Counting allocations -----------------------------------------------------------------

namespace {

#if XML_BENCH_PUGIXML
void* pugiAlloc(size_t size) {
    return bench::countedAlloc(size);
}
void pugiFree(void* p) {
    std::free(p);
}
const bool g_pugiCounted = (pugi::set_memory_management_functions(pugiAlloc, pugiFree), true);
#endif

// ---- Inputs -------------------------------------------------------------------------------

struct Input {
    std::string name;
    std::shared_ptr<rt::Bank> bank;
    int32_t elements = 0;
};

bool ourReaderAccepts(const rt::Bank& bank, int32_t& elements) {
    try {
        xmlDocument document;
        document.Load(bank);
        elements = document.NodeCount();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::shared_ptr<rt::Bank> bankOf(const std::string& bytes) {
    auto bank = std::make_shared<rt::Bank>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), bank->data());
    return bank;
}

// The largest of a few well-known big XML files, or of the first XML files found.
Input realFile() {
    namespace fs = std::filesystem;
    std::vector<fs::path> candidates = {"/usr/share/vulkan/registry/vk.xml",
                                        "/usr/share/mime/packages/freedesktop.org.xml"};
    std::error_code error;
    size_t seen = 0;
    for (fs::recursive_directory_iterator it("/usr/share",
                                             fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator() && seen < 2000; it.increment(error)) {
        if (it->path().extension() == ".xml") {
            ++seen;
            std::error_code ignored;
            if (it->file_size(ignored) > 256 * 1024) candidates.push_back(it->path());
        }
    }
    Input best;
    for (const auto& path : candidates) {
        auto bank = rt::loadBank(path.string());
        if (!bank || (best.bank && bank->size() <= best.bank->size())) continue;
        int32_t elements = 0;
        if (ourReaderAccepts(*bank, elements)) {
            best = {path.string(), bank, elements};
            continue;
        }
#if XML_BENCH_PUGIXML
        // A copy written back by a peer library: comments gone, attributes double-quoted.
        pugi::xml_document peer;
        if (peer.load_buffer(bank->data(), bank->size())) {
            struct Collect : pugi::xml_writer {
                std::string bytes;
                void write(const void* data, size_t size) override {
                    bytes.append(static_cast<const char*>(data), size);
                }
            } collect;
            peer.save(collect, "  ", pugi::format_default | pugi::format_no_declaration);
            auto normalised = bankOf(collect.bytes);
            if (normalised->size() > (best.bank ? best.bank->size() : 0) &&
                ourReaderAccepts(*normalised, elements))
                best = {path.string() + " (normalised)", normalised, elements};
        }
#endif
    }
    return best;
}

// A character-mesh-like document: vertices with positions, normals, texture coordinates and
// influences, then faces, written by the text writer (CR LF lines, indented).
Input meshDocument() {
    xmlDocument document;
    auto header = document.Root();
    header->Name = "MESH";
    header->Attribute("NUMSUBMESH", 1)->Value = "1";
    auto submesh = header->AddNode("SUBMESH", AS_CHILD);
    const int vertices = 61000;
    submesh->Attribute("NUMVERTICES", 1)->Value = std::to_string(vertices);
    submesh->Attribute("NUMFACES", 1)->Value = std::to_string(vertices);
    submesh->Attribute("MATERIAL", 1)->Value = "0";
    uint32_t seed = 12345;
    const auto number = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return rt::floatToText(static_cast<float>(static_cast<int32_t>(seed >> 8) % 200000) /
                               65536.0f);
    };
    for (int v = 0; v < vertices; ++v) {
        auto vertex = submesh->AddNode("VERTEX", AS_CHILD);
        vertex->Attribute("ID", 1)->Value = std::to_string(v);
        vertex->Attribute("NUMINFLUENCES", 1)->Value = "2";
        vertex->AddNode("POS", AS_CHILD)->Value = number() + " " + number() + " " + number();
        vertex->AddNode("NORM", AS_CHILD)->Value = number() + " " + number() + " " + number();
        vertex->AddNode("TEXCOORD", AS_CHILD)->Value = number() + " " + number();
        for (int k = 0; k < 2; ++k) {
            auto influence = vertex->AddNode("INFLUENCE", AS_CHILD);
            influence->Attribute("ID", 1)->Value = std::to_string((v + k) % 40);
            influence->Value = k ? "0.25" : "0.75";
        }
    }
    for (int f = 0; f < vertices; ++f)
        submesh->AddNode("FACE", AS_CHILD)->Attribute("VERTEXID", 1)->Value =
            std::to_string(f) + " " + std::to_string((f + 1) % vertices) + " " +
            std::to_string((f + 2) % vertices);
    auto bank = std::make_shared<rt::Bank>();
    document.Save(*bank, XML_FORMAT_TEXT);
    // A header element in front of the main one, as character files have it.
    std::string_view text = bank->view();
    const std::string_view declaration = "<?xml version=\"1.0\"?>\r\n";
    text.remove_prefix(declaration.size());
    const std::string bytes = std::string(declaration) +
                              "<HEADER MAGIC=\"XMF\" VERSION=\"919\"/>\r\n" + std::string(text);
    return {"generated mesh", bankOf(bytes), document.NodeCount()};
}

const Input& input(int which) {
    static const Input real = realFile();
    static const Input mesh = meshDocument();
    return which == 0 ? real : mesh;
}

void describe(benchmark::State& state, const Input& in, const bench::Allocations& allocated) {
    state.SetLabel(in.name);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(in.bank->size()));
    state.counters["MB"] = static_cast<double>(in.bank->size()) / 1e6;
    state.counters["elements"] = in.elements;
    state.counters["bytes/element"] = static_cast<double>(allocated.bytes) / in.elements;
    state.counters["allocs/element"] = static_cast<double>(allocated.count) / in.elements;
}

// ---- Benchmarks ---------------------------------------------------------------------------

// Each library parses the input and frees the whole tree, both timed. parseAndFree(in) returns
// false when the library refuses the input.
template <typename ParseAndFree>
void runParseAndFree(benchmark::State& state, const ParseAndFree& parseAndFree) {
    const Input& in = input(static_cast<int>(state.range(0)));
    if (!in.bank) return state.SkipWithError("no input");
    const bench::Allocations allocated = bench::allocationsOf([&] { parseAndFree(in); });
    for (auto _ : state)
        if (!parseAndFree(in)) return state.SkipWithError("the library refused the input");
    describe(state, in, allocated);
}

void BM_xml_parse_and_free(benchmark::State& state) {
    runParseAndFree(state, [](const Input& in) {
        xmlDocument document;
        document.Load(*in.bank);
        benchmark::DoNotOptimize(document._RootNode.get());
        return true;
    });
}
BENCHMARK(BM_xml_parse_and_free)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

#if XML_BENCH_PUGIXML
void BM_pugixml_parse_and_free(benchmark::State& state) {
    runParseAndFree(state, [](const Input& in) {
        pugi::xml_document document;
        const bool parsed = document.load_buffer(in.bank->data(), in.bank->size());
        benchmark::DoNotOptimize(document.first_child().internal_object());
        return parsed;
    });
}
BENCHMARK(BM_pugixml_parse_and_free)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif

#if XML_BENCH_TINYXML2
void BM_tinyxml2_parse_and_free(benchmark::State& state) {
    runParseAndFree(state, [](const Input& in) {
        tinyxml2::XMLDocument document;
        const bool parsed = document.Parse(reinterpret_cast<const char*>(in.bank->data()),
                                           in.bank->size()) == tinyxml2::XML_SUCCESS;
        benchmark::DoNotOptimize(document.FirstChild());
        return parsed;
    });
}
BENCHMARK(BM_tinyxml2_parse_and_free)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
