#pragma once
// The stand-in's call tables: a case a row (what is done first, the call, its
// result, what must hold afterwards), each run from power-on, and the small
// set-ups and checks the rows share.
#include <lgpio.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/sim.h"
#include "tests/support/sim_fixture.h"

namespace {

using Stand_in = Sim_test;

// One case of a call's table: what is done first, the call, its result, and
// what must hold afterwards.
struct Case {
    const char *what;
    std::function<void()> before;
    std::function<int()> call;
    int result;
    std::function<bool()> after = [] { return true; };
};

inline void run_table(const std::vector<Case> &cases) {
    for (const Case &c : cases) {
        sim::reset();
        c.before();
        EXPECT_EQ(c.call(), c.result) << c.what;
        EXPECT_TRUE(c.after()) << c.what;
    }
}

// Lambdas, not functions, fill the tables: a function's address in the 32-bit ARM
// build's Thumb code is odd, and UBSan takes a reference bound to it for misaligned.
const auto nothing = [] {};
const char Byte[] = "x";

const auto chip = [] { lgGpiochipOpen(0); };

const auto two_chips = [] {
    lgGpiochipOpen(0);
    lgGpiochipOpen(4);  // the same header through handle 1
};

// What the last call made through `saying` wrote on standard error.
std::string said;

// The call, with what it writes on standard error kept in `said`.
inline std::function<int()> saying(std::function<int()> call) {
    return [call] {
        testing::internal::CaptureStderr();
        const int result = call();
        said = testing::internal::GetCapturedStderr();
        return result;
    };
}

// The library's line for a claim the kernel refused, after its local date and time.
// Matched by hand: the cross compilers warn falsely inside std::regex. A lambda,
// not a function: on armhf (Thumb code) a reference bound to a function has an
// odd address, which the sanitizer takes for a misaligned one.
const auto said_refused = [] {
    constexpr std::string_view stamp = "dddd-dd-dd dd:dd:dd ";
    constexpr std::string_view rest = "xGpioHandleRequest: Invalid argument\n";
    if (said.size() != stamp.size() + rest.size() || said.compare(stamp.size(), rest.size(), rest) != 0) {
        return false;
    }
    for (std::size_t i = 0; i < stamp.size(); ++i) {
        const bool digit = said[i] >= '0' && said[i] <= '9';
        if (stamp[i] == 'd' ? !digit : said[i] != stamp[i]) {
            return false;
        }
    }
    return true;
};
const auto said_nothing = [] { return said.empty(); };

// The note the last recorded call carries.
inline std::string last_note() { return sim::calls().empty() ? "" : sim::calls().back().note; }

}  // namespace
