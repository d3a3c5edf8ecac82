/*
 * Tests for the HTTP client: tsendhttp multipart form posts, host name resolution,
 * GetRemoteFileSize, DownloadFile, and two small helpers. Most tests start a LoopbackServer whose
 * handler builds the reply bytes, run the client against its port, and compare both the lines the
 * client returns and the exact request bytes the server recorded. Recorded requests are read only
 * after join() or stop(). NetLimitsScope sets timeouts and size limits for one scope, so failure
 * cases end within seconds. rt::setHostResolver swaps the name look-up, and each test resets it to
 * an empty hook before it ends.
 */
#include "loading/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "runtime/bank.h"
#include "runtime/files.h"
#include "runtime/socket.h"
#include "runtime/stream.h"
#include "tests/runtime/loopback_server.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::HttpReply;
using testing_support::LogCapture;
using testing_support::LoopbackServer;
using testing_support::NetLimitsScope;
using testing_support::TempFolder;

// Each form part opens with this line, and the body ends with it followed by "--\r\n\r\n". It is
// 43 characters long, as the length checks at the end of SendsTheFormWithItsExactLength work out.
const std::string kDelimiter = "-----------------------------23281168279961";

// Short limits in milliseconds: 2 s to connect, 1 s for any one wait, 5 s for the whole exchange.
// Tests copy and tighten these.
rt::NetLimits quickLimits() {
    rt::NetLimits limits;
    limits.connectTimeoutMs = 2000;
    limits.ioTimeoutMs = 1000;
    limits.deadlineMs = 5000;
    return limits;
}

// The bytes are captured by value, so the handler stays usable after this call. It ignores the
// request and gives the same reply every time.
LoopbackServer::Handler replyWith(std::string bytes, int holdMs = 0) {
    return [bytes, holdMs](const std::string&, LoopbackServer&) {
        return LoopbackServer::Reply{bytes, holdMs};
    };
}

// ASSERT_TRUE in a void helper returns early from it if the stream cannot be opened.
void writeFile(const std::string& path, const std::string& bytes) {
    auto out = rt::writeStream(path);
    ASSERT_TRUE(out);
    out->writeBytes(bytes.data(), bytes.size());
}

std::string readFile(const std::string& path) {
    auto bank = rt::loadBank(path);
    return bank ? std::string(bank->view()) : std::string("<none>");
}

// Listening on port 0 lets the system pick a free port. Closing it leaves a port with nothing
// behind it, for connection-failure cases.
int closedPort() {
    auto socket = rt::TcpSocket::create();
    EXPECT_TRUE(socket && socket->listen(rt::kLoopbackAddress, 0));
    const int port = socket->localPort();
    socket->close();
    return port;
}

// The request head that send writes for a body of the given length.
std::string requestHead(const std::string& path, size_t length) {
    // The request line carries the absolute URL. Content-Length must equal the body's byte count
    // exactly.
    return "POST http://127.0.0.1" + path +
           " HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: Zorvik\r\n"
           "Content-Type: multipart/form-data; boundary=---------------------------23281168279961"
           "\r\nContent-Length: " +
           std::to_string(length) + "\r\n\r\n";
}

TEST(HttpForm, SendsTheFormWithItsExactLength) {
    TempFolder folder;
    std::string picture;
    // 5000 bytes cycle through every byte value, including NUL, CR and LF, so the upload must be
    // copied unchanged.
    for (int k = 0; k < 5000; ++k) picture += static_cast<char>(k % 256);  // more than a block
    const std::string picturePath = folder.file("pic.JPEG");
    writeFile(picturePath, picture);
    // The file name holds a quote, CR and LF, to check how filename= is written.
    const std::string oddPath = folder.file("a\"\r\nb.txt");
    writeFile(oddPath, "odd");

    // fill adds parts to a fresh form; body is the exact body expected after the request head.
    struct Case {
        const char* what;
        std::function<void(tsendhttp&)> fill;
        std::string body;
    } cases[] = {
        {"no parts", [](tsendhttp&) {}, kDelimiter + "--\r\n\r\n"},
        {"one field", [](tsendhttp& form) { form.addinput("a", "b"); },
         kDelimiter + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nb\r\n" + kDelimiter +
             "--\r\n\r\n"},
        {"8-bit value, empty value",
         [](tsendhttp& form) {
             form.addinput("v", "caf\u00E9");
             form.addinput("e", "");
         },
         kDelimiter + "\r\nContent-Disposition: form-data; name=\"v\"\r\n\r\ncaf\xE9\r\n" +
             kDelimiter + "\r\nContent-Disposition: form-data; name=\"e\"\r\n\r\n\r\n" +
             kDelimiter + "--\r\n\r\n"},
        {"a file between fields",
         [&](tsendhttp& form) {
             form.addinput("x", "1");
             form.addfile("upload", picturePath);
             // The expected body shows values with CR LF sent as they are, unlike names.
             form.addinput("y", "two\r\nlines");
         },
         kDelimiter + "\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\n1\r\n" + kDelimiter +
             "\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"pic.JPEG\"\r\n"
             "Content-Type: image/jpg\r\n\r\n" +
             picture + "\r\n" + kDelimiter +
             "\r\nContent-Disposition: form-data; name=\"y\"\r\n\r\ntwo\r\nlines\r\n" + kDelimiter +
             "--\r\n\r\n"},
        {"names that would end their header line or quotes",
         [&](tsendhttp& form) {
             // In the expected body a quote, CR and LF in a name or file name appear as %22, %0D
             // and %0A, so nothing ends the quoted value or its header line.
             form.addinput("n\"\r\nX-Evil: 1", "v");
             form.addfile("f\n", oddPath);
         },
         kDelimiter +
             "\r\nContent-Disposition: form-data; name=\"n%22%0D%0AX-Evil: 1\"\r\n\r\nv\r\n" +
             kDelimiter +
             "\r\nContent-Disposition: form-data; name=\"f%0A\"; filename=\"a%22%0D%0Ab.txt\"\r\n"
             "Content-Type: text/txt\r\n\r\nodd\r\n" +
             kDelimiter + "--\r\n\r\n"},
    };
    // Each case gets its own server and form, so each recorded request holds one case only.
    for (const Case& c : cases) {
        LoopbackServer server(replyWith(HttpReply("ok")), 1);
        tsendhttp form;
        c.fill(form);
        const std::vector<std::string> reply = form.send("127.0.0.1", server.port(), "/form");
        EXPECT_EQ(reply,
                  (std::vector<std::string>{"HTTP/1.0 200 OK", "Content-Length: 2", "", "ok"}))
            << c.what;
        // The server is joined before its recorded requests are read.
        server.join();
        ASSERT_EQ(server.requests().size(), 1u) << c.what;
        EXPECT_TRUE(server.requests()[0] == requestHead("/form", c.body.size()) + c.body) << c.what;
    }
    // The two lengths given as examples of the form's arithmetic.
    EXPECT_EQ(cases[0].body.size(), 49u);
    // 141 = 43 (delimiter) + 2 (CR LF) + 40 (the Content-Disposition line) + 4 (CR LF CR LF) + 1
    // ("b") + 2 + 43 + 6 ("--" and two CR LF). The empty form's 49 is 43 + 6.
    EXPECT_EQ(cases[1].body.size(), 141u);
}

TEST(HttpForm, RequestsThatCannotBeSentSafelyAreRefusedBeforeConnecting) {
    TempFolder folder;
    const std::string forged = folder.file("forged.txt");
    // The delimiter straddles the file's first 4096-byte block.
    writeFile(forged, std::string(4090, 'a') + "\r\n" + kDelimiter + "\r\nContent-Disposition: x");
    LoopbackServer server(replyWith(HttpReply("ok")), 1, 3000);
    const std::string port = std::to_string(server.port());

    tsendhttp valueForm;
    valueForm.addinput("a",
                       "x\r\n" + kDelimiter + "\r\nContent-Disposition: form-data; name=\"admin\"");
    // A value holding a delimiter line followed by a forged part header makes send return no
    // lines.
    EXPECT_TRUE(valueForm.send("127.0.0.1", server.port(), "/form").empty());

    tsendhttp fileForm;
    ASSERT_TRUE(fileForm.addfile("f", forged));
    EXPECT_TRUE(fileForm.send("127.0.0.1", server.port(), "/form").empty());

    // A content type is written unquoted: one that could end its header line is refused.
    const std::string picture = folder.file("p.png");
    writeFile(picture, "png");
    // Each content type is refused: one with CR LF and a second header, one with a bare LF, and
    // one with the DEL byte 0x7F.
    for (const char* type : {"image/png\r\nX-Evil: 1", "image/png\n", "a\x7F"}) {
        tsendhttp typeForm;
        ASSERT_TRUE(typeForm.addfile("f", picture));
        // The content type addfile chose is overwritten after the fact, straight in the stored
        // input.
        typeForm.inputs.back()->filecontenttype = type;
        EXPECT_TRUE(typeForm.send("127.0.0.1", server.port(), "/form").empty()) << type;
    }

    tsendhttp form;
    form.addinput("a", "b");
    // A path with CR LF, a path with a space, and an empty path are all refused.
    for (const std::string path : {"/a\r\nX-Evil: 1", "/a b", ""})
        EXPECT_TRUE(form.send("127.0.0.1", server.port(), path).empty()) << path;
    EXPECT_TRUE(form.send("127.0.0.1\r\nX-Evil: 1", server.port(), "/a").empty());
    // No request reaching the server shows that all of these were refused before any connection
    // was made.
    server.stop();
    EXPECT_TRUE(server.requests().empty());
}

TEST(HttpForm, ReplyIsSplitIntoLines) {
    // The reply is split at each LF, with one CR dropped just before it. Other CRs stay. The text
    // after the last LF is a line even when it is empty, so "" gives one empty line and "\n\n" at
    // the end gives two.
    struct Case {
        std::string reply;
        std::vector<std::string> lines;
    } cases[] = {
        {"HTTP/1.0 200 OK\r\na\nb", {"HTTP/1.0 200 OK", "a", "b"}},
        {"HTTP/1.0 200 OK\r\n", {"HTTP/1.0 200 OK", ""}},
        {"", {""}},  // closed without a reply
        {"a\r\r\nb\rc\n\n", {"a\r", "b\rc", "", ""}},
        {"\xE9\xFF\n", {"\u00E9\u00FF", ""}},
    };
    // The last case expects bytes \xE9 and \xFF to come back as characters U+00E9 and U+00FF, one
    // byte per character. This matches the 8-bit value case in SendsTheFormWithItsExactLength.
    for (const Case& c : cases) {
        LoopbackServer server(replyWith(c.reply), 1);
        tsendhttp form;
        EXPECT_EQ(form.send("127.0.0.1", server.port(), "/"), c.lines);
    }
}

TEST(HttpForm, NoConnectionAndHostileRepliesGiveNoLines) {
    NetLimitsScope scope([] {
        rt::NetLimits limits = quickLimits();
        // A reply over 1000 bytes gives no lines.
        limits.maxReplyBytes = 1000;
        return limits;
    }());
    tsendhttp form;
    form.addinput("a", "b");
    EXPECT_TRUE(form.send("127.0.0.1", closedPort(), "/").empty());
    EXPECT_TRUE(form.send("", 80, "/").empty());         // no address: nothing to connect to
    EXPECT_TRUE(form.send("0.0.0.0", 80, "/").empty());  // address 0 is no host either
    {
        // This reply is 1001 bytes, one over the limit.
        LoopbackServer server(replyWith(std::string(1001, 'x')), 1);
        EXPECT_TRUE(form.send("127.0.0.1", server.port(), "/").empty()) << "too long";
    }
    {
        // The reply is held back 3000 ms, beyond quickLimits' 1000 ms wait for one read.
        LoopbackServer server(replyWith("HTTP/1.0 200 OK\r\n", 3000), 1, 5000);
        EXPECT_TRUE(form.send("127.0.0.1", server.port(), "/").empty()) << "silent";
    }
    {
        // Every byte in good time, but the whole reply far past the deadline.
        NetLimitsScope deadline([] {
            rt::NetLimits limits = quickLimits();
            // Only the whole-exchange deadline is cut; the 1000 ms per-read wait stays as it was.
            limits.deadlineMs = 1500;
            return limits;
        }());
        LoopbackServer server(
            [](const std::string&, LoopbackServer&) {
                return LoopbackServer::Reply{std::string(200, 'x'), 0, 20};
            },
            1, 6000);
        EXPECT_TRUE(form.send("127.0.0.1", server.port(), "/").empty()) << "trickling";
        server.stop();
    }
    {
        LoopbackServer server(replyWith(std::string(1000, '\n')), 1);
        // Exactly 1000 bytes is still accepted: 1000 LFs split into 1000 empty lines plus the
        // empty text after the last one, 1001 in all.
        EXPECT_EQ(form.send("127.0.0.1", server.port(), "/").size(), 1001u) << "at the limit";
    }
}

// A server that takes a request one byte at a time: it holds an upload open for as long as the
// client lets it, until it gives up itself giveUpMs after the connection came (or once told the
// test is done).
class SlowReader {
public:
    // If the socket cannot be created or cannot listen, port_ stays 0 and no thread starts. The
    // destructor checks joinable for that case.
    explicit SlowReader(int giveUpMs) {
        listener_ = rt::TcpSocket::create();
        if (!listener_ || !listener_->listen(rt::kLoopbackAddress, 0)) return;
        port_ = listener_->localPort();
        thread_ = std::thread([this, giveUpMs] {
            std::shared_ptr<rt::TcpSocket> connection;
            // Waits up to 60 s, in 100 ms accepts, for the one connection, and leaves early once
            // done_ is set.
            for (int waited = 0; !connection && !done_ && waited < 60000; waited += 100)
                connection = listener_->accept(100);
            // The server's patience is counted from when the connection came in, not from
            // construction.
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(giveUpMs);
            char byte;
            while (connection && !done_ && std::chrono::steady_clock::now() < end) {
                // One byte per loop with a 20 ms pause takes roughly 50 bytes a second. A 16 MiB
                // upload then fills the socket buffers and the client's writes block.
                if (connection->receive(&byte, 1, 20) > 0) ++taken_;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            // gaveUp_ is true only if the loop ended without done_: patience ran out, or no
            // connection came.
            gaveUp_ = !done_;
        });
    }
    ~SlowReader() {
        // done_ is set before join, so the thread leaves its loop within one accept or receive
        // wait.
        done_ = true;
        if (thread_.joinable()) thread_.join();
    }
    int port() const { return port_; }
    bool gaveUp() const { return gaveUp_; }
    void finish() { done_ = true; }

private:
    std::shared_ptr<rt::TcpSocket> listener_;
    int port_ = 0;
    std::atomic<bool> done_{false};
    std::atomic<bool> gaveUp_{false};
    std::atomic<long> taken_{0};
    std::thread thread_;
};

TEST(HttpForm, AServerThatReadsSlowlyCannotHoldAnUploadPastTheDeadline) {
    TempFolder folder;
    // Far more than the socket buffers between the two ends can hold.
    const std::string big = folder.file("big.bin");
    // 16 MiB of data.
    writeFile(big, std::string(16 * 1024 * 1024, 'b'));
    NetLimitsScope scope([] {
        rt::NetLimits limits = quickLimits();
        limits.ioTimeoutMs = 30000;  // each wait alone would outlast the server's patience
        // The deadline is 1000 ms, against 10000 ms of server patience and a 30000 ms per-write
        // wait, so only the deadline can end the upload in time.
        limits.deadlineMs = 1000;
        return limits;
    }());
    SlowReader server(10000);
    tsendhttp form;
    ASSERT_TRUE(form.addfile("upload", big));
    LogCapture log;
    // A write abandoned at the deadline throws rt::StreamWriteError instead of returning no lines.
    EXPECT_THROW(form.send("127.0.0.1", server.port(), "/form"), rt::StreamWriteError);
    // The client gave up at its deadline, not the server at the end of its patience.
    EXPECT_FALSE(server.gaveUp());
    EXPECT_TRUE(log.contains("HTTP request abandoned: the exchange passed its deadline"));
    server.finish();
}

// A host-name look-up that waits until the test lets it go.
class SlowResolver {
public:
    SlowResolver() {
        // The hook holds its own reference to State, so State stays alive for as long as any copy
        // of the hook exists. Each look-up waits up to 20 s for open and then answers the loopback
        // address.
        rt::setHostResolver([state = state_](const std::string&) {
            std::unique_lock lock(state->mutex);
            state->released.wait_for(lock, std::chrono::seconds(20), [&] { return state->open; });
            return rt::kLoopbackAddress;
        });
    }
    ~SlowResolver() {
        // The hook is removed first, then open is set and waiters are woken, so a look-up still
        // blocked returns at once.
        rt::setHostResolver({});
        std::lock_guard lock(state_->mutex);
        state_->open = true;
        state_->released.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable released;
        bool open = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

TEST(HttpForm, AHostLookUpThatTakesTooLongFailsTheRequest) {
    NetLimitsScope scope([] {
        rt::NetLimits limits = quickLimits();
        // 300 ms is far below the hook's 20 s wait, so the look-up times out.
        limits.resolveTimeoutMs = 300;
        return limits;
    }());
    LoopbackServer server(replyWith(HttpReply("ok")), 1, 5000);
    tsendhttp form;
    form.addinput("a", "b");
    {
        SlowResolver slow;
        LogCapture log;
        EXPECT_TRUE(form.send("packages.test", server.port(), "/form").empty());
        EXPECT_TRUE(log.contains("Host look-up timed out: packages.test"));
        EXPECT_TRUE(log.contains("HTTP request failed: no address for packages.test"));
        // An unresolved name gives address 0 from ressolvename as well.
        EXPECT_EQ(tsendhttp::ressolvename("packages.test"), 0);
        // A numeric host needs no look-up.
        EXPECT_EQ(rt::resolveHostName("127.0.0.1"), rt::kLoopbackAddress);
    }
    // A look-up in good time goes through the same hook.
    rt::setHostResolver([](const std::string& host) {
        // Only "packages.test" resolves; any other name gives 0.
        return host == "packages.test" ? rt::kLoopbackAddress : 0u;
    });
    const std::vector<std::string> reply = form.send("packages.test", server.port(), "/form");
    // The hook is removed right after send, before any ASSERT could return early, so it does not
    // carry over to later tests.
    rt::setHostResolver({});
    EXPECT_EQ(reply, (std::vector<std::string>{"HTTP/1.0 200 OK", "Content-Length: 2", "", "ok"}));
    server.join();
    ASSERT_EQ(server.requests().size(), 1u);
    // The request line keeps the host name, not the address it resolved to.
    EXPECT_EQ(server.requests()[0].rfind("POST http://packages.test/form HTTP/1.0\r\n", 0), 0u);
}

TEST(HttpForm, ResolvesNumericAndNamedHosts) {
    // The first part of a dotted address becomes the top byte. Fewer than four parts and the empty
    // string give 0. The cases also expect a fifth part to be ignored and an empty part to count
    // as 0.
    struct Case {
        const char* host;
        uint32_t address;
    } cases[] = {
        {"10.1.2.3", 0x0A010203u},
        {"192.168.1.10", 0xC0A8010Au},
        {"1.2.3", 0u},
        {"", 0u},
        {"127.0.0.1", 0x7F000001u},
        {"1.2.3.4.5", 0x01020304u},
        {"localhost", 0x7F000001u},
        {"1..2.3", 0x01000203u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tsendhttp::ressolvename(c.host), static_cast<int32_t>(c.address)) << c.host;
    EXPECT_LT(tsendhttp::ressolvename("192.168.1.10"), 0);
}

// The content type follows the extension whatever its case (a.JPEG, a.Png). An unknown extension,
// or none at all, gives text/plain.
TEST(HttpForm, AddFileTakesRegularFilesWithTheirContentType) {
    TempFolder folder;
    struct Case {
        const char* name;
        const char* type;
    } cases[] = {
        {"a.JPEG", "image/jpg"},      {"a.jpg", "image/jpg"},        {"a.Png", "image/png"},
        {"a.gif", "image/gif"},       {"a.bmp", "image/bmp"},        {"a.txt", "text/txt"},
        {"a.htm", "text/htm"},        {"a.html", "text/html"},       {"a.doc", "text/doc"},
        {"a.css", "text/css"},        {"a.exe", "application/exe"},  {"a.zip", "application/zip"},
        {"a.rar", "application/rar"}, {"noextension", "text/plain"}, {"a.pak", "text/plain"},
    };
    tsendhttp form;
    for (const Case& c : cases) {
        const std::string path = folder.file(c.name);
        writeFile(path, "x");
        const auto input = form.addfile("f", path);
        ASSERT_TRUE(input) << c.name;
        // mode is 1 for a file part and 0 for a plain field.
        EXPECT_EQ(input->mode, 1);
        EXPECT_EQ(input->filecontenttype, c.type) << c.name;
        EXPECT_EQ(input->filename, c.name);
        EXPECT_EQ(input->filepath, path);
    }
    const size_t count = form.inputs.size();
    // A folder and a missing file are both refused with a null result, and nothing is appended to
    // inputs.
    EXPECT_FALSE(form.addfile("f", folder.path().string()));  // a folder
    EXPECT_FALSE(form.addfile("f", folder.file("missing.txt")));
    EXPECT_EQ(form.inputs.size(), count);
    const auto field = form.addinput("n", "v");
    EXPECT_EQ(field->mode, 0);
    // addinput appends the field to inputs and returns that same entry.
    EXPECT_EQ(form.inputs.back(), field);
}

TEST(HttpDownload, RemoteFileSizeFromAHeadRequest) {
    NetLimitsScope scope(quickLimits());
    TempFolder folder;
    writeFile(folder.file("local.bin"), "12345");
    // A local path is answered from the file itself: its size, or -1 if it is missing.
    EXPECT_EQ(GetRemoteFileSize(folder.file("local.bin")), 5);
    EXPECT_EQ(GetRemoteFileSize(folder.file("missing.bin")), -1);
    EXPECT_EQ(GetRemoteFileSize("http://127.0.0.1"), -1);  // no path
    EXPECT_EQ(GetRemoteFileSize("http://127.0.0.1:" + std::to_string(closedPort()) + "/a"), -1);
    EXPECT_EQ(GetRemoteFileSize("http://127.0.0.1/a b"), -1);

    struct Case {
        std::string reply;
        int32_t size;
    } cases[] = {
        {"HTTP/1.0 200 OK\r\nServer: t\r\nContent-Length:  1234\r\n\r\n", 1234},
        {"HTTP/1.0 200 OK\r\ncontent-length: 12\r\n\r\n", -1},  // exact case only
        {"HTTP/1.0 200 OK\r\n\r\n", -1},
        {"HTTP/1.0 200 OK\r\nX-Content-Length: 7\r\nContent-Length: 9\r\n\r\n", 7},
    };
    // The length is read from the first line holding "Content-Length:", matched in exact case.
    // Spaces after the colon are skipped. In the last case the X- line comes first and gives 7.
    for (const Case& c : cases) {
        LoopbackServer server(replyWith(c.reply), 1);
        EXPECT_EQ(GetRemoteFileSize("http://" + server.address() + "/dir/file.pak"), c.size)
            << c.reply;
        server.join();
        ASSERT_EQ(server.requests().size(), 1u);
        // The HEAD request sends only the path and a Host header with the server's address.
        EXPECT_EQ(server.requests()[0],
                  "HEAD /dir/file.pak HTTP/1.0\r\nHost: " + server.address() + "\r\n\r\n");
    }
}

TEST(HttpDownload, CopiesAUrlWithoutProgress) {
    TempFolder folder;
    std::string body;
    // 70000 bytes of varied values, many times larger than the 5000-byte file in the form test.
    for (int k = 0; k < 70000; ++k) body += static_cast<char>((k * 13) & 0xFF);
    {
        LoopbackServer server(replyWith(HttpReply(body)), 1);
        const std::string target = folder.file("a.pak");
        EXPECT_EQ(DownloadFile("http://" + server.address() + "/a.pak", target), 1);
        EXPECT_TRUE(readFile(target) == body);
        // After a successful download no ".part" file is left next to the target.
        EXPECT_EQ(rt::fileType(target + ".part"), rt::kFileNone);
    }
    {
        // An empty destination: the program's folder, under the URL's file name.
        LoopbackServer server(replyWith(HttpReply("abc")), 1);
        // The port goes into the name to keep this file apart from others in the program's folder.
        const std::string name = "download-test-" + std::to_string(server.port()) + ".bin";
        const std::string expected = rt::programFolder() + "/" + name;
        EXPECT_EQ(DownloadFile("http://" + server.address() + "/x/" + name, ""), 1);
        EXPECT_EQ(readFile(expected), "abc");
        // The copy lands outside the temporary folder, so it is deleted here by hand.
        rt::deleteFile(expected);
    }
    // Back slashes in a URL are read as slashes; a local path is copied as it is.
    writeFile(folder.file("local.txt"), "local");
    EXPECT_EQ(DownloadFile(folder.file("local.txt"), folder.file("copy.txt")), 1);
    EXPECT_EQ(readFile(folder.file("copy.txt")), "local");
}

TEST(HttpDownload, AFailedCopyLeavesTheEarlierFileAsItWas) {
    NetLimitsScope scope(quickLimits());
    TempFolder folder;
    const std::string target = folder.file("keep.pak");
    // Both a 404 reply and a body shorter than its Content-Length must return 0 and leave the
    // earlier file untouched.
    for (const std::string& reply :
         {HttpReply("missing", "404 Not Found"),
          std::string("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\ncut short")}) {
        writeFile(target, "earlier");
        LoopbackServer server(replyWith(reply), 1);
        EXPECT_EQ(DownloadFile("http://" + server.address() + "/keep.pak", target), 0);
        EXPECT_EQ(readFile(target), "earlier");
        EXPECT_EQ(rt::fileType(target + ".part"), rt::kFileNone);
    }
    // A missing local source returns 0 and creates no destination file.
    EXPECT_EQ(DownloadFile(folder.file("missing"), folder.file("none.pak")), 0);
    EXPECT_EQ(rt::fileType(folder.file("none.pak")), rt::kFileNone);
}

// A server for a download with progress: the HEAD reply announces `announced` bytes, the GET
// reply carries body.
LoopbackServer::Handler headThenGet(int64_t announced, std::string body) {
    return [announced, body](const std::string& request, LoopbackServer&) {
        // Requests starting with "HEAD " get the announced length; every other request gets the
        // body.
        if (request.rfind("HEAD ", 0) == 0)
            return LoopbackServer::Reply{
                "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(announced) + "\r\n\r\n", 0};
        return LoopbackServer::Reply{HttpReply(body), 0};
    };
}

TEST(HttpDownload, ProgressComesAfterThe202ndChunkAndEvery201After) {
    TempFolder folder;
    const std::string body(500, 'p');
    LoopbackServer server(headThenGet(500, body), 2);
    std::vector<float> calls;
    const std::string target = folder.file("p.bin");
    EXPECT_EQ(DownloadFile(
                  "http://" + server.address() + "/p.bin", target,
                  [&](float fraction) { calls.push_back(fraction); }, 1),
              1);
    EXPECT_EQ(readFile(target), body);
    // With chunks of 1 byte: first call after 202 bytes, then after 202 + 201 = 403. The next
    // would come at 604, past the 500-byte body, so there are exactly two calls. Each fraction is
    // bytes received over the announced 500.
    EXPECT_EQ(calls, (std::vector<float>{202.0f / 500.0f, 403.0f / 500.0f}));
}

TEST(HttpDownload, ProgressDownloadsOfTheWrongSizeLeaveNoFile) {
    NetLimitsScope scope(quickLimits());
    TempFolder folder;
    const std::string target = folder.file("w.bin");
    const auto ignore = [](float) {};
    struct Case {
        const char* what;
        int64_t announced;
        std::string body;
    } cases[] = {
        {"shorter than announced", 600, std::string(500, 'a')},
        {"longer than announced", 400, std::string(500, 'a')},
        {"size unknown", -1, "abc"},
    };
    // Each mismatch between the announced size and the real body, or an unknown size, returns 0
    // and leaves neither the target nor its ".part" file.
    for (const Case& c : cases) {
        LoopbackServer server(headThenGet(c.announced, c.body), 2, 3000);
        EXPECT_EQ(DownloadFile("http://" + server.address() + "/w.bin", target, ignore, 64), 0)
            << c.what;
        EXPECT_EQ(rt::fileType(target), rt::kFileNone) << c.what;
        EXPECT_EQ(rt::fileType(target + ".part"), rt::kFileNone) << c.what;
    }
    {
        LoopbackServer server(headThenGet(10, std::string(10, 'a')), 2);
        // A chunk size of 0 makes the download return 0.
        EXPECT_EQ(DownloadFile("http://" + server.address() + "/w.bin", target, ignore, 0), 0)
            << "a chunk of no bytes";
    }
    {
        // A body cut short of its own Content-Length: the read error passes on, no file stays.
        LoopbackServer server(
            [](const std::string& request, LoopbackServer&) {
                if (request.rfind("HEAD ", 0) == 0)
                    return LoopbackServer::Reply{"HTTP/1.0 200 OK\r\nContent-Length: 50\r\n\r\n"};
                return LoopbackServer::Reply{"HTTP/1.0 200 OK\r\nContent-Length: 50\r\n\r\nabc"};
            },
            2);
        // Here the failure is a thrown rt::StreamReadError rather than a 0 result, and still
        // neither file remains.
        EXPECT_THROW(DownloadFile("http://" + server.address() + "/w.bin", target, ignore, 8),
                     rt::StreamReadError);
        EXPECT_EQ(rt::fileType(target), rt::kFileNone);
        EXPECT_EQ(rt::fileType(target + ".part"), rt::kFileNone);
    }
}

// Halves round toward positive infinity, so -2.5 gives -2 and -0.5 gives 0. Results beyond the
// int32 range clamp to INT32_MAX or INT32_MIN. 0.49999997f, the float just below 0.5, must give 0,
// although floor(x + 0.5f) computed in float would give 1.
TEST(HttpClient, RoundHalfUpAndDoNothing) {
    struct Case {
        float x;
        int32_t rounded;
    } cases[] = {{2.5f, 3},  {-2.5f, -2},        {-2.6f, -3},         {0.49999997f, 0}, {0.5f, 1},
                 {-0.5f, 0}, {1e10f, INT32_MAX}, {-1e10f, INT32_MIN}, {7.0f, 7}};
    for (const Case& c : cases) EXPECT_EQ(RoundHalfUp(c.x), c.rounded) << c.x;
    // DoNothing returns 0.
    EXPECT_EQ(DoNothing(), 0);
}

}  // namespace
