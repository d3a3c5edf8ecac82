/*
 * Reads sources into banks for the raw-bytes loader and runs the loading start-up once; the loader
 * mutex is handed out by handle only after that start-up has set the handle.
 */
#include "loading/loader.h"

#include "anim/delta_timer.h"
#include "runtime/bank.h"
#include "runtime/socket.h"
#include "xml/document.h"

std::shared_ptr<rt::Bank> LoadSource::toBank() const {
    if (isBank_) return bank_;
    return rt::loadBank(path_);
}

LoadedObject CalLoader::Load(const LoadSource& source) {
    std::shared_ptr<rt::Bank> bank = source.toBank();
    // A failed read leaves loaded and loadedobject as they were.
    if (!bank) return {};
    loadedobject = bank;
    loaded = 1;
    return loadedobject;
}

int32_t LoaderMutexHandle = 0;

namespace {

// The one loader mutex and the handle it is known by.
constexpr int32_t kLoaderMutexHandle = 1;
std::mutex loaderMutex;
std::once_flag loaderInitOnce;

}  // namespace

std::mutex* LoaderMutexFromHandle(int32_t handle) {
    if (handle != kLoaderMutexHandle || LoaderMutexHandle != kLoaderMutexHandle) return nullptr;
    return &loaderMutex;
}

void LoaderInit() {
    std::call_once(loaderInitOnce, [] {
        CalInit();
        rt::initNetworkStreams();  // sockets and the tcp:: and http:: streams
        XmlInit();
        // Set last, once every library has started.
        LoaderMutexHandle = kLoaderMutexHandle;
    });
}
