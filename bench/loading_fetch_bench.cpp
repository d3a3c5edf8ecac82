// Throughput of the HTTP client over loopback: a URL downloaded to a file, a form posted with a
// file part, and a long reply split into lines. Each runs against a small server on 127.0.0.1
// in the same process, so the figures are the client's and the loopback's costs together.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "loading/http_client.h"
#include "runtime/files.h"
#include "runtime/stream.h"
#include "tests/runtime/loopback_server.h"

namespace {

using testing_support::HttpReply;
using testing_support::LoopbackServer;

// Times the HTTP client against a LoopbackServer in this same process, built by serveAlways, which
// answers every request with one fixed reply. A download writes a body of range(0) bytes to a file
// in a ScratchFolder. A form post sends one text input and a file part read from disk. A plain
// send counts the lines of a long reply. Each benchmark stops its server after its loop and
// reports the body bytes, not the headers, as bytes processed.
constexpr int kMaxConnections = 100000;
constexpr int kServerLifeMs = 600000;

// A scratch folder, removed with what it holds.
struct ScratchFolder {
    ScratchFolder() {
        path = std::filesystem::temp_directory_path() / "charview-fetch-bench";
        std::filesystem::create_directories(path);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string file(const char* name) const { return (path / name).string(); }
    std::filesystem::path path;
};

// The reply is captured by value and the request text is ignored, so every connection gets the
// same bytes.
std::unique_ptr<LoopbackServer> serveAlways(std::string reply) {
    return std::make_unique<LoopbackServer>(
        [reply](const std::string&, LoopbackServer&) { return LoopbackServer::Reply{reply}; },
        kMaxConnections, kServerLifeMs);
}

void BM_DownloadFile(benchmark::State& state) {
    const std::string body(static_cast<size_t>(state.range(0)), 'p');
    auto server = serveAlways(HttpReply(body));
    ScratchFolder folder;
    const std::string url = "http://" + server->address() + "/p.pak";
    const std::string target = folder.file("p.pak");
    for (auto _ : state) {
        // Each iteration overwrites the same target file, and any result other than 1 marks the
        // run as failed.
        if (DownloadFile(url, target) != 1) state.SkipWithError("download failed");
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    server->stop();
}
BENCHMARK(BM_DownloadFile)->Arg(64 << 10)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

void BM_FormPostWithFile(benchmark::State& state) {
    ScratchFolder folder;
    const std::string path = folder.file("upload.bin");
    {
        auto out = rt::writeStream(path);
        const std::string bytes(static_cast<size_t>(state.range(0)), 'u');
        out->writeBytes(bytes.data(), bytes.size());
    }
    auto server = serveAlways(HttpReply("ok"));
    for (auto _ : state) {
        tsendhttp form;
        form.addinput("a", "1");
        form.addfile("upload", path);
        if (form.send("127.0.0.1", server->port(), "/form").size() != 4)
            state.SkipWithError("post failed");
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    server->stop();
}
BENCHMARK(BM_FormPostWithFile)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_ReplyLines(benchmark::State& state) {
    std::string body;
    // Whole entries are appended until the body reaches range(0) bytes, so it can end up a little
    // longer, and the byte count below uses body.size() for that reason.
    while (body.size() < static_cast<size_t>(state.range(0)))
        body += "<entry file=\"http://h/p.pak\" id=\"12\"/>\r\n";
    auto server = serveAlways(HttpReply(body));
    size_t lines = 0;
    for (auto _ : state) {
        tsendhttp form;
        lines = form.send("127.0.0.1", server->port(), "/form").size();
        benchmark::DoNotOptimize(lines);
    }
    // Only the last iteration's line count is reported.
    state.counters["lines"] = static_cast<double>(lines);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body.size()));
    server->stop();
}
BENCHMARK(BM_ReplyLines)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
