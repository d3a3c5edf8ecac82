#pragma once
// Fetching a character package from a web server.
//
// A fetch posts a form to the server, which answers with a small XML document:
//   <VRAX><entry file="http://host/path/to/package" id="12"/></VRAX>
// The package at "file" is downloaded into the cache folder as "cache/" + id + ".pak" (relative
// to the current folder) and handed, by that path, to a loader (loading/loader.h), which reads
// it as data. Nothing from a package is ever run.
//
// CalLoadingCallback is one fetch, run on the caller's thread (Load) or on a detached worker
// thread (LoadThreaded) serialised with other worker fetches by the loader mutex.
// CalLoaderHandler keeps a list of fetches keyed by host and hands out what they loaded.
//
// The reply is outside input: a package entry whose id could name a file outside the cache
// folder (path separators, "..", ":", control characters, an empty id) or whose file is not an
// "http://" URL is refused like any other bad entry, with "Invalid pak returned from server".

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "loading/http_client.h"
#include "loading/loader.h"

// Data-type codes passed with a request.
inline constexpr int32_t DATACALSKELETON = 0;
inline constexpr int32_t DATACALMESH = 1;
inline constexpr int32_t DATACALANIMATION = 2;
inline constexpr int32_t DATACALMORPHANIM = 3;
inline constexpr int32_t DATACALMATERIAL = 4;
inline constexpr int32_t DATACALIMAGE = 5;

// Where fetches post their form: the path LoadFile uses, and the server port (80, the web's
// port; a setting so that a package server elsewhere, a test's on loopback say, can be used).
inline constexpr std::string_view PackageRequestPath = "/wp-admin/admin-ajax.php";
extern std::atomic<int32_t> PackageServerPort;

// The largest package a fetch accepts, in bytes (a setting; 64 MiB unless changed). A package is
// read whole into memory by its loader, so a larger one fails the fetch instead: "Package too
// large", error set, and no file left in the cache.
inline constexpr int64_t DefaultPackageMaxBytes = 64LL * 1024 * 1024;
extern std::atomic<int64_t> PackageMaxBytes;

// How a fetch gets the package its reply names: url copied to destination, at most maxBytes of
// it, with DownloadFileWithin's outcomes and its promise to leave no partial file. Load uses
// DownloadFileWithin itself, which reads the package from its web server.
using PackageDownload = std::function<DownloadOutcome(
    std::string_view url, std::string_view destination, int64_t maxBytes)>;

// One package fetch. Its state flags are single bytes that a worker thread writes and another
// thread may poll: killthread is set last, so once it reads 1 every other field is settled.
class CalLoadingCallback : public std::enable_shared_from_this<CalLoadingCallback> {
public:
    // One complete fetch on the caller's thread; returns 0. The data type is accepted and not
    // used. A refused reply or a failed download sets error, with its message to the debug log.
    // No connection, a reply without an XML document and a malformed reply throw (the stream
    // read error or the XML parse error), as does a package its loader cannot parse; error is
    // set then too. Every fetch ends with killthread = 1.
    int32_t Load(int32_t datatype, std::string_view host, std::string_view postdata,
                 std::string_view path);
    // The same fetch on a detached worker thread (LoadThreadEntry); returns 0 at once. The
    // callback must be held by a shared_ptr, which the worker keeps alive until it is done. The
    // worker works on its own copy of the arguments (args is a record of them).
    // A callback runs one worker fetch at a time: a call while its worker has not yet ended is
    // refused ("LoadThreaded refused: the callback's fetch is still running" in the debug log),
    // leaving args and the running fetch as they were. Once killthread reads 1 it can be called
    // again; the flags keep their values until the new fetch sets them.
    int32_t LoadThreaded(int32_t datatype, std::string_view host, std::string_view postdata,
                         std::string_view path);
    // What Load does once the server has answered, for a reply already received as its lines
    // (HttpReplyLines), with the package it names fetched by download: the same checks,
    // messages, cache file, hand-over to the loader, flags and exceptions; fileurl and post_req
    // stay as they are. Opens no connection and names no host of its own: download is the only
    // way the reply's package URL leaves this call.
    int32_t LoadReply(const std::vector<std::string>& lines, const PackageDownload& download);

    LoadedObject GetLoadedObject() const;
    void SetLoader(std::shared_ptr<CalLoader> value) { loader = std::move(value); }
    std::shared_ptr<CalLoader> GetLoader() const { return loader; }
    void SetDataType(int32_t code) { datatype = code; }
    int32_t GetDataType() const { return datatype; }
    uint8_t IsFinished() const { return finished.load(std::memory_order_acquire); }
    std::string GetData() const { return data; }
    void OnHttpRequestComplete() { finished.store(1, std::memory_order_release); }
    void SetHeader(std::string_view name, std::string_view value);
    void RemoveHeader();
    void Update(float value) { percent = value; }

    std::shared_ptr<tsendhttp> get_req;   // not used
    std::shared_ptr<tsendhttp> post_req;  // the form request of the last Load
    uint8_t hasheader = 0;
    std::string headername;
    std::string headerval;
    int32_t bytesrec = 0;                // not written
    std::string data;                    // not written; GetData returns it
    std::atomic<uint8_t> finished{0};    // 1 once the package was downloaded and handed over
    int32_t datatype = 0;                // one of the DATACAL... codes
    std::string fileurl;                 // the host the fetch was made for
    std::shared_ptr<CalLoader> loader;   // receives the package file
    float percent = 0;                   // set by Update
    std::atomic<uint8_t> error{0};       // 1 when the fetch failed
    int32_t Thread = 0;                  // not written
    std::atomic<uint8_t> killthread{0};  // 1 once Load has ended, successfully or not
    std::vector<std::string> args;       // LoadThreaded's arguments as text, for the worker

private:
    friend std::shared_ptr<CalLoadingCallback> LoadThreadEntry(
        std::shared_ptr<CalLoadingCallback> callback);
    // A worker's fetch under the loader mutex, from its own copy of the four arguments; with
    // ownWorker, the fetch is the one LoadThreaded started and marks the callback idle again
    // when it ends.
    static void work(const std::shared_ptr<CalLoadingCallback>& callback,
                     const std::vector<std::string>& arguments, bool ownWorker);
    // Runs a fetch's body and ends the fetch; with contain, an exception ends the fetch as a
    // failure with its message in the debug log instead of passing on (a worker thread has no
    // one to pass it to).
    int32_t run(const std::function<void()>& body, bool contain, bool ownWorker = false);
    // Sets killthread, first marking the callback idle when the fetch is LoadThreaded's.
    void end(bool ownWorker);
    // Posts the form to host and handles the reply, downloading the package from the web.
    void fetch(std::string_view host, std::string_view postdata, std::string_view path);
    // Everything after the reply has arrived: the reply document's checks, the package
    // download into the cache and the hand-over to the loader.
    void handleReply(const std::vector<std::string>& lines, const PackageDownload& download);
    void fail(std::string_view message);

    std::atomic<bool> workerBusy_{false};  // a LoadThreaded worker has started and not ended
};

// The worker thread's entry: under the loader mutex, runs the callback's Load with a copy of
// the arguments kept in args; returns the callback (Null for Null). An exception from the fetch
// is contained: the fetch ends with error = 1 and the message in the debug log.
std::shared_ptr<CalLoadingCallback> LoadThreadEntry(std::shared_ptr<CalLoadingCallback> callback);

// A list of fetches keyed by the host string they were made for. Used from one thread.
class CalLoaderHandler {
public:
    // Starts a fetch for host unless one for the same host string is listed: the callback gets
    // loader, runs Load(datatype, host, postdata, PackageRequestPath) on this thread and is
    // listed whatever its outcome (an exception out of Load leaves the list unchanged).
    int32_t LoadFile(std::string_view host, int32_t datatype, std::shared_ptr<CalLoader> loader,
                     std::string_view postdata);
    // progress takes each fetch's percent in turn; a finished fetch whose loader has loaded
    // nothing has its loader run Load with the fetch's data.
    int32_t Update();
    // 1 when a fetch for host is finished and its loader has loaded, else 0.
    uint8_t IsFileLoaded(std::string_view host) const;
    // The loaded object of the first fetch IsFileLoaded accepts, taken off the list unless keep
    // is non-zero; Null when there is none.
    LoadedObject GetLoadedFile(std::string_view host, uint8_t keep);

    std::vector<std::shared_ptr<CalLoadingCallback>> LoaderCallbacks;
    float progress = 0;
};
