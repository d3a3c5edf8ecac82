#pragma once
// The debug-log hook, standard-output printing and the debug-stop hook.
//
// DebugLog does nothing until a sink is installed (the shipped programs install none; tests
// install one to check messages). Hot paths test DebugLogEnabled() before building a message,
// so a disabled log costs one relaxed atomic load.

#include <atomic>
#include <functional>
#include <string_view>

namespace rt {

using DebugLogSink = std::function<void(std::string_view text)>;

namespace detail {
extern std::atomic<bool> debug_log_enabled;
}

// True while a sink is installed.
inline bool DebugLogEnabled() { return detail::debug_log_enabled.load(std::memory_order_relaxed); }

// Hands one message to the installed sink; safe to call from any thread.
void DebugLog(std::string_view text);

// Installs a sink (an empty function removes it). Returns the sink it replaces.
DebugLogSink setDebugLogSink(DebugLogSink sink);

// Writes text and a line end to standard output.
void print(std::string_view text);

// The debug-stop hook: does nothing in the delivered programs.
void debugStop();

}  // namespace rt
