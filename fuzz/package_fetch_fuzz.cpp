// The package fetch's handling of a server's reply. The input is the reply as it came over the
// wire, then, after the first "\0pak\0", the bytes of the package it names. The reply goes
// through the same line split as a form post's reply and on to the fetch; the package "download"
// copies the package bytes from a local file, so no connection is made and no host is named.
//
// Whatever the reply, the fetch ends (killthread), writes nothing but "cache/<id>.pak" in its
// folder, and either succeeds whole (the cache file and the loader's object hold exactly the
// package bytes, within the size limit) or leaves nothing behind (no file, nothing loaded, not
// finished).

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "fuzz/fuzz_support.h"
#include "loading/http_client.h"
#include "loading/package_fetch.h"
#include "runtime/bank.h"
#include "runtime/text.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSeparator{"\0pak\0", 5};
// Small, so that packages over the limit are within the fuzzer's reach.
constexpr int64_t kMaxPackageBytes = 512;

// A folder of this process's own (fuzzing runs several processes side by side): the fetch works
// in root/work, the package it is served lies in root/served.pak.
struct Place {
    fs::path root, work, served;
    Place() {
        std::error_code error;
        root = fs::current_path() / ("package_fetch-" + std::to_string(getpid()));
        work = root / "work";
        served = root / "served.pak";
        fs::remove_all(root, error);
        fs::create_directories(work / "cache");
    }
    ~Place() {
        std::error_code error;
        fs::remove_all(root, error);
    }
};

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Place place;
    PackageMaxBytes = kMaxPackageBytes;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find(kSeparator);
    const std::string_view reply = input.substr(0, split);
    const std::string package(split == std::string_view::npos
                                  ? std::string_view()
                                  : input.substr(split + kSeparator.size()));
    {
        std::ofstream out(place.served, std::ios::binary | std::ios::trunc);
        out.write(package.data(), static_cast<std::streamsize>(package.size()));
    }

    int downloads = 0;
    std::string destination;
    const PackageDownload download = [&](std::string_view url, std::string_view to,
                                         int64_t maxBytes) {
        ++downloads;
        destination = to;
        FUZZ_CHECK(url.size() > 7 && rt::equalsIgnoreCase(url.substr(0, 7), "http://"));
        FUZZ_CHECK(maxBytes == kMaxPackageBytes);
        return DownloadFileWithin(place.served.string(), to, maxBytes);
    };

    auto loader = std::make_shared<CalLoader>();
    CalLoadingCallback fetch;
    fetch.SetLoader(loader);
    const fs::path home = fs::current_path();
    fs::current_path(place.work);
    bool threw = false;
    try {
        fetch.LoadReply(HttpReplyLines(reply), download);
    } catch (const std::exception&) {
        threw = true;  // no XML document, or a malformed one
    }
    fs::current_path(home);

    FUZZ_CHECK(fetch.killthread == 1);
    FUZZ_CHECK(!threw || fetch.error == 1);
    FUZZ_CHECK(downloads <= 1);
    std::vector<fs::path> written;
    for (const auto& entry : fs::recursive_directory_iterator(place.work))
        if (!entry.is_directory()) written.push_back(entry.path());
    FUZZ_CHECK(fs::is_directory(place.work / "cache") &&
               std::distance(fs::directory_iterator(place.work), fs::directory_iterator()) == 1);
    if (fetch.error == 0) {
        // The package, in the one file its name promised, and in the loader.
        FUZZ_CHECK(fetch.IsFinished() == 1 && downloads == 1 && loader->IsLoaded());
        FUZZ_CHECK(static_cast<int64_t>(package.size()) <= kMaxPackageBytes);
        FUZZ_CHECK(destination.rfind("cache/", 0) == 0 && destination.size() > 10);
        FUZZ_CHECK(destination.find('/', 6) == std::string::npos);
        FUZZ_CHECK(written.size() == 1 && written[0] == place.work / destination);
        FUZZ_CHECK(fileBytes(written[0]) == package);
        auto bank = loader->GetLoadedObject().as<rt::Bank>();
        FUZZ_CHECK(bank && bank->view() == package);
    } else {
        // A refused reply or package leaves nothing behind.
        FUZZ_CHECK(fetch.IsFinished() == 0 && !loader->IsLoaded());
        FUZZ_CHECK(written.empty());
    }
    for (const fs::path& file : written) fs::remove(file);
    return 0;
}
