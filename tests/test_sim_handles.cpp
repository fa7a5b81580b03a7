// The stand-in's handle pool: one for every kind, the lowest free number, 1,024 slots.
#include <lgpio.h>

#include <gtest/gtest.h>

#include "sim/sim.h"
#include "tests/support/sim_table.h"

namespace {

// The pool hands out 0, 1, 2 and 3 in order of opening, whatever the kind, so a number alone does
// not tell what it stands for and a call has to check the kind too. Here 0 is a chip, 1 SPI, 2 I2C
// and 3 a second chip.
TEST_F(Stand_in, OnePoolOfHandlesForChipsSpiAndI2c) {
    EXPECT_EQ(lgGpiochipOpen(0), 0);
    EXPECT_EQ(lgSpiOpen(0, 0, 8000000, 0), 1);
    EXPECT_EQ(lgI2cOpen(1, 0x3C, 0), 2);
    EXPECT_EQ(lgGpiochipOpen(4), 3);
    // A handle of the wrong kind is an unknown handle.
    EXPECT_EQ(lgSpiWrite(0, Byte, 1), LG_BAD_HANDLE);
    EXPECT_EQ(lgSpiWrite(2, Byte, 1), LG_BAD_HANDLE);
    EXPECT_EQ(lgGpioWrite(1, 22, 1), LG_BAD_HANDLE);
    EXPECT_EQ(lgGpioClaimOutput(2, 0, 22, 0), LG_BAD_HANDLE);
    EXPECT_EQ(lgTxPwm(1, 24, 1000, 90, 0, 0), LG_BAD_HANDLE);
    EXPECT_EQ(lgSpiWrite(1, Byte, 1), 1);
    EXPECT_EQ(lgGpioWrite(3, 22, 1), 0);
}

TEST_F(Stand_in, SpiCloseFreesTheLowestNumberForAnyKind) {
    EXPECT_EQ(lgGpiochipOpen(0), 0);
    EXPECT_EQ(lgSpiOpen(0, 0, 8000000, 0), 1);
    EXPECT_EQ(lgSpiOpen(0, 0, 8000000, 0), 2);
    EXPECT_EQ(lgSpiClose(0), LG_BAD_HANDLE);  // a chip handle
    EXPECT_EQ(lgSpiClose(1), 0);
    EXPECT_EQ(lgSpiClose(1), LG_BAD_HANDLE);  // again
    EXPECT_EQ(lgSpiWrite(1, Byte, 1), LG_BAD_HANDLE);
    EXPECT_EQ(lgSpiWrite(2, Byte, 1), 1);
    EXPECT_EQ(lgSpiClose(2), 0);
    EXPECT_EQ(lgI2cOpen(1, 0x3C, 0), 1);  // the lowest free number, whatever its kind
    EXPECT_EQ(lgSpiOpen(0, 0, 32000000, 0), 2);
    EXPECT_EQ(lgSpiWrite(2, Byte, 1), 1);
    // Refused calls are logged too: the three opens are entries 0 to 2 and the refused
    // lgSpiClose(0) is entry 3, so the close that worked is entry 4.
    EXPECT_EQ(sim::describe(sim::calls()[4]), "lgSpiClose(1) = 0");
}

// The pool's 1,024 slots, the lowest free one reused whatever its kind.
TEST_F(Stand_in, HandlesReusedAndRunOut) {
    // Opens handles 0, 1 and 2, then frees 0 and 2 while 1 stays taken: the next open gets 0 and
    // the one after it 2.
    const auto open_three_close_two = [] {
        lgGpiochipOpen(0);
        lgSpiOpen(0, 0, 8000000, 0);
        lgSpiOpen(0, 0, 8000000, 0);
        lgGpiochipClose(0);
        lgSpiClose(2);
    };
    // Takes handles 0 to 1023, so that no slot is left.
    const auto full = [] {
        for (int i = 0; i < 1024; ++i) {
            lgGpiochipOpen(0);
        }
    };
    // The expected numbers hold only if a row starts with an empty pool: 1,023 chip opens take 0
    // to 1022 and leave 1023 for I2C. A full pool gives a different error for a chip, for SPI and
    // for I2C, while bad arguments and absent devices keep their own errors because they are found
    // first.
    run_table({
        {"after chip 0 and SPI 2 close, the next SPI open is 0", open_three_close_two,
         [] { return lgSpiOpen(0, 0, 8000000, 0); }, 0},
        {"and the next chip open 2", [=] { open_three_close_two(); lgSpiOpen(0, 0, 8000000, 0); },
         [] { return lgGpiochipOpen(0); }, 2},
        {"the last slot", [] { for (int i = 0; i < 1023; ++i) lgGpiochipOpen(0); },
         [] { return lgI2cOpen(1, 0x3C, 0); }, 1023},
        {"full: chip open", full, [] { return lgGpiochipOpen(0); }, LG_NOT_ENOUGH_MEMORY},
        {"full: SPI open", full, [] { return lgSpiOpen(0, 0, 8000000, 0); }, LG_NO_HANDLE},
        {"full: I2C open", full, [] { return lgI2cOpen(1, 0x3C, 0); }, LG_NO_MEMORY},
        {"full: a negative chip number is still checked first", full, [] { return lgGpiochipOpen(-1); },
         LG_BAD_GPIOCHIP},
        // The device is tried before the pool.
        {"full: an absent chip", full, [] { return lgGpiochipOpen(1); }, LG_CANNOT_OPEN_CHIP},
        {"full: an absent SPI device", full, [] { return lgSpiOpen(0, 2, 8000000, 0); }, LG_SPI_OPEN_FAILED},
        {"full: SPI at 0 bit/s", full, [] { return lgSpiOpen(0, 0, 0, 0); }, LG_SPI_IOCTL_FAILED},
        {"full: an absent I2C bus", full, [] { return lgI2cOpen(3, 0x3C, 0); }, LG_BAD_I2C_BUS},
        {"full, then one closed", [=] { full(); lgGpiochipClose(700); }, [] { return lgSpiOpen(0, 0, 8000000, 0); },
         700},
    });
}

}  // namespace
