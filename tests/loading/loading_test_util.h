#pragma once
// Helpers of the loading tests: character documents as byte banks, and standard-output capture.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "runtime/bank.h"

namespace loading_test {

// A bank holding the text as it is.
inline std::shared_ptr<rt::Bank> bankOf(std::string_view text) {
    auto bank = std::make_shared<rt::Bank>(text.size());
    std::copy(text.begin(), text.end(), reinterpret_cast<char*>(bank->data()));
    return bank;
}

// Everything written on standard output while it lives; text() ends the capture.
class StdoutCapture {
public:
    StdoutCapture() { ::testing::internal::CaptureStdout(); }
    ~StdoutCapture() {
        if (!taken_) ::testing::internal::GetCapturedStdout();
    }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;
    std::string text() {
        taken_ = true;
        return ::testing::internal::GetCapturedStdout();
    }

private:
    bool taken_ = false;
};

}  // namespace loading_test
