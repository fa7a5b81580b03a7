#pragma once
// Standard output captured around a piece of code.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

template <class F>
std::string capture_stdout(F &&f) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    std::forward<F>(f)();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}
