#pragma once
// Shared pieces of the fuzz targets: the input as a bank, and invariant checks that stop the run
// (so the fuzzer keeps the input) instead of passing silently.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "runtime/bank.h"

namespace fuzzing {

inline std::shared_ptr<rt::Bank> bankOf(const uint8_t* data, size_t size) {
    auto bank = std::make_shared<rt::Bank>(size);
    if (size) std::copy(data, data + size, bank->data());
    return bank;
}

[[noreturn]] inline void invariantFailed(const char* what, const char* file, int line) {
    std::fprintf(stderr, "invariant failed: %s (%s:%d)\n", what, file, line);
    std::abort();
}

}  // namespace fuzzing

#define FUZZ_CHECK(condition) \
    ((condition) ? void(0) : fuzzing::invariantFailed(#condition, __FILE__, __LINE__))
