/*
 * Keeps one process-wide log sink behind a mutex, and mirrors whether one is set in an atomic flag
 * so DebugLog skips the lock while none is.
 */
#include "runtime/debug_log.h"

#include <cstdio>
#include <mutex>

namespace rt {

namespace detail {
std::atomic<bool> debug_log_enabled{false};
}

namespace {
std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}
DebugLogSink& sinkSlot() {
    static DebugLogSink sink;
    return sink;
}
}  // namespace

void DebugLog(std::string_view text) {
    if (!DebugLogEnabled()) return;
    std::lock_guard lock(sinkMutex());
    // The slot is checked again under the lock, because the flag was read without it and may be
    // stale.
    if (sinkSlot()) sinkSlot()(text);
}

DebugLogSink setDebugLogSink(DebugLogSink sink) {
    std::lock_guard lock(sinkMutex());
    DebugLogSink previous = std::move(sinkSlot());
    sinkSlot() = std::move(sink);
    detail::debug_log_enabled.store(static_cast<bool>(sinkSlot()), std::memory_order_relaxed);
    return previous;
}

void print(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void debugStop() {}

}  // namespace rt
