/*
 * Tests the package fetch. CalLoadingCallback posts the form data to the configured server, reads
 * the XML reply, downloads the first listed package into cache/<id>.pak and hands it to its
 * loader. It can do this synchronously through Load, on a worker thread through LoadThreaded, or
 * from reply lines already received through LoadReply. CalLoaderHandler keeps one callback per
 * host string. A LoopbackServer answers the requests and records them for later checks.
 * PackageServerPort and PackageMaxBytes are globals shared by every test, so the fixture puts them
 * back, and the worker tests rely on the single loader mutex.
 */
#include "loading/package_fetch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "anim/core_skeleton.h"
#include "runtime/bank.h"
#include "runtime/files.h"
#include "runtime/socket.h"
#include "runtime/stream.h"
#include "tests/runtime/loopback_server.h"
#include "tests/support/test_support.h"
#include "xml/error.h"

namespace {

using testing_support::HttpReply;
using testing_support::LogCapture;
using testing_support::LoopbackServer;
using testing_support::NetLimitsScope;
using testing_support::TempFolder;

// The explicit length of 20 keeps the bytes after the embedded NUL, which constructing from a
// plain C string would drop.
const std::string kPackage = std::string("PAK\0\x01\xFF package bytes", 20);

// A package server: the form post gets the reply document made by `reply` (given the server's
// address), a GET of /pkgs/... gets the package, anything else a 404.
// With withLength false the package's reply gives no Content-Length: it ends at the close.
LoopbackServer::Handler packageServer(std::function<std::string(const std::string&)> reply,
                                      std::string package = kPackage, bool withLength = true) {
    // Requests are matched by prefix: rfind starting at position 0 can only match at the start of
    // the request.
    return [reply, package, withLength](const std::string& request, LoopbackServer& server) {
        // The header line carries a tag-like value. The fetches that succeed show it is not taken
        // as the reply document.
        if (request.rfind("POST ", 0) == 0)
            return LoopbackServer::Reply{"HTTP/1.0 200 OK\r\nX-Note: <NOTVRAX>\r\n\r\n" +
                                         reply(server.address())};
        if (request.rfind("GET /pkgs/", 0) == 0)
            return LoopbackServer::Reply{HttpReply(package, "200 OK", withLength)};
        return LoopbackServer::Reply{HttpReply("", "404 Not Found")};
    };
}

// The usual reply: one package entry with this file URL (relative to the server) and id.
std::function<std::string(const std::string&)> entryReply(std::string id,
                                                          std::string path = "/pkgs/p.pak") {
    // Entries point back at the same server through its address. The second entry, id 99, shows
    // that only the first entry is downloaded.
    return [id, path](const std::string& address) {
        return "<?xml version=\"1.0\"?>\r\n<VRAX>\r\n  <pak file=\"http://" + address + path +
               "\" id=\"" + id + "\"/>\r\n  <pak file=\"http://" + address +
               "/pkgs/other.pak\" id=\"99\"/>\r\n</VRAX>\r\n";
    };
}

std::function<std::string(const std::string&)> fixedReply(std::string text) {
    return [text](const std::string&) { return text; };
}

std::string readFile(const std::string& path) {
    auto bank = rt::loadBank(path);
    return bank ? std::string(bank->view()) : std::string("<none>");
}

// Listening on port 0 lets the system pick a free port. Closing the socket leaves a port with
// nothing listening, which makes a connection to it fail.
int closedPort() {
    auto socket = rt::TcpSocket::create();
    EXPECT_TRUE(socket && socket->listen(rt::kLoopbackAddress, 0));
    const int port = socket->localPort();
    socket->close();
    return port;
}

// Waits (bounded) for a worker fetch to end and let go of its callback.
void waitForWorker(const std::shared_ptr<CalLoadingCallback>& callback) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The worker is done when killthread is set and its shared_ptr copy is gone, leaving only the
    // caller's copy. The loop polls every 5 ms and gives up after 20 seconds.
    while ((!callback->killthread.load(std::memory_order_acquire) || callback.use_count() > 1) &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // If killthread was never set before the time ran out, the test fails here.
    ASSERT_EQ(callback->killthread.load(std::memory_order_acquire), 1);
}

// Each test runs in a fresh current folder holding an empty "cache" folder, with fetches sent
// to its own loopback server's port.
class PackageFetch : public ::testing::Test {
protected:
    // LoaderInit runs first. The current folder then moves into the temp folder, so the relative
    // "cache" paths stay inside it.
    void SetUp() override {
        LoaderInit();
        previous_ = rt::currentFolder();
        ASSERT_TRUE(rt::changeFolder(folder_.path().string()));
        ASSERT_TRUE(rt::createFolder("cache"));
        rt::NetLimits limits;
        limits.ioTimeoutMs = 2000;
        limits.deadlineMs = 10000;
        // The scope object keeps these limits (2 s per read or write, 10 s overall) in force for
        // the whole test.
        limits_ = std::make_unique<NetLimitsScope>(limits);
    }
    void TearDown() override {
        // Tests change these globals, so each one is reset here.
        PackageServerPort = 80;
        PackageMaxBytes = DefaultPackageMaxBytes;
        rt::changeFolder(previous_);
    }
    // Only the port comes from the server; the host passed to Load still names 127.0.0.1.
    void useServer(const LoopbackServer& server) { PackageServerPort = server.port(); }

    // Members are destroyed in reverse order, so the temp folder goes last, after TearDown has
    // moved the current folder out of it.
    TempFolder folder_;
    std::string previous_;
    std::unique_ptr<NetLimitsScope> limits_;
    LogCapture log_;
};

TEST_F(PackageFetch, DownloadsThePackageIntoTheCacheAndHandsItToTheLoader) {
    // The server is built for the two requests one fetch makes: the form post and the package
    // download.
    LoopbackServer server(packageServer(entryReply("12")), 2);
    useServer(server);
    auto loader = std::make_shared<CalLoader>();
    CalLoadingCallback fetch;
    fetch.SetLoader(loader);
    // Load is synchronous, so every result below can be checked as soon as it returns.
    EXPECT_EQ(fetch.Load(DATACALMESH, "127.0.0.1", "x=1&y=two", "/wp-admin/admin-ajax.php"), 0);

    EXPECT_EQ(fetch.IsFinished(), 1);
    EXPECT_EQ(fetch.error, 0);
    EXPECT_EQ(fetch.killthread, 1);
    EXPECT_EQ(fetch.fileurl, "127.0.0.1");
    // The cache file is named after the entry's id.
    EXPECT_TRUE(readFile("cache/12.pak") == kPackage);
    EXPECT_TRUE(loader->IsLoaded());
    auto bank = fetch.GetLoadedObject().as<rt::Bank>();
    ASSERT_TRUE(bank);
    EXPECT_TRUE(bank->view() == kPackage);
    EXPECT_TRUE(log_.contains("HTTP/1.0 200 OK"));  // every reply line goes to the log

    server.join();
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The request line carries the full http URL of host and path, with HTTP/1.0.
    EXPECT_EQ(requests[0].rfind("POST http://127.0.0.1/wp-admin/admin-ajax.php HTTP/1.0\r\n", 0),
              0u);
    const std::string x = "name=\"x\"\r\n\r\n1\r\n";
    const std::string y = "name=\"y\"\r\n\r\ntwo\r\n";
    ASSERT_NE(requests[0].find(x), std::string::npos);
    // Post fields are sent as multipart parts, in the order they were given.
    EXPECT_LT(requests[0].find(x), requests[0].find(y));
    EXPECT_EQ(requests[1].rfind("GET /pkgs/p.pak HTTP/1.0\r\n", 0), 0u);  // the first entry only
}

TEST_F(PackageFetch, APackageIsReadByTheLoaderItIsGiven) {
    const std::string skeleton =
        "<HEADER MAGIC=\"XSF\" VERSION=\"900\"/>\r\n<SKELETON NUMBONES=\"1\">\r\n"
        "<BONE NAME=\"root\"><TRANSLATION>0 0 0</TRANSLATION><ROTATION>0 0 0 1</ROTATION>"
        "<LOCALTRANSLATION>0 0 0</LOCALTRANSLATION><LOCALROTATION>0 0 0 1</LOCALROTATION>"
        "<PARENTID>-1</PARENTID></BONE>\r\n</SKELETON>\r\n";
    LoopbackServer server(packageServer(entryReply("7"), skeleton), 2);
    useServer(server);
    CalLoadingCallback fetch;
    // The loader set on the callback decides what the package bytes become; here it is a skeleton
    // with one bone.
    fetch.SetLoader(std::make_shared<XMLCalSkeletonLoader>());
    fetch.Load(DATACALSKELETON, "127.0.0.1", "", PackageRequestPath);
    auto loaded = fetch.GetLoadedObject().as<CalCoreSkeleton>();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->getVectorCoreBone().size(), 1u);
    EXPECT_EQ(fetch.error, 0);
}

TEST_F(PackageFetch, APackageItsLoaderRefusesStillFinishesTheFetch) {
    {
        // Not a skeleton: the reader refuses it and loads nothing; the fetch itself went well.
        LoopbackServer server(packageServer(entryReply("7"), "<MESH/>"), 2);
        useServer(server);
        CalLoadingCallback fetch;
        fetch.SetLoader(std::make_shared<XMLCalSkeletonLoader>());
        fetch.Load(DATACALSKELETON, "127.0.0.1", "", PackageRequestPath);
        EXPECT_EQ(fetch.IsFinished(), 1);
        EXPECT_EQ(fetch.error, 0);
        EXPECT_TRUE(fetch.GetLoadedObject().isNull());
        EXPECT_TRUE(log_.contains("Wrong Start Node: MESH"));
    }
    {
        // Malformed: the reader's parse error passes on, with the fetch finished and failed.
        LoopbackServer server(packageServer(entryReply("8"), "<SKELETON>"), 2);
        useServer(server);
        CalLoadingCallback fetch;
        fetch.SetLoader(std::make_shared<XMLCalSkeletonLoader>());
        // The parse error leaves Load. The fields below show the fetch was marked finished, failed
        // and ended before that happened.
        EXPECT_THROW(fetch.Load(DATACALSKELETON, "127.0.0.1", "", PackageRequestPath),
                     xmlParseError);
        EXPECT_EQ(fetch.IsFinished(), 1);
        EXPECT_EQ(fetch.error, 1);
        EXPECT_EQ(fetch.killthread, 1);
    }
}

TEST_F(PackageFetch, RefusedRepliesEndTheFetchWithTheirMessage) {
    const std::string xml = "<?xml version=\"1.0\"?>\r\n";
    // The cases show the reply checks. The root name is matched case-sensitively. The root must
    // hold an element. The id must be a positive number with no separators, dots, colons or
    // control characters. The file must be an http URL. In the ids &#10; and &#0; are XML
    // character references, so once parsed those ids hold a line end or a NUL.
    struct Case {
        const char* what;
        std::function<std::string(const std::string&)> reply;
        const char* message;
    } cases[] = {
        {"root in lower case", fixedReply(xml + "<vrax><p file=\"http://h/x\" id=\"1\"/></vrax>"),
         "Incomplete XML Response"},
        {"other root", fixedReply(xml + "<PAKS><p file=\"http://h/x\" id=\"1\"/></PAKS>"),
         "Incomplete XML Response"},
        {"no entry", fixedReply(xml + "<VRAX>text only</VRAX>"), "Invalid XML Response"},
        {"empty root", fixedReply(xml + "<VRAX/>"), "Invalid XML Response"},
        {"file empty", fixedReply(xml + "<VRAX><p file=\"\" id=\"5\"/></VRAX>"),
         "Invalid pak returned from server"},
        {"file missing", fixedReply(xml + "<VRAX><p id=\"5\"/></VRAX>"),
         "Invalid pak returned from server"},
        {"id 0", entryReply("0"), "Invalid pak returned from server"},
        {"id negative", entryReply("-3"), "Invalid pak returned from server"},
        {"id not a number", entryReply("abc"), "Invalid pak returned from server"},
        {"id missing", fixedReply(xml + "<VRAX><p file=\"http://h/x\"/></VRAX>"),
         "Invalid pak returned from server"},
        // Ids that would take the file out of the cache folder or name a stream protocol.
        {"id climbing out", entryReply("1/../../escape"), "Invalid pak returned from server"},
        {"id with a back slash", entryReply("1\\..\\escape"), "Invalid pak returned from server"},
        {"id with dots", entryReply("1.."), "Invalid pak returned from server"},
        {"id with a colon", entryReply("1::x"), "Invalid pak returned from server"},
        {"id with a line end", entryReply("1&#10;x"), "Invalid pak returned from server"},
        {"id with NUL", entryReply("1&#0;x"), "Invalid pak returned from server"},
        // Packages come from web servers, never from a local path or another protocol.
        {"local path", fixedReply(xml + "<VRAX><p file=\"/etc/hostname\" id=\"3\"/></VRAX>"),
         "Invalid pak returned from server"},
        {"tcp stream", fixedReply(xml + "<VRAX><p file=\"tcp::127.0.0.1:1\" id=\"3\"/></VRAX>"),
         "Invalid pak returned from server"},
    };
    for (const Case& c : cases) {
        // Each case gets its own server built for two requests, but only the form post should
        // arrive, so stop rather than join ends it.
        LoopbackServer server(packageServer(c.reply), 2, 3000);
        useServer(server);
        log_.clear();
        auto loader = std::make_shared<CalLoader>();
        CalLoadingCallback fetch;
        fetch.SetLoader(loader);
        fetch.Load(DATACALMESH, "127.0.0.1", "a=1", PackageRequestPath);
        EXPECT_TRUE(log_.contains(c.message)) << c.what;
        EXPECT_EQ(fetch.error, 1) << c.what;
        EXPECT_EQ(fetch.killthread, 1) << c.what;
        // A refused reply leaves the fetch failed and not finished, unlike a package that its
        // loader refuses.
        EXPECT_EQ(fetch.IsFinished(), 0) << c.what;
        EXPECT_FALSE(loader->IsLoaded()) << c.what;
        server.stop();
        EXPECT_EQ(server.requests().size(), 1u) << c.what << ": nothing is downloaded";
    }
    // No case wrote anything into the cache.
    EXPECT_TRUE(std::filesystem::is_empty("cache"));
}

TEST_F(PackageFetch, AFailedDownloadIsReported) {
    for (const bool withCache : {true, false}) {
        // With the cache: the package is missing on the server; without: nowhere to save it.
        LoopbackServer server(packageServer(entryReply("12", withCache ? "/nothing" : "/pkgs/p")),
                              2);
        useServer(server);
        // Removing the cache folder makes the save fail even though the server does serve /pkgs/p.
        if (!withCache) rt::deleteFolder("cache");
        log_.clear();
        auto loader = std::make_shared<CalLoader>();
        CalLoadingCallback fetch;
        fetch.SetLoader(loader);
        fetch.Load(DATACALMESH, "127.0.0.1", "", PackageRequestPath);
        // Both failures log this same message.
        EXPECT_TRUE(log_.contains("Could not save file, need admin permissions?"));
        EXPECT_EQ(fetch.error, 1);
        EXPECT_EQ(fetch.killthread, 1);
        EXPECT_EQ(fetch.IsFinished(), 0);
        EXPECT_FALSE(loader->IsLoaded());
        // No cache file is left in either case.
        EXPECT_EQ(rt::fileType("cache/12.pak"), rt::kFileNone);
    }
}

TEST_F(PackageFetch, APackageLargerThanTheLimitFailsTheFetchAndLeavesNoFile) {
    // The default is 64 MiB, which is 67108864 bytes.
    EXPECT_EQ(PackageMaxBytes.load(), 64LL * 1024 * 1024);  // the default
    // The limit is inclusive: 1000 bytes fit and 1001 do not, whether or not Content-Length
    // announces the size.
    PackageMaxBytes = 1000;
    struct Case {
        const char* what;
        size_t size;
        bool withLength;
        bool fits;
    } cases[] = {
        {"announced as larger", 1001, true, false},
        {"larger, with no length announced", 1001, false, false},
        {"far larger, with no length announced", 300000, false, false},
        {"exactly the limit", 1000, true, true},
        {"exactly the limit, with no length announced", 1000, false, true},
    };
    for (const Case& c : cases) {
        LoopbackServer server(
            packageServer(entryReply("12"), std::string(c.size, 'p'), c.withLength), 2, 5000);
        useServer(server);
        // Every case uses id 12, so a file left by an earlier case that fit is removed first.
        rt::deleteFile("cache/12.pak");
        log_.clear();
        auto loader = std::make_shared<CalLoader>();
        CalLoadingCallback fetch;
        fetch.SetLoader(loader);
        fetch.Load(DATACALMESH, "127.0.0.1", "", PackageRequestPath);
        // killthread is set whether or not the package fits.
        EXPECT_EQ(fetch.killthread, 1) << c.what;
        if (c.fits) {
            EXPECT_EQ(fetch.error, 0) << c.what;
            EXPECT_EQ(fetch.IsFinished(), 1) << c.what;
            EXPECT_EQ(rt::fileSize("cache/12.pak"), 1000) << c.what;
            continue;
        }
        EXPECT_TRUE(log_.contains("Package too large")) << c.what;
        EXPECT_EQ(fetch.error, 1) << c.what;
        EXPECT_EQ(fetch.IsFinished(), 0) << c.what;
        EXPECT_FALSE(loader->IsLoaded()) << c.what;
        EXPECT_TRUE(std::filesystem::is_empty("cache")) << c.what << ": no partial file is left";
    }
}

TEST_F(PackageFetch, NoReplyDocumentThrowsAndEndsTheFetch) {
    struct Case {
        const char* what;
        bool connect;
        std::string body;
    } cases[] = {
        {"no connection", false, ""},
        {"no XML line", true, "<VRAX><p file=\"http://h/x\" id=\"1\"/></VRAX>"},
    };
    for (const Case& c : cases) {
        LoopbackServer server(packageServer(fixedReply(c.body)), 1, 3000);
        // The no-connection case sets the closed port directly; TearDown puts the port back
        // afterwards.
        PackageServerPort = c.connect ? server.port() : closedPort();
        CalLoadingCallback fetch;
        fetch.SetLoader(std::make_shared<CalLoader>());
        // Both a refused connection and a reply missing the XML declaration line come out of Load
        // as StreamReadError, with the fetch still marked ended and failed.
        EXPECT_THROW(fetch.Load(DATACALMESH, "127.0.0.1", "", PackageRequestPath),
                     rt::StreamReadError)
            << c.what;
        EXPECT_EQ(fetch.killthread, 1) << c.what;
        EXPECT_EQ(fetch.error, 1) << c.what;
    }
    // A document that has the declaration but is malformed throws the XML parse error instead.
    // This fetch has no loader and never needs one.
    LoopbackServer server(packageServer(fixedReply("<?xml version=\"1.0\"?>\r\n<VRAX><p></VRAX>")),
                          1);
    useServer(server);
    CalLoadingCallback fetch;
    EXPECT_THROW(fetch.Load(DATACALMESH, "127.0.0.1", "", PackageRequestPath), xmlParseError);
    EXPECT_EQ(fetch.killthread, 1);
}

TEST_F(PackageFetch, AReceivedReplyIsHandledWithoutTheNetwork) {
    // The reply's bytes as a server sends them; the package "download" copies a local file.
    const std::string reply =
        "HTTP/1.0 200 OK\r\n\r\n<?xml version=\"1.0\"?>\r\n<VRAX><p file=\"http://far.invalid/"
        "x.pak\" id=\"12\"/></VRAX>\r\n";
    std::ofstream("served", std::ios::binary) << kPackage;
    std::vector<std::string> urls;
    // The injected download is given the entry's URL, the cache destination and the current size
    // limit. It copies the local file "served" within that limit.
    const PackageDownload download = [&](std::string_view url, std::string_view to,
                                         int64_t maxBytes) {
        urls.emplace_back(url);
        EXPECT_EQ(to, "cache/12.pak");
        EXPECT_EQ(maxBytes, PackageMaxBytes.load());
        return DownloadFileWithin("served", to, maxBytes);
    };
    auto loader = std::make_shared<CalLoader>();
    CalLoadingCallback fetch;
    fetch.SetLoader(loader);
    // LoadReply takes the reply already split into lines by HttpReplyLines, so no connection is
    // made.
    EXPECT_EQ(fetch.LoadReply(HttpReplyLines(reply), download), 0);
    EXPECT_EQ(urls, std::vector<std::string>{"http://far.invalid/x.pak"});
    EXPECT_EQ(fetch.IsFinished(), 1);
    EXPECT_EQ(fetch.error, 0);
    EXPECT_EQ(fetch.killthread, 1);
    // No post was made, so the fetch records neither a host nor a post request.
    EXPECT_TRUE(fetch.fileurl.empty() && !fetch.post_req);
    EXPECT_TRUE(readFile("cache/12.pak") == kPackage);
    EXPECT_TRUE(fetch.GetLoadedObject().as<rt::Bank>());

    // Refused: the download is never asked for; malformed: the parse error passes on.
    CalLoadingCallback refused;
    // The reply lines need no status line: a declaration and the document are enough.
    refused.LoadReply(HttpReplyLines("<?xml?>\n<VRAX><p file=\"http://h/x\" id=\"0\"/></VRAX>"),
                      download);
    EXPECT_TRUE(log_.contains("Invalid pak returned from server"));
    EXPECT_EQ(refused.error, 1);
    CalLoadingCallback malformed;
    EXPECT_THROW(malformed.LoadReply(HttpReplyLines("<?xml?>\n<VRAX><p>"), download),
                 xmlParseError);
    EXPECT_EQ(malformed.killthread, 1);
    // Only the first reply, the accepted one, reached the download.
    EXPECT_EQ(urls.size(), 1u);
}

TEST_F(PackageFetch, PostDataBecomesTextFields) {
    using Fields = std::vector<std::pair<std::string, std::string>>;
    // The post data is split on "&" and empty pieces are skipped. Only the first "=" in a piece
    // separates name from value, and a piece without "=" gets an empty value.
    struct Case {
        const char* postdata;
        Fields fields;
    } cases[] = {
        {"x=1&y=two", {{"x", "1"}, {"y", "two"}}},
        {"", {}},
        {"flag", {{"flag", ""}}},
        {"k=a=b==", {{"k", "a=b=="}}},  // values may hold "=" (base64 padding)
        {"a=1&&b=", {{"a", "1"}, {"b", ""}}},
    };
    for (const Case& c : cases) {
        // The wrong root ends each fetch right after the post, which is all this test needs; no
        // loader is set.
        LoopbackServer server(packageServer(fixedReply("<?xml?>\r\n<NOPE/>")), 1);
        useServer(server);
        CalLoadingCallback fetch;
        fetch.Load(DATACALMESH, "127.0.0.1", c.postdata, PackageRequestPath);
        ASSERT_TRUE(fetch.post_req);
        Fields fields;
        for (const auto& input : fetch.post_req->inputs) {
            // Every field is sent with mode 0.
            EXPECT_EQ(input->mode, 0);
            fields.emplace_back(input->name, input->value);
        }
        EXPECT_EQ(fields, c.fields) << c.postdata;
    }
}

TEST_F(PackageFetch, HandlerFetchesOncePerHostAndHandsOutWhatWasLoaded) {
    // Two host strings for the same server: two fetches, each made once.
    LoopbackServer server(packageServer(entryReply("12")), 4);
    useServer(server);
    CalLoaderHandler handler;
    auto first = std::make_shared<CalLoader>();
    auto second = std::make_shared<CalLoader>();
    handler.LoadFile("127.0.0.1", DATACALMESH, first, "a=1");
    handler.LoadFile("127.0.0.1", DATACALMESH, second, "a=1");  // already listed: nothing
    // A different host string is a new key even though it reaches the same server, so four
    // requests follow in all.
    handler.LoadFile("localhost", DATACALMESH, second, "a=1");
    ASSERT_EQ(handler.LoaderCallbacks.size(), 2u);
    server.join();
    EXPECT_EQ(server.requests().size(), 4u);

    EXPECT_EQ(handler.IsFileLoaded("127.0.0.1"), 1);
    EXPECT_EQ(handler.IsFileLoaded("never.requested"), 0);
    EXPECT_TRUE(handler.GetLoadedFile("never.requested", 0).isNull());

    // A second argument of 1 hands out the object and keeps the entry. A 0 removes the entry, so
    // the next call for that host gets nothing.
    EXPECT_TRUE(handler.GetLoadedFile("127.0.0.1", 1).as<rt::Bank>());
    EXPECT_TRUE(handler.GetLoadedFile("127.0.0.1", 1).as<rt::Bank>());  // kept
    EXPECT_TRUE(handler.GetLoadedFile("localhost", 0).as<rt::Bank>());
    EXPECT_TRUE(handler.GetLoadedFile("localhost", 0).isNull());  // taken off the list
    EXPECT_EQ(handler.LoaderCallbacks.size(), 1u);

    // With one callback left, the handler's progress after Update equals that callback's 0.75.
    handler.LoaderCallbacks[0]->Update(0.75f);
    handler.Update();
    EXPECT_EQ(handler.progress, 0.75f);
}

TEST_F(PackageFetch, HandlerListsFailedFetchesButNotThrownOnes) {
    LoopbackServer server(packageServer(entryReply("0")), 1);
    useServer(server);
    CalLoaderHandler handler;
    auto loader = std::make_shared<CalLoader>();
    handler.LoadFile("127.0.0.1", DATACALMESH, loader, "");
    handler.LoadFile("127.0.0.1", DATACALMESH, loader, "");  // returns at once
    ASSERT_EQ(handler.LoaderCallbacks.size(), 1u);
    // A refused reply leaves its callback listed with error 1, so a repeat LoadFile for the same
    // host makes no new request.
    EXPECT_EQ(handler.LoaderCallbacks[0]->error, 1);
    EXPECT_EQ(handler.IsFileLoaded("127.0.0.1"), 0);
    server.stop();
    EXPECT_EQ(server.requests().size(), 1u);

    PackageServerPort = closedPort();
    // A fetch that throws is not added, so the list still holds only the one callback.
    EXPECT_THROW(handler.LoadFile("localhost", DATACALMESH, loader, ""), rt::StreamReadError);
    EXPECT_EQ(handler.LoaderCallbacks.size(), 1u);
}

TEST_F(PackageFetch, WorkerFetchesRunOneAtATimeUnderTheLoaderMutex) {
    // While the server answers a form post, no other connection may be waiting: the second
    // worker starts only once the first has released the mutex.
    std::atomic<int> overlaps{0};
    const auto documents = entryReply("12");
    LoopbackServer server(
        [&](const std::string& request, LoopbackServer& self) {
            if (request.rfind("POST ", 0) == 0) {
                // Another connection waiting within 150 ms of a form post would mean two fetches
                // overlap.
                if (self.connectionWaiting(150)) ++overlaps;
                return LoopbackServer::Reply{HttpReply(documents(self.address()))};
            }
            return LoopbackServer::Reply{HttpReply(kPackage)};
        },
        4);
    useServer(server);
    // The loader mutex is reached through its handle. Holding it here keeps both workers from
    // starting their fetches.
    std::mutex* mutex = LoaderMutexFromHandle(LoaderMutexHandle);
    ASSERT_TRUE(mutex);

    auto one = std::make_shared<CalLoadingCallback>();
    auto two = std::make_shared<CalLoadingCallback>();
    one->SetLoader(std::make_shared<CalLoader>());
    two->SetLoader(std::make_shared<CalLoader>());
    {
        std::lock_guard hold(*mutex);  // neither worker can start its fetch meanwhile
        EXPECT_EQ(one->LoadThreaded(DATACALMESH, "127.0.0.1", "n=1", PackageRequestPath), 0);
        EXPECT_EQ(two->LoadThreaded(DATACALMESH, "127.0.0.1", "n=2", PackageRequestPath), 0);
        // args is already filled in before the worker runs, holding the strings it will read.
        EXPECT_EQ(one->args,
                  (std::vector<std::string>{"1", "127.0.0.1", "n=1", PackageRequestPath.data()}));
        // After 100 ms with the mutex held the server has seen nothing, so neither worker got past
        // the lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_TRUE(server.requests().empty());
        EXPECT_EQ(one->killthread, 0);
    }
    waitForWorker(one);
    waitForWorker(two);
    EXPECT_EQ(overlaps, 0);
    for (const auto& fetch : {one, two}) {
        EXPECT_EQ(fetch->IsFinished(), 1);
        EXPECT_EQ(fetch->error, 0);
        EXPECT_TRUE(fetch->GetLoadedObject().as<rt::Bank>());
    }
    server.join();
    const auto requests = server.requests();
    // The order POST, GET, POST shows the first fetch ran through completely before the second
    // began.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].rfind("POST ", 0), 0u);
    EXPECT_EQ(requests[1].rfind("GET ", 0), 0u);  // the first fetch's download before the second
    EXPECT_EQ(requests[2].rfind("POST ", 0), 0u);
}

TEST_F(PackageFetch, ASecondLoadThreadedOnABusyCallbackIsRefused) {
    LoopbackServer server(packageServer(entryReply("12")), 4, 10000);
    useServer(server);
    std::mutex* mutex = LoaderMutexFromHandle(LoaderMutexHandle);
    ASSERT_TRUE(mutex);
    auto fetch = std::make_shared<CalLoadingCallback>();
    fetch->SetLoader(std::make_shared<CalLoader>());
    // Longer arguments than the running fetch's, so a worker still reading the first ones would
    // read past their end were they replaced.
    const std::string longer = "n=2&" + std::string(5000, 'x') + "=" + std::string(5000, 'y');
    const std::vector<std::string> first{"1", "127.0.0.1", "n=1", std::string(PackageRequestPath)};
    {
        std::lock_guard hold(*mutex);  // the first worker waits here: its fetch has not ended
        fetch->LoadThreaded(DATACALMESH, "127.0.0.1", "n=1", PackageRequestPath);
        // The first worker is still waiting on the mutex, so this call is refused and logged, and
        // args keeps the first call's strings.
        fetch->LoadThreaded(DATACALMORPHANIM, "127.0.0.1", longer, "/other");
        EXPECT_TRUE(log_.contains("LoadThreaded refused: the callback's fetch is still running"));
        EXPECT_EQ(fetch->args, first);
    }
    waitForWorker(fetch);
    EXPECT_EQ(fetch->error, 0);
    EXPECT_EQ(fetch->IsFinished(), 1);

    // Once it has ended, the callback takes the next fetch, with its own arguments.
    log_.clear();
    fetch->LoadThreaded(DATACALMORPHANIM, "127.0.0.1", longer, PackageRequestPath);
    waitForWorker(fetch);
    EXPECT_FALSE(log_.contains("LoadThreaded refused: the callback's fetch is still running"));
    EXPECT_EQ(fetch->error, 0);
    // args now holds the long post data in full.
    EXPECT_EQ(fetch->args[2], longer);

    server.join();
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_NE(requests[0].find("name=\"n\"\r\n\r\n1\r\n"), std::string::npos);
    // longer.substr(4, 100) is 100 'x' characters, which are part of the refused call's field
    // name, so the first post must not contain them.
    EXPECT_EQ(requests[0].find(longer.substr(4, 100)), std::string::npos);
    EXPECT_EQ(requests[1].rfind("GET ", 0), 0u);
    EXPECT_NE(requests[2].find("name=\"n\"\r\n\r\n2\r\n"), std::string::npos);
    // The 5000 'y' characters are the value of the field whose name is the 5000 'x' characters.
    EXPECT_NE(requests[2].find(std::string(5000, 'y')), std::string::npos);
}

TEST_F(PackageFetch, AWorkerContainsWhatItsFetchThrows) {
    // Nothing listens on this port, so the worker's fetch throws.
    PackageServerPort = closedPort();
    auto fetch = std::make_shared<CalLoadingCallback>();
    fetch->SetLoader(std::make_shared<CalLoader>());
    fetch->LoadThreaded(DATACALMESH, "127.0.0.1", "", PackageRequestPath);
    waitForWorker(fetch);
    // The worker catches the StreamReadError, logs it and marks the fetch failed, so the exception
    // does not leave the thread.
    EXPECT_EQ(fetch->error, 1);
    EXPECT_EQ(fetch->IsFinished(), 0);
    EXPECT_TRUE(log_.contains("Error reading from stream"));
    // The mutex is free again.
    std::mutex* mutex = LoaderMutexFromHandle(LoaderMutexHandle);
    ASSERT_TRUE(mutex);
    EXPECT_TRUE(mutex->try_lock());
    mutex->unlock();

    // A callback that no shared_ptr holds cannot be kept alive for a worker: refused at once.
    CalLoadingCallback loose;
    loose.LoadThreaded(DATACALMESH, "127.0.0.1", "", PackageRequestPath);
    EXPECT_EQ(loose.error, 1);
    EXPECT_EQ(loose.killthread, 1);
    // The thread entry also refuses a null argument.
    EXPECT_FALSE(LoadThreadEntry(nullptr));
}

TEST(PackageFetchFields, HeaderFieldsAndAccessors) {
    CalLoadingCallback fetch;
    // SetHeader sets the flag along with the name and value; RemoveHeader clears all three.
    fetch.SetHeader("X-Name", "value");
    EXPECT_EQ(fetch.hasheader, 1);
    EXPECT_EQ(fetch.headername, "X-Name");
    EXPECT_EQ(fetch.headerval, "value");
    fetch.RemoveHeader();
    EXPECT_EQ(fetch.hasheader, 0);
    EXPECT_EQ(fetch.headername, "");
    EXPECT_EQ(fetch.headerval, "");
    fetch.SetDataType(DATACALMORPHANIM);
    EXPECT_EQ(fetch.GetDataType(), 3);
    EXPECT_EQ(fetch.IsFinished(), 0);
    // OnHttpRequestComplete on its own marks the callback finished. No fetch was made, so there is
    // no data and no loaded object.
    fetch.OnHttpRequestComplete();
    EXPECT_EQ(fetch.IsFinished(), 1);
    EXPECT_EQ(fetch.GetData(), "");
    EXPECT_TRUE(fetch.GetLoadedObject().isNull());
    // These checks fix the numeric values of the data type constants.
    EXPECT_EQ(DATACALSKELETON, 0);
    EXPECT_EQ(DATACALIMAGE, 5);
}

}  // namespace
