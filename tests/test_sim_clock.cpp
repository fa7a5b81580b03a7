// The stand-in's clock: pauses and wire time, in virtual time.
#include <lgpio.h>

#include <gtest/gtest.h>

#include "sim/sim.h"
#include "tests/support/sim_table.h"

namespace {

TEST_F(Stand_in, PausesOfZeroOrLessReturnAtOnce) {
    lguSleep(0);
    lguSleep(-1);
    EXPECT_EQ(sim::clock(), 0);
}

TEST_F(Stand_in, VirtualTimeCountsPausesAndWireTime) {
    lguSleep(3.0);
    lguSleep(0.1);
    EXPECT_DOUBLE_EQ(sim::clock(), 3.1);
    const int spi = lgSpiOpen(0, 0, 8000000, 0);
    std::vector<char> row(480);
    lgSpiWrite(spi, row.data(), 480);  // 3,840 bits at 8 Mbit/s
    EXPECT_NEAR(sim::clock(), 3.1 + 0.00048, 1e-12);
}

}  // namespace
