#pragma once
// Entry helper for the programs: makes the program's own folder the current folder (the
// programs read their files from there), runs the body, and turns an exception that escapes it
// into its text on standard error and exit code 255.

#include <functional>

namespace rt {

inline constexpr int kUncaughtExceptionExitCode = 255;

int runProgram(const std::function<int()>& body);

}  // namespace rt
