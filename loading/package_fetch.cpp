#include "loading/package_fetch.h"

#include <mutex>
#include <system_error>
#include <thread>

#include "runtime/bank.h"
#include "runtime/debug_log.h"
#include "runtime/stream.h"
#include "runtime/text.h"
#include "xml/document.h"

std::atomic<int32_t> PackageServerPort{80};
std::atomic<int64_t> PackageMaxBytes{DefaultPackageMaxBytes};

namespace {

// An id that can stand between "cache/" and ".pak" without the name leaving the cache folder
// or naming a stream protocol.
bool isSafePackageId(std::string_view id) {
    if (id.empty() || id.find("..") != std::string_view::npos) return false;
    for (const char c : id) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127 || c == '/' || c == '\\' || c == ':') return false;
    }
    return true;
}

// Packages come from web servers: only "http://" URLs, never a local path or another protocol.
bool isPackageUrl(std::string_view file) {
    constexpr std::string_view kScheme = "http://";
    return file.size() > kScheme.size() && rt::equalsIgnoreCase(file.substr(0, 7), kScheme);
}

}  // namespace

LoadedObject CalLoadingCallback::GetLoadedObject() const {
    return loader ? loader->GetLoadedObject() : LoadedObject();
}

void CalLoadingCallback::SetHeader(std::string_view name, std::string_view value) {
    headername = name;
    headerval = value;
    hasheader = 1;
}

void CalLoadingCallback::RemoveHeader() {
    headername.clear();
    headerval.clear();
    hasheader = 0;
}

void CalLoadingCallback::fail(std::string_view message) {
    error.store(1, std::memory_order_release);
    rt::DebugLog(message);
}

void CalLoadingCallback::fetch(std::string_view host, std::string_view postdata,
                               std::string_view path) {
    fileurl = host;
    post_req = std::make_shared<tsendhttp>();

    // "a=1&b=2": one text field per piece, named by the text before its first "=" and valued
    // by all of the text after it; empty pieces add nothing.
    size_t start = 0;
    while (start <= postdata.size()) {
        size_t end = postdata.find('&', start);
        if (end == std::string_view::npos) end = postdata.size();
        const std::string_view piece = postdata.substr(start, end - start);
        if (!piece.empty()) {
            const size_t equals = piece.find('=');
            if (equals == std::string_view::npos)
                post_req->addinput(piece, "");
            else
                post_req->addinput(piece.substr(0, equals), piece.substr(equals + 1));
        }
        start = end + 1;
    }

    handleReply(post_req->send(host, PackageServerPort.load(std::memory_order_relaxed), path),
                DownloadFileWithin);
}

void CalLoadingCallback::handleReply(const std::vector<std::string>& lines,
                                     const PackageDownload& download) {
    // The XML document starts at the first line holding "<?xml"; the status line and the
    // headers before it are dropped.
    auto bank = std::make_shared<rt::Bank>();
    rt::BankStream document(bank);
    bool inDocument = false;
    for (const std::string& line : lines) {
        rt::DebugLog(line);
        if (!inDocument && line.find("<?xml") != std::string::npos) inDocument = true;
        if (inDocument) document.writeLine(line);
    }

    xmlDocument reply;
    reply.Load(bank);  // an empty document throws the stream read error, bad XML a parse error
    const std::shared_ptr<xmlNode> root = reply.Root();
    if (root->Name != "VRAX") return fail("Incomplete XML Response");
    const std::shared_ptr<xmlNode> entry = root->FirstChild();
    if (!entry) return fail("Invalid XML Response");
    const std::string file = entry->Attribute("file", 1)->Value;
    const std::string id = entry->Attribute("id", 1)->Value;
    if (file.empty() || rt::textToInt(id) <= 0 || !isSafePackageId(id) || !isPackageUrl(file))
        return fail("Invalid pak returned from server");

    const std::string package = "cache/" + id + ".pak";
    switch (download(file, package, PackageMaxBytes.load(std::memory_order_relaxed))) {
        case DownloadOutcome::Done:
            break;
        case DownloadOutcome::TooLarge:
            return fail("Package too large");
        case DownloadOutcome::Failed:
            return fail("Could not save file, need admin permissions?");
    }

    // finished is published once the loader is done with the file, so a thread that sees it
    // may read the loader; a loader that throws still leaves the fetch finished.
    try {
        if (loader) loader->Load(package);
    } catch (...) {
        OnHttpRequestComplete();
        throw;
    }
    OnHttpRequestComplete();
}

void CalLoadingCallback::end(bool ownWorker) {
    // Idle before killthread reads 1: whoever sees the fetch ended may start the next one.
    if (ownWorker) workerBusy_.store(false, std::memory_order_release);
    killthread.store(1, std::memory_order_release);
}

int32_t CalLoadingCallback::run(const std::function<void()>& body, bool contain, bool ownWorker) {
    try {
        body();
    } catch (const std::exception& thrown) {
        error.store(1, std::memory_order_release);
        if (!contain) {
            end(ownWorker);
            throw;
        }
        rt::DebugLog(thrown.what());
    } catch (...) {
        error.store(1, std::memory_order_release);
        if (!contain) {
            end(ownWorker);
            throw;
        }
        rt::DebugLog("Package fetch failed");
    }
    end(ownWorker);
    return 0;
}

int32_t CalLoadingCallback::Load(int32_t /*datatype*/, std::string_view host,
                                 std::string_view postdata, std::string_view path) {
    return run([&] { fetch(host, postdata, path); }, false);
}

int32_t CalLoadingCallback::LoadReply(const std::vector<std::string>& lines,
                                      const PackageDownload& download) {
    return run([&] { handleReply(lines, download); }, false);
}

int32_t CalLoadingCallback::LoadThreaded(int32_t datatype, std::string_view host,
                                         std::string_view postdata, std::string_view path) {
    bool idle = false;
    if (!workerBusy_.compare_exchange_strong(idle, true, std::memory_order_acq_rel)) {
        // The running worker's fetch and its arguments are left alone.
        rt::DebugLog("LoadThreaded refused: the callback's fetch is still running");
        return 0;
    }
    std::vector<std::string> arguments{rt::intToText(datatype), std::string(host),
                                       std::string(postdata), std::string(path)};
    args = arguments;
    std::shared_ptr<CalLoadingCallback> self = weak_from_this().lock();
    if (!self) {
        // Nothing would keep the callback alive for the worker.
        fail("LoadThreaded needs a callback held by a shared_ptr");
        end(true);
        return 0;
    }
    LoaderInit();  // makes the loader mutex, once
    try {
        std::thread([self, arguments = std::move(arguments)] {
            work(self, arguments, true);
        }).detach();
    } catch (const std::system_error& thrown) {
        fail(thrown.what());  // no thread to run the fetch on
        end(true);
    }
    return 0;
}

void CalLoadingCallback::work(const std::shared_ptr<CalLoadingCallback>& callback,
                              const std::vector<std::string>& arguments, bool ownWorker) {
    LoaderInit();
    std::mutex* mutex = LoaderMutexFromHandle(LoaderMutexHandle);
    std::unique_lock<std::mutex> lock;
    if (mutex) lock = std::unique_lock<std::mutex>(*mutex);
    if (arguments.size() < 4) {
        callback->fail("Package fetch started without its arguments");
        callback->end(ownWorker);
        return;
    }
    // The data type (arguments[0]) comes back as text; like Load, the fetch does not use it.
    callback->run([&] { callback->fetch(arguments[1], arguments[2], arguments[3]); }, true,
                  ownWorker);
}

std::shared_ptr<CalLoadingCallback> LoadThreadEntry(std::shared_ptr<CalLoadingCallback> callback) {
    if (!callback) return nullptr;
    const std::vector<std::string> arguments = callback->args;
    CalLoadingCallback::work(callback, arguments, false);
    return callback;
}

// ---- CalLoaderHandler -------------------------------------------------------------------------

int32_t CalLoaderHandler::LoadFile(std::string_view host, int32_t datatype,
                                   std::shared_ptr<CalLoader> loader, std::string_view postdata) {
    for (const auto& callback : LoaderCallbacks)
        if (callback && callback->fileurl == host) return 0;
    auto callback = std::make_shared<CalLoadingCallback>();
    callback->SetLoader(std::move(loader));
    callback->Load(datatype, host, postdata, PackageRequestPath);
    LoaderCallbacks.push_back(std::move(callback));
    return 0;
}

int32_t CalLoaderHandler::Update() {
    for (const auto& callback : std::vector(LoaderCallbacks)) {
        if (!callback) continue;
        progress = callback->percent;
        if (callback->IsFinished() && callback->loader && !callback->loader->IsLoaded())
            callback->loader->Load(callback->data);
    }
    return 0;
}

uint8_t CalLoaderHandler::IsFileLoaded(std::string_view host) const {
    for (const auto& callback : LoaderCallbacks)
        if (callback && callback->fileurl == host && callback->IsFinished() && callback->loader &&
            callback->loader->IsLoaded())
            return 1;
    return 0;
}

LoadedObject CalLoaderHandler::GetLoadedFile(std::string_view host, uint8_t keep) {
    for (auto it = LoaderCallbacks.begin(); it != LoaderCallbacks.end(); ++it) {
        const auto& callback = *it;
        if (!callback || callback->fileurl != host || !callback->IsFinished() ||
            !callback->loader || !callback->loader->IsLoaded())
            continue;
        LoadedObject object = callback->loader->GetLoadedObject();
        if (!keep) LoaderCallbacks.erase(it);
        return object;
    }
    return {};
}
