// Display_changed when the copy of what the panel was sent cannot be allocated:
// this program links its own Lcd_allocate, which fails on request.
#include <lgpio.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "board/kv_lgpio.h"
#include "board/lcd_allocate.h"
#include "board/lcd_2inch.h"
#include "sim/sim.h"
#include "tests/support/capture.h"
#include "tests/support/sim_fixture.h"

namespace {
bool Allocation_fails = false;
int Allocations = 0;
}  // namespace

void *Lcd_allocate(std::size_t bytes) {
    ++Allocations;
    return Allocation_fails ? nullptr : std::malloc(bytes);
}

namespace {

using Changed_memory = Sim_test;

TEST_F(Changed_memory, NoCopySendsWholeFramesSaysSoOnceAndTriesAgainLater) {
    Gpio_handle = lgGpiochipOpen(0);
    capture_stdout([] { Lcd_Init(); });
    std::vector<uint16_t> frame(240 * 320, 0x1234);
    Allocation_fails = true;
    sim::clear_calls();
    EXPECT_EQ(capture_stdout([&] { Display_changed(frame.data()); }),
              "Display_changed: no memory to keep what the panel shows, sending whole frames\r\n");
    EXPECT_EQ(capture_stdout([&] { Display_changed(frame.data()); }), "");
    EXPECT_EQ(sim::transfers().size(), 2 * 43u);  // two whole frames through the fast path
    EXPECT_EQ(sim::frames(), 2u);
    Allocation_fails = false;
    sim::clear_calls();
    Display_changed(frame.data());  // allocated now: the whole frame once more
    Display_changed(frame.data());  // then nothing
    EXPECT_EQ(sim::transfers().size(), 43u);
    EXPECT_EQ(Allocations, 3);
    Display_changed(frame.data());
    EXPECT_EQ(Allocations, 3);  // kept: no allocation per call
}

}  // namespace
