// The HTTP client's reply handling. A server on 127.0.0.1 answers each request with the input
// bytes and closes; the client reads them three ways a program does: a body through an
// "http://" stream, the size from a HEAD request, and the lines of a form post's reply. Every
// exchange ends (quiet or short replies within the time limits set here) and never keeps more
// than the reply held (bytes above 127 come back as two-byte UTF-8 characters).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "loading/http_client.h"
#include "runtime/bank.h"
#include "runtime/socket.h"
#include "runtime/stream.h"
#include "tests/runtime/loopback_server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = [] {
        rt::initNetworkStreams();
        rt::NetLimits limits = rt::netLimits();
        limits.connectTimeoutMs = 300;
        limits.ioTimeoutMs = 100;
        limits.deadlineMs = 150;
        rt::setNetLimits(limits);
        return true;
    }();
    (void)started;
    const std::string reply(reinterpret_cast<const char*>(data), size);
    testing_support::LoopbackServer server(
        [&](const std::string&, testing_support::LoopbackServer&) {
            return testing_support::LoopbackServer::Reply{reply};
        },
        3, 3000);
    // Without a server no reply is read and every input would pass: that is a failure of the run.
    if (server.port() == 0) {
        std::fprintf(stderr, "http_reply_fuzz: the loopback server cannot listen on 127.0.0.1\n");
        std::abort();
    }
    const std::string url = "http://" + server.address() + "/character.xmf";

    if (auto body = rt::loadBank(url)) FUZZ_CHECK(body->size() <= size);
    const int32_t announced = GetRemoteFileSize(url);
    FUZZ_CHECK(announced >= -1);
    tsendhttp form;
    form.addinput("name", "value");
    size_t kept = 0;
    for (const std::string& line : form.send("127.0.0.1", server.port(), "/post"))
        kept += line.size();
    FUZZ_CHECK(kept <= 2 * size);
    server.stop();
    // A loopback that listens but lets no connection through would read no reply either.
    if (server.requests().empty()) {
        std::fprintf(stderr, "http_reply_fuzz: no request reached the loopback server\n");
        std::abort();
    }
    return 0;
}
