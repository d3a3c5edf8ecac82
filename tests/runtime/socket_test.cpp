/*
 * Tests the runtime's network side: host-name resolution, host:port splitting, and the "tcp::" and
 * "http::" stream protocols. Each protocol test runs against a LoopbackServer built from a handler
 * that replyWith makes, so the server answers with canned bytes and records the request text it
 * received. Each network test calls rt::initNetworkStreams before opening a URL. Tests that need
 * short waits or tight size limits install them with NetLimitsScope. After the client is done, the
 * test joins or stops the server and checks the recorded requests, and refused cases expect a null
 * stream or a false copy.
 */
#include "runtime/socket.h"

#include <gtest/gtest.h>

#include "runtime/bank.h"
#include "runtime/files.h"
#include "runtime/stream.h"
#include "tests/runtime/loopback_server.h"
#include "tests/support/allocation_watch.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::HttpReply;
using testing_support::LoopbackServer;
using testing_support::NetLimitsScope;
using testing_support::TempFolder;

// Short waits, so the tests of slow and silent peers end quickly.
rt::NetLimits quickLimits() {
    // The 3000 ms holds used in the refusal test outlast the 1000 ms ioTimeoutMs set here.
    rt::NetLimits limits;
    limits.connectTimeoutMs = 2000;
    limits.ioTimeoutMs = 1000;
    limits.deadlineMs = 5000;
    return limits;
}

// The handler ignores the request text and the server and gives the same Reply every time. It
// captures bytes by value, so it stays valid after the caller's string is gone.
LoopbackServer::Handler replyWith(std::string bytes, int holdMs = 0) {
    return [bytes, holdMs](const std::string&, LoopbackServer&) {
        return LoopbackServer::Reply{bytes, holdMs};
    };
}

// A loopback port that nothing listens on.
int closedPort() {
    // Listening on port 0 lets the system pick a free loopback port. Closing the socket leaves
    // that port with no listener, so a connect to it is refused.
    auto socket = rt::TcpSocket::create();
    EXPECT_TRUE(socket && socket->listen(rt::kLoopbackAddress, 0));
    const int port = socket->localPort();
    socket->close();
    return port;
}

TEST(Socket, ResolvesLoopbackNamesAndRefusesMalformedOnes) {
    EXPECT_EQ(rt::resolveHostName("127.0.0.1"), rt::kLoopbackAddress);
    EXPECT_EQ(rt::resolveHostName("localhost"), rt::kLoopbackAddress);
    // Empty names, embedded spaces, CR LF sequences and whitespace-only names all give 0, the
    // failure value.
    for (const char* bad : {"", "local host", "localhost\r\nX: y", "\t"})
        EXPECT_EQ(rt::resolveHostName(bad), 0u) << bad;
    // The explicit length of 11 keeps the embedded NUL, so a name that reads as "localhost" up to
    // the NUL is still refused.
    EXPECT_EQ(rt::resolveHostName(std::string_view("localhost\0x", 11)), 0u);
}

TEST(Socket, SplitsHostAndPort) {
    // text is parsed with defaultPort used when no port is given; host and port are the expected
    // outputs, compared only when ok.
    struct Case {
        const char* text;
        int defaultPort;
        bool ok;
        const char* host;
        int port;
    } cases[] = {
        {"example", 80, true, "example", 80},
        {"127.0.0.1:8080", 80, true, "127.0.0.1", 8080},
        {"h:65535", 80, true, "h", 65535},
        {"h:0", 80, false, "", 0},
        {"h:65536", 80, false, "", 0},
        {"h:", 80, false, "", 0},
        {"h:8x", 80, false, "", 0},
        {":80", 80, false, "", 0},
        {"", 80, false, "", 0},
        {"a b:80", 80, false, "", 0},
        {"h\r\n:80", 80, false, "", 0},
        {"h", 0, false, "", 0},
    };
    // The cases show the port must be digits in 1..65535, and the host and an explicit port must
    // be non-empty. A default port of 0 with no explicit port also fails.
    for (const Case& c : cases) {
        std::string host;
        int port = -1;
        EXPECT_EQ(rt::splitHostPort(c.text, c.defaultPort, host, port), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        }
    }
}

TEST(Socket, TcpStreamCarriesLinesBothWays) {
    rt::initNetworkStreams();
    LoopbackServer server(replyWith("hello\r\nworld\n\xE9"), 1);
    // "tcp::" followed by host:port opens a raw connection for both reading and writing.
    auto stream = rt::openStream("tcp::" + server.address(), true, true);
    ASSERT_TRUE(stream);
    // writeLine ends each line with CR LF, which is why the server records "PING /
    // HTTP/1.0\r\n\r\n".
    stream->writeLine("PING / HTTP/1.0");
    stream->writeLine("");
    // readLine drops the CR before the LF, so "hello\r\n" and "world\n" read the same way.
    EXPECT_EQ(stream->readLine(), "hello");
    EXPECT_EQ(stream->readLine(), "world");
    // eof stays false while the final 0xE9 byte, which has no line end, is still unread.
    EXPECT_FALSE(stream->eof());
    EXPECT_EQ(stream->readLine(), "\u00E9");  // a byte is the character of the same code
    EXPECT_TRUE(stream->eof());
    stream->close();
    server.join();
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], "PING / HTTP/1.0\r\n\r\n");

    EXPECT_FALSE(rt::openStream("tcp::127.0.0.1:" + std::to_string(closedPort()), true, true));
    EXPECT_FALSE(rt::openStream("tcp::127.0.0.1", true, true));  // no port
}

TEST(Socket, HttpStreamCopiesTheBodyOfAUrl) {
    rt::initNetworkStreams();
    std::string body;
    // k*7 with an odd factor cycles through all 256 byte values, including NUL, CR and LF, so the
    // body is truly binary.
    for (int k = 0; k < 300000; ++k) body += static_cast<char>((k * 7) & 0xFF);
    TempFolder folder;
    // Runs once with a Content-Length header and once without, so the body is read both by count
    // and up to the close of the connection.
    for (const bool withLength : {true, false}) {
        LoopbackServer server(replyWith(HttpReply(body, "200 OK", withLength)), 1);
        const std::string target = folder.file("copy.bin");
        ASSERT_TRUE(rt::copyFile("http::" + server.address() + "/dir/pkg.bin", target));
        auto copy = rt::loadBank(target);
        ASSERT_TRUE(copy);
        EXPECT_TRUE(copy->view() == body) << "with length " << withLength;
        server.join();
        ASSERT_EQ(server.requests().size(), 1u);
        // The client sends an HTTP/1.0 GET with the URL's path and a Host header, and nothing
        // else.
        EXPECT_EQ(server.requests()[0],
                  "GET /dir/pkg.bin HTTP/1.0\r\nHost: " + server.address() + "\r\n\r\n");
    }
}

TEST(Socket, HttpStreamRefusesBadRepliesAndCutBodies) {
    rt::initNetworkStreams();
    rt::NetLimits limits = quickLimits();
    // The 2000-byte header, the Content-Length of 1001 and the 1001-byte body without a length are
    // each chosen to pass one of these limits by a margin.
    limits.maxHeaderBytes = 1024;
    limits.maxBodyBytes = 1000;
    NetLimitsScope scope(limits);
    TempFolder folder;
    const std::string target = folder.file("copy.bin");
    struct Case {
        const char* what;
        std::string reply;
        int holdMs;
    } cases[] = {
        {"not found", HttpReply("missing", "404 Not Found"), 0},
        {"no status", "hello\r\n\r\nbody", 0},
        {"closed in the head", "HTTP/1.0 200 OK\r\nContent-Le", 0},
        {"nothing at all", "", 0},
        {"body cut short", "HTTP/1.0 200 OK\r\nContent-Length: 50\r\n\r\nonly this", 0},
        {"length above the limit", "HTTP/1.0 200 OK\r\nContent-Length: 1001\r\n\r\nx", 0},
        {"huge length", "HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", 0},
        {"negative length", "HTTP/1.0 200 OK\r\nContent-Length: -1\r\n\r\nx", 0},
        {"two lengths", "HTTP/1.0 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nxy", 0},
        {"chunked", "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\n\r\n", 0},
        {"head too long", "HTTP/1.0 200 OK\r\nX: " + std::string(2000, 'a') + "\r\n\r\nx", 0},
        {"body without length above the limit", "HTTP/1.0 200 OK\r\n\r\n" + std::string(1001, 'b'),
         0},
        {"silent server", "", 3000},
        {"slow head", HttpReply("late"), 3000},
    };
    for (const Case& c : cases) {
        LoopbackServer server(replyWith(c.reply, c.holdMs), 1, 5000);
        // Removes the file left by an earlier case, so each case starts without a target.
        rt::deleteFile(target);
        EXPECT_FALSE(rt::copyFile("http::" + server.address() + "/x", target)) << c.what;
        server.stop();
    }
    // Within the limits, the same reply forms are read.
    LoopbackServer server(replyWith("HTTP/1.1 200 OK\nContent-Length:  3 \n\nabcdef"), 1);
    auto stream = rt::openStream("http::" + server.address() + "/x", true, false);
    ASSERT_TRUE(stream);
    // The length is read despite HTTP/1.1, LF-only line ends and spaces around the value.
    EXPECT_EQ(stream->size(), 3);
    auto bank = rt::loadBank(*stream);
    ASSERT_TRUE(bank);
    EXPECT_EQ(bank->view(), "abc");  // bytes past the announced body are not part of it
}

// A length the reply announces is a claim, not memory to set aside: a few bytes announcing
// 900 MB cost no more than the bytes that came.
TEST(Socket, AnAnnouncedLengthIsNotAllocatedBeforeItsBytesArrive) {
    rt::initNetworkStreams();
    NetLimitsScope scope(quickLimits());
    LoopbackServer server(
        replyWith("HTTP/1.0 200 OK\r\nContent-Length: 900000000\r\n\r\nonly this"), 1);
    // The peak is only checked where the watch can measure it. 32 MiB is far below the 900 MB
    // announced.
    testing_support::AllocationWatch watch;
    // Only "only this" arrives before the close, so the load fails as a cut body.
    EXPECT_FALSE(rt::loadBank("http::" + server.address() + "/x"));
    if (watch.available()) {
        EXPECT_LT(watch.peak(), 32u * 1024 * 1024);
    }
}

TEST(Socket, HttpUrlsThatCouldSplitTheRequestAreNotSent) {
    rt::initNetworkStreams();
    LoopbackServer server(replyWith(HttpReply("x")), 1, 2000);
    // The paths hold a CR LF header injection, a space and an embedded NUL.
    for (const std::string& path :
         {std::string("/a\r\nX-Injected: 1"), std::string("/a b"), std::string("/a\0b", 4)})
        EXPECT_FALSE(rt::openStream("http::" + server.address() + path, true, false));
    EXPECT_FALSE(rt::openStream("http::127.0.0.1\r\nX: y/a", true, false));
    // Opening write-only is refused, since the http protocol gives no upload.
    EXPECT_FALSE(rt::openStream("http::" + server.address() + "/a", false, true));  // no upload
    EXPECT_FALSE(
        rt::openStream("http::127.0.0.1:" + std::to_string(closedPort()) + "/a", true, false));
    server.stop();
    // No request was recorded, so every bad URL was refused before anything reached the server.
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
