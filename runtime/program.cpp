/*
 * Runs the program body with the working folder set to the program's folder, and turns any
 * escaping exception into a message on stderr and kUncaughtExceptionExitCode.
 */
#include "runtime/program.h"

#include <cstdio>
#include <exception>

#include "runtime/files.h"

namespace rt {

int runProgram(const std::function<int()>& body) {
    try {
        changeFolder(programFolder());
        return body();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return kUncaughtExceptionExitCode;
    } catch (...) {
        std::fprintf(stderr, "Unhandled exception\n");
        return kUncaughtExceptionExitCode;
    }
}

}  // namespace rt
