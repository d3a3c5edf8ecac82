// Parse throughput and memory of the XML library, against two peer libraries on the same input.
//
// Inputs: (a) a large XML file of this machine that the text reader accepts (or a copy that a
// peer library normalised), (b) a generated document shaped like a character mesh file, about
// 20 MB. Each library is timed parsing the input and freeing the whole tree. Throughput counts
// the input bytes per second; memory is what the parse allocates, in bytes and in allocations
// per element.
//
// Steady state: the benchmarks below load one input many times in one process. That process has
// built both inputs first (and freed a 20 MB document and the buffers it was written into), so
// glibc's malloc has raised its mmap and trim thresholds and keeps a large heap: the loads it
// times pay almost no page faults. For ratios, run pinned to one idle core with interleaved
// repetitions and compare medians:
//   taskset -c 7 xml_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true
//
// First load in a fresh process: two modes outside Google Benchmark, driven by
// bench/xml_first_load.sh, which runs many fresh processes in turns and prints medians:
//   xml_bench --write_inputs=DIR              writes the two inputs, as the benchmarks parse
//                                             them, to DIR/real.xml and DIR/mesh.xml
//   xml_bench --fresh=LIBRARY [--loads=N] FILE
//                                             reads FILE, then loads it with LIBRARY (ours,
//                                             pugixml or tinyxml2) and frees the tree N times
//                                             (default 1), one line per load: CPU and wall
//                                             time and the minor page faults it took
// A fresh process reads its file into one block allocated up front (served by mmap, outside the
// heap) and frees nothing large before the first load, so that load meets malloc as a program
// meets it: an empty heap and glibc's default thresholds, unless GLIBC_TUNABLES sets them.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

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

// ---- Parse and free ----------------------------------------------------------------------

// Each library parses the bytes and frees the whole tree; false when it refuses them.
bool oursParseAndFree(const rt::Bank& bytes) {
    xmlDocument document;
    document.Load(bytes);
    benchmark::DoNotOptimize(document._RootNode.get());
    return true;
}

#if XML_BENCH_PUGIXML
bool pugixmlParseAndFree(const rt::Bank& bytes) {
    pugi::xml_document document;
    const bool parsed = document.load_buffer(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(document.first_child().internal_object());
    return parsed;
}
#endif

#if XML_BENCH_TINYXML2
bool tinyxml2ParseAndFree(const rt::Bank& bytes) {
    tinyxml2::XMLDocument document;
    const bool parsed = document.Parse(reinterpret_cast<const char*>(bytes.data()), bytes.size()) ==
                        tinyxml2::XML_SUCCESS;
    benchmark::DoNotOptimize(document.FirstChild());
    return parsed;
}
#endif

struct Library {
    std::string_view name;
    bool (*parseAndFree)(const rt::Bank&);
};

constexpr Library kLibraries[] = {
    {"ours", oursParseAndFree},
#if XML_BENCH_PUGIXML
    {"pugixml", pugixmlParseAndFree},
#endif
#if XML_BENCH_TINYXML2
    {"tinyxml2", tinyxml2ParseAndFree},
#endif
};

// ---- Steady state -------------------------------------------------------------------------

void runParseAndFree(benchmark::State& state, bool (*parseAndFree)(const rt::Bank&)) {
    const Input& in = input(static_cast<int>(state.range(0)));
    if (!in.bank) return state.SkipWithError("no input");
    const bench::Allocations allocated = bench::allocationsOf([&] { parseAndFree(*in.bank); });
    for (auto _ : state)
        if (!parseAndFree(*in.bank)) return state.SkipWithError("the library refused the input");
    describe(state, in, allocated);
}

void BM_xml_parse_and_free(benchmark::State& state) {
    runParseAndFree(state, oursParseAndFree);
}
BENCHMARK(BM_xml_parse_and_free)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

#if XML_BENCH_PUGIXML
void BM_pugixml_parse_and_free(benchmark::State& state) {
    runParseAndFree(state, pugixmlParseAndFree);
}
BENCHMARK(BM_pugixml_parse_and_free)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif

#if XML_BENCH_TINYXML2
void BM_tinyxml2_parse_and_free(benchmark::State& state) {
    runParseAndFree(state, tinyxml2ParseAndFree);
}
BENCHMARK(BM_tinyxml2_parse_and_free)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif

// ---- First load in a fresh process --------------------------------------------------------

bool writeFile(const std::filesystem::path& path, const rt::Bank& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// --write_inputs=DIR: the inputs the benchmarks parse, as files for fresh processes.
int writeInputs(const std::filesystem::path& folder) {
    for (int which = 0; which < 2; ++which) {
        const Input& in = input(which);
        const auto path = folder / (which == 0 ? "real.xml" : "mesh.xml");
        if (!in.bank || !writeFile(path, *in.bank)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s: %s, %zu bytes\n", path.c_str(), in.name.c_str(), in.bank->size());
    }
    return 0;
}

// The whole file in one bank whose size is known before it is allocated: a bank that grew while
// reading would free its smaller blocks, and freeing a block malloc had mapped raises glibc's
// mmap and trim thresholds before the load is timed.
std::shared_ptr<rt::Bank> readWhole(const char* path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) return nullptr;
    auto bank = std::make_shared<rt::Bank>(size);
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return nullptr;
    const bool read = std::fread(bank->data(), 1, size, file) == size;
    std::fclose(file);
    return read ? bank : nullptr;
}

double cpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// --fresh=LIBRARY [--loads=N] FILE: N loads of FILE, the first one in a fresh heap.
int freshLoads(std::string_view library, int loads, const char* path) {
    const Library* chosen = nullptr;
    for (const Library& each : kLibraries)
        if (each.name == library) chosen = &each;
    if (!chosen) {
        std::fprintf(stderr, "no library %.*s in this build\n", static_cast<int>(library.size()),
                     library.data());
        return 2;
    }
    const auto bank = readWhole(path);
    if (!bank) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return 1;
    }
    for (int load = 1; load <= loads; ++load) {
        const long faults = minorFaults();
        const double cpu = cpuMilliseconds();
        const auto wall = std::chrono::steady_clock::now();
        const bool parsed = chosen->parseAndFree(*bank);
        const std::chrono::duration<double, std::milli> wallTime =
            std::chrono::steady_clock::now() - wall;
        const double cpuTime = cpuMilliseconds() - cpu;
        if (!parsed) {
            std::fprintf(stderr, "%.*s refused %s\n", static_cast<int>(chosen->name.size()),
                         chosen->name.data(), path);
            return 1;
        }
        std::printf("load %d cpu_ms %.3f wall_ms %.3f minor_faults %ld\n", load, cpuTime,
                    wallTime.count(), minorFaults() - faults);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (first.starts_with("--write_inputs=")) return writeInputs(first.substr(15));
    if (first.starts_with("--fresh=")) {
        int loads = 1;
        const char* path = nullptr;
        for (int i = 2; i < argc; ++i) {
            const std::string_view arg = argv[i];
            if (arg.starts_with("--loads="))
                loads = std::atoi(argv[i] + 8);
            else
                path = argv[i];
        }
        if (!path || loads < 1) {
            std::fprintf(stderr, "usage: %s --fresh=LIBRARY [--loads=N] FILE\n", argv[0]);
            return 2;
        }
        return freshLoads(first.substr(8), loads, path);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
