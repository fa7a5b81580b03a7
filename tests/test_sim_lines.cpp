// The stand-in's lines: chips, claims and their errors, reads, writes, frees and modes.
#include <lgpio.h>

#include <gtest/gtest.h>

#include "sim/sim.h"
#include "tests/support/sim_table.h"

namespace {

// A row holds its name, the setup, the call under test, the expected result and, where the result
// is not enough, a check run afterwards. The 0 expected for chip 4 is the first free handle, not
// the chip's number. A negative number is told apart from a chip that has no device, and taking
// one chip away must leave the other one open to use.
TEST_F(Stand_in, GpiochipOpen) {
    run_table({
        {"chip 0", nothing, [] { return lgGpiochipOpen(0); }, 0},
        {"chip 4", nothing, [] { return lgGpiochipOpen(4); }, 0},
        {"a negative chip number", nothing, [] { return lgGpiochipOpen(-1); }, LG_BAD_GPIOCHIP},
        {"no /dev/gpiochip1", nothing, [] { return lgGpiochipOpen(1); }, LG_CANNOT_OPEN_CHIP},
        {"chip 4 missing", [] { sim::set_device_present("gpiochip4", false); }, [] { return lgGpiochipOpen(4); },
         LG_CANNOT_OPEN_CHIP},
        {"chip 0 missing", [] { sim::set_device_present("gpiochip0", false); }, [] { return lgGpiochipOpen(0); },
         LG_CANNOT_OPEN_CHIP},
        {"chip 0 missing, chip 4 there", [] { sim::set_device_present("gpiochip0", false); },
         [] { return lgGpiochipOpen(4); }, 0},
    });
}

TEST_F(Stand_in, Claims) {
    run_table({
        {"output, unknown handle", chip, [] { return lgGpioClaimOutput(7, 0, 22, 0); }, LG_BAD_HANDLE},
        {"input, unknown handle", chip, [] { return lgGpioClaimInput(-78, 0, 22); }, LG_BAD_HANDLE},
        {"output at the chip's line count: the kernel refuses it", chip,
         saying([] { return lgGpioClaimOutput(0, 0, 54, 0); }), LG_UNEGPECTED_ERROR, said_refused},
        {"input at the chip's line count", chip, saying([] { return lgGpioClaimInput(0, 0, 54); }),
         LG_UNEGPECTED_ERROR, said_refused},
        {"output past the chip's line count", chip, saying([] { return lgGpioClaimOutput(0, 0, 55, 0); }),
         LG_NOT_PERMITTED, said_nothing},
        {"input, negative line", chip, saying([] { return lgGpioClaimInput(0, 0, -1); }), LG_NOT_PERMITTED,
         said_nothing},
        {"input, open drain", chip, saying([] { return lgGpioClaimInput(0, LG_SET_OPEN_DRAIN, 5); }),
         LG_UNEGPECTED_ERROR, [] { return said_refused() && lgGpioGetMode(0, 5) == 65536; }},
        {"input, open source", chip, saying([] { return lgGpioClaimInput(0, LG_SET_OPEN_SOURCE, 5); }),
         LG_UNEGPECTED_ERROR, said_refused},
        {"input, pull-up with pull-down", chip,
         saying([] { return lgGpioClaimInput(0, LG_SET_PULL_UP | LG_SET_PULL_DOWN, 5); }), LG_UNEGPECTED_ERROR,
         said_refused},
        {"input, pull-up with pull-none", chip,
         saying([] { return lgGpioClaimInput(0, LG_SET_PULL_UP | LG_SET_PULL_NONE, 5); }), LG_UNEGPECTED_ERROR,
         said_refused},
        {"input, pull-down with pull-none", chip,
         saying([] { return lgGpioClaimInput(0, LG_SET_PULL_DOWN | LG_SET_PULL_NONE, 5); }), LG_UNEGPECTED_ERROR,
         said_refused},
        {"output, pull-up with pull-down", chip,
         saying([] { return lgGpioClaimOutput(0, LG_SET_PULL_UP | LG_SET_PULL_DOWN, 5, 0); }), LG_UNEGPECTED_ERROR,
         said_refused},
        {"output, open drain with open source", chip,
         saying([] { return lgGpioClaimOutput(0, LG_SET_OPEN_DRAIN | LG_SET_OPEN_SOURCE, 22, 1); }),
         LG_UNEGPECTED_ERROR, [] { return said_refused() && sim::panel().in_reset(); }},
        {"output, an edge flag", chip, saying([] { return lgGpioClaimOutput(0, LG_RISING_EDGE, 22, 1); }),
         LG_UNEGPECTED_ERROR, said_refused},
        {"output, both edge flags", chip, saying([] { return lgGpioClaimOutput(0, LG_BOTH_EDGES, 22, 1); }),
         LG_UNEGPECTED_ERROR, said_refused},
        {"output, open drain with pull-up", chip,
         saying([] { return lgGpioClaimOutput(0, LG_SET_OPEN_DRAIN | LG_SET_PULL_UP, 22, 1); }), 0, said_nothing},
        {"input, a pull and active low", chip,
         saying([] { return lgGpioClaimInput(0, LG_SET_PULL_UP | LG_SET_ACTIVE_LOW, 5); }), 0, said_nothing},
        {"active low: an output at level 1 drives the wire low", chip,
         [] { return lgGpioClaimOutput(0, LG_SET_ACTIVE_LOW, 22, 1); }, 0,
         [] { return sim::line_level(22) == 0 && sim::panel().in_reset() && lgGpioRead(0, 22) == 1; }},
        {"active low: a write of 0 drives the wire high", [] { chip(); lgGpioClaimOutput(0, LG_SET_ACTIVE_LOW, 22, 1); },
         [] { return lgGpioWrite(0, 22, 0); }, 0, [] { return sim::line_level(22) == 1 && !sim::panel().in_reset(); }},
        {"active low: an input with the pull-up reads 0",
         [] { chip(); lgGpioClaimInput(0, LG_SET_PULL_UP | LG_SET_ACTIVE_LOW, 5); }, [] { return lgGpioRead(0, 5); },
         0, [] { return sim::line_level(5) == 1; }},
        {"active low: the backlight dark at level 1", chip,
         [] { return lgGpioClaimOutput(0, LG_SET_ACTIVE_LOW, 24, 1); }, 0, [] { return !sim::backlight_lit(); }},
        {"output, then output again: the level is left", [] { chip(); lgGpioClaimOutput(0, 0, 22, 1); },
         [] { return lgGpioClaimOutput(0, 0, 22, 0); }, 0, [] { return lgGpioRead(0, 22) == 1; }},
        {"input, then input again", [] { chip(); lgGpioClaimInput(0, LG_SET_PULL_UP, 5); },
         [] { return lgGpioClaimInput(0, 0, 5); }, 0, [] { return lgGpioRead(0, 5) == 1; }},
        {"output, then input: claimed again", [] { chip(); lgGpioClaimOutput(0, 0, 5, 0); },
         [] { return lgGpioClaimInput(0, LG_SET_PULL_UP, 5); }, 0, [] { return lgGpioRead(0, 5) == 1; }},
        {"input, then output high", [] { chip(); lgGpioClaimInput(0, 0, 22); },
         [] { return lgGpioClaimOutput(0, 0, 22, 1); }, 0,
         [] { return lgGpioRead(0, 22) == 1 && !sim::panel().in_reset(); }},
        {"output held through another handle", [] { two_chips(); lgGpioClaimOutput(0, 0, 22, 1); },
         [] { return lgGpioClaimOutput(1, 0, 22, 0); }, LG_GPIO_BUSY, [] { return sim::line_level(22) == 1; }},
        {"input held through another handle", [] { two_chips(); lgGpioClaimOutput(0, 0, 22, 1); },
         [] { return lgGpioClaimInput(1, 0, 22); }, LG_GPIO_BUSY},
        {"output, GPIO 8: spidev's chip select 0", chip, [] { return lgGpioClaimOutput(0, 0, 8, 0); }, LG_GPIO_BUSY},
        {"input, GPIO 7: spidev's chip select 1", chip, [] { return lgGpioClaimInput(0, 0, 7); }, LG_GPIO_BUSY},
        {"GPIO 8 with spidev0.0 missing", [] { chip(); sim::set_device_present("spidev0.0", false); },
         [] { return lgGpioClaimOutput(0, 0, 8, 0); }, 0},
        {"GPIO 7 with spidev0.1 missing: one chip select in the device tree",
         [] { chip(); sim::set_device_present("spidev0.1", false); }, [] { return lgGpioClaimInput(0, 0, 7); }, 0},
        {"GPIO 7 with only spidev0.1's node removed: chip select 1 still spi0's",
         [] { chip(); sim::set_device_present("spidev0.1-node", false); }, [] { return lgGpioClaimInput(0, 0, 7); },
         LG_GPIO_BUSY, [] { return lgSpiOpen(0, 1, 8000000, 0) == LG_SPI_OPEN_FAILED; }},
        {"GPIO 11, the SPI clock", chip, [] { return lgGpioClaimOutput(0, 0, 11, 0); }, 0},
    });
}

TEST_F(Stand_in, GpioRead) {
    run_table({
        {"an unclaimed line claims it as an input", chip, [] { return lgGpioRead(0, 6); }, 0,
         [] { return last_note() == "the library claimed GPIO 6 as an input" && lgGpioWrite(0, 6, 1) == 0; }},
        {"an output reads back its level", [] { chip(); lgGpioClaimOutput(0, 0, 22, 7); },
         [] { return lgGpioRead(0, 22); }, 1, [] { return last_note().empty(); }},
        {"an input with the pull-up", [] { chip(); lgGpioClaimInput(0, LG_SET_PULL_UP, 5); },
         [] { return lgGpioRead(0, 5); }, 1},
        {"beyond the chip", chip, [] { return lgGpioRead(0, 54); }, LG_BAD_GPIO_NUMBER},
        {"a negative line", chip, [] { return lgGpioRead(0, -3); }, LG_BAD_GPIO_NUMBER},
        {"unknown handle", chip, [] { return lgGpioRead(5, 22); }, LG_BAD_HANDLE},
        {"held through another handle", [] { chip(); lgGpiochipOpen(0); lgGpioClaimOutput(0, 0, 22, 1); },
         [] { return lgGpioRead(1, 22); }, LG_GPIO_NOT_ALLOCATED, [] { return lgGpioRead(0, 22) == 1; }},
        {"GPIO 8, held by the kernel", chip, [] { return lgGpioRead(0, 8); }, LG_GPIO_NOT_ALLOCATED},
        {"GPIO 7, held by the kernel", chip, [] { return lgGpioRead(0, 7); }, LG_GPIO_NOT_ALLOCATED},
    });
}

// A write claims the line as an output when this handle does not already hold it as one, so the
// call can fail with a claim's error, LG_GPIO_BUSY. The level goes out with the claim: an input on
// GPIO 25 with its pull-up ends at 0 after one write. In the row with another handle, chip 4 is
// opened as handle 1 and its claim on GPIO 22 blocks handle 0, so both chip numbers lead to the
// same lines.
TEST_F(Stand_in, GpioWrite) {
    run_table({
        {"an unclaimed line is claimed as an output at that level", chip, [] { return lgGpioWrite(0, 22, 1); }, 0,
         [] {
             // The note is compared first, since && runs from left to right and the read after it
             // is a library call of its own that might change the last note. GPIO 22 is the
             // panel's reset line, active at 0, so the panel leaves reset once the line is at 1.
             return last_note() == "the library claimed GPIO 22 as an output" && lgGpioRead(0, 22) == 1 &&
                    !sim::panel().in_reset();
         }},
        {"an input becomes an output", [] { chip(); lgGpioClaimInput(0, LG_SET_PULL_UP, 25); },
         [] { return lgGpioWrite(0, 25, 0); }, 0, [] { return sim::line_level(25) == 0; }},
        {"an output takes the level", [] { chip(); lgGpioClaimOutput(0, 0, 22, 1); },
         [] { return lgGpioWrite(0, 22, 0); }, 0,
         [] { return last_note().empty() && sim::line_level(22) == 0 && sim::panel().in_reset(); }},
        {"held through another handle", [] { chip(); lgGpiochipOpen(4); lgGpioClaimOutput(1, 0, 22, 1); },
         [] { return lgGpioWrite(0, 22, 0); }, LG_GPIO_BUSY, [] { return sim::line_level(22) == 1; }},
        {"GPIO 8, held by the kernel", chip, [] { return lgGpioWrite(0, 8, 0); }, LG_GPIO_BUSY},
        {"GPIO 7, held by the kernel", chip, [] { return lgGpioWrite(0, 7, 1); }, LG_GPIO_BUSY},
        {"beyond the chip", chip, [] { return lgGpioWrite(0, 54, 1); }, LG_BAD_GPIO_NUMBER},
        {"a negative line", chip, [] { return lgGpioWrite(0, -1, 1); }, LG_BAD_GPIO_NUMBER},
        {"unknown handle", chip, [] { return lgGpioWrite(1, 22, 1); }, LG_BAD_HANDLE},
    });
}

// Closing costs 0.1 s of virtual time, and the clock can be compared exactly because that one
// pause is added to zero. The handle is dead afterwards: a claim through it or a second close
// gives LG_BAD_HANDLE. The SPI row opens handle 0, a number that is in use but of the wrong kind,
// and it is refused in the same way.
TEST_F(Stand_in, GpiochipClose) {
    run_table({
        {"an open chip, after the library's 100 ms", chip, [] { return lgGpiochipClose(0); }, 0,
         [] { return sim::clock() == 0.1 && lgGpioClaimOutput(0, 0, 22, 0) == LG_BAD_HANDLE; }},
        {"its lines freed and PWM stopped, another handle's kept",
         [] {
             two_chips();
             lgGpioClaimOutput(0, 0, 22, 1);
             // No claim comes first: lgTxPwm claims GPIO 24 by itself, so the close has to free
             // that line as well as stop its PWM.
             lgTxPwm(0, 24, 1000, 90, 0, 0);
             // Held by handle 1, so GPIO 25 must be absent from the list of freed lines when
             // handle 0 closes.
             lgGpioClaimOutput(1, 0, 25, 1);
         },
         [] { return lgGpiochipClose(0); }, 0,
         [] {
             // The note is read before the calls that follow can replace it. Handle 1 then takes
             // over both lines: the claim on GPIO 22 would give LG_GPIO_BUSY if handle 0 still
             // held it, and lgTxPwm returns 9 as it does in GpioFree after a PWM has been stopped.
             return last_note() == "the library freed GPIO 22, 24" && lgGpioClaimOutput(1, 0, 22, 0) == 0 &&
                    lgTxPwm(1, 24, 1000, 50, 0, 0) == 9 && lgGpioWrite(1, 25, 0) == 0;
         }},
        {"again", [] { chip(); lgGpiochipClose(0); }, [] { return lgGpiochipClose(0); }, LG_BAD_HANDLE},
        {"an SPI handle", [] { lgSpiOpen(0, 0, 8000000, 0); }, [] { return lgGpiochipClose(0); }, LG_BAD_HANDLE},
        {"a negative handle", nothing, [] { return lgGpiochipClose(-1); }, LG_BAD_HANDLE},
    });
}

// Freeing gives up the claim but not the level: GPIO 22 claimed at 1 stays at 1 on the wire while
// the used bit, 1, goes out of its mode. Only the holding handle can free a line; a second free, a
// line held by another handle and one held by the kernel give LG_GPIO_NOT_ALLOCATED, and a refused
// free leaves the holder's claim as it was.
TEST_F(Stand_in, GpioFree) {
    run_table({
        {"a claimed line", [] { chip(); lgGpioClaimOutput(0, 0, 22, 1); }, [] { return lgGpioFree(0, 22); }, 0,
         [] { return (lgGpioGetMode(0, 22) & 1) == 0 && sim::line_level(22) == 1; }},
        {"again", [] { chip(); lgGpioClaimOutput(0, 0, 22, 1); lgGpioFree(0, 22); }, [] { return lgGpioFree(0, 22); },
         LG_GPIO_NOT_ALLOCATED},
        {"a line never claimed", chip, [] { return lgGpioFree(0, 22); }, LG_GPIO_NOT_ALLOCATED},
        {"a line held through another handle", [] { two_chips(); lgGpioClaimOutput(1, 0, 22, 1); },
         [] { return lgGpioFree(0, 22); }, LG_GPIO_NOT_ALLOCATED, [] { return lgGpioWrite(1, 22, 0) == 0; }},
        {"a freed line can be claimed through another handle",
         [] { two_chips(); lgGpioClaimOutput(0, 0, 22, 1); lgGpioFree(0, 22); },
         [] { return lgGpioClaimInput(1, 0, 22); }, 0},
        {"a PWM line: the PWM stops", [] { chip(); lgTxPwm(0, 24, 1000, 90, 0, 0); }, [] { return lgGpioFree(0, 24); },
         0, [] { return lgTxPwm(0, 24, 1000, 50, 0, 0) == 9; }},
        {"GPIO 8, held by the kernel", chip, [] { return lgGpioFree(0, 8); }, LG_GPIO_NOT_ALLOCATED},
        {"beyond the chip", chip, [] { return lgGpioFree(0, 54); }, LG_BAD_GPIO_NUMBER},
        {"a negative line", chip, [] { return lgGpioFree(0, -1); }, LG_BAD_GPIO_NUMBER},
        {"unknown handle", chip, [] { return lgGpioFree(1, 22); }, LG_BAD_HANDLE},
    });
}

// The mode is a sum of bits: 1 used, 2 output, 4 active low, 8 open drain, 32 pull-up, 65536
// input, plus the library's own 256 for an input and 512 for an output. A PWM that claims its line
// gives 512 + 8 + 2 + 1 = 523; on a line already claimed as push-pull the 8 is not added, which
// gives 515. Asking for the mode claims nothing, unlike a read: an untouched line gives 65536
// without the used bit. After a free only the direction is left, so an output gives 2.
TEST_F(Stand_in, GpioGetMode) {
    run_table({
        {"a line PWM claimed by itself: used, output, open drain, the library's output", chip,
         [] { lgTxPwm(0, 24, 1000, 90, 0, 0); return lgGpioGetMode(0, 24); }, 523},
        {"a push-pull output running PWM", [] { chip(); lgGpioClaimOutput(0, 0, 24, 0); },
         [] { lgTxPwm(0, 24, 1000, 90, 0, 0); return lgGpioGetMode(0, 24); }, 515},
        {"an active-low output", [] { chip(); lgGpioClaimOutput(0, LG_SET_ACTIVE_LOW, 22, 1); },
         [] { return lgGpioGetMode(0, 22); }, 1 + 2 + 4 + 512},
        {"an input with the pull-up", [] { chip(); lgGpioClaimInput(0, LG_SET_PULL_UP, 5); },
         [] { return lgGpioGetMode(0, 5); }, 1 + 32 + 256 + 65536},
        {"a line held through another handle: this handle's view, the kernel's bits only",
         [] { two_chips(); lgGpioClaimOutput(1, 0, 22, 1); }, [] { return lgGpioGetMode(0, 22); }, 1 + 2},
        {"a line never claimed: an input", chip, [] { return lgGpioGetMode(0, 5); }, 65536},
        {"a freed output: the kernel keeps its direction", [] { chip(); lgGpioClaimOutput(0, 0, 22, 1); },
         [] { lgGpioFree(0, 22); return lgGpioGetMode(0, 22); }, 2},
        {"GPIO 8, spidev's chip select: used, output, active low", chip, [] { return lgGpioGetMode(0, 8); }, 7},
        {"GPIO 8 with spidev0.0 missing", [] { chip(); sim::set_device_present("spidev0.0", false); },
         [] { return lgGpioGetMode(0, 8); }, 65536},
        {"beyond the chip", chip, [] { return lgGpioGetMode(0, 54); }, LG_BAD_GPIO_NUMBER},
        {"unknown handle", chip, [] { return lgGpioGetMode(1, 22); }, LG_BAD_HANDLE},
    });
}

// lgGpioGetMode through a second handle gives that handle's view: the kernel's
// bits, none of the library's own; a claim in the other direction that the kernel
// refuses has already freed the line.
TEST_F(Stand_in, ModeThroughAnotherHandleAndAClaimRefusedInTheOtherDirection) {
    // Handles 0 and 1 now lead to the same lines, so one line can be asked about from the side
    // that claimed it and from the side that did not.
    two_chips();
    lgGpioClaimOutput(0, LG_SET_PULL_UP, 5, 1);
    // The claiming handle sees the library's output bit on top of the kernel's: 1 + 2 + 32 + 512 =
    // 547.
    EXPECT_EQ(lgGpioGetMode(0, 5), LG_GPIO_IS_KERNEL | LG_GPIO_IS_OUTPUT | LG_GPIO_IS_PULL_UP | 512);
    // The same line without the 512, which gives 35: that bit is kept per handle, so handle 1 can
    // tell that the line is in use but not that the library claimed it.
    EXPECT_EQ(lgGpioGetMode(1, 5), LG_GPIO_IS_KERNEL | LG_GPIO_IS_OUTPUT | LG_GPIO_IS_PULL_UP);
    // The same check the other way round, with handle 1 as the holder and an input, whose library
    // bit is 256.
    lgGpioClaimInput(1, 0, 6);
    EXPECT_EQ(lgGpioGetMode(0, 6), LG_GPIO_IS_KERNEL | LG_GPIO_IS_INPUT);
    EXPECT_EQ(lgGpioGetMode(1, 6), LG_GPIO_IS_KERNEL | LG_GPIO_IS_INPUT | 256);

    // PWM claims GPIO 24 as an output for handle 0, so the input claim below is a change of
    // direction and not a repeated claim, which would succeed without doing anything.
    lgTxPwm(0, 24, 1000, 90, 0, 0);
    testing::internal::CaptureStderr();
    // Open drain is not allowed on an input, so the kernel refuses the new claim. By then the old
    // claim has been given up, and the failure does not bring it back: after this error a caller
    // no longer holds the line.
    EXPECT_EQ(lgGpioClaimInput(0, LG_SET_OPEN_DRAIN, 24), LG_UNEGPECTED_ERROR);
    // said_refused() takes no argument, so the captured text has to be in said before it is
    // called.
    said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(said_refused()) << said;
    // Of the 523 that a PWM line has, only the 2 for its direction remains, the same as after
    // lgGpioFree.
    EXPECT_EQ(lgGpioGetMode(0, 24), LG_GPIO_IS_OUTPUT);  // unclaimed
    // This would give LG_GPIO_BUSY if the refused claim had left the line with handle 0.
    EXPECT_EQ(lgGpioClaimOutput(1, 0, 24, 0), 0);               // another handle may take it
    EXPECT_EQ(lgTxPwm(1, 24, 0, 0, 0, 0), LG_BAD_PWM_MICROS);   // its PWM stopped
}

}  // namespace
