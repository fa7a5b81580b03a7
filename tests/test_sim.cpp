// The stand-in of the GPIO library: handles, claims and their errors, SPI, I2C,
// PWM, pauses, faults, and the panel model behind the lines and SPI device.
#include <lgpio.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "sim/sim.h"
#include "tests/support/demo_run.h"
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

void run_table(const std::vector<Case> &cases) {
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
std::function<int()> saying(std::function<int()> call) {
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
std::string last_note() { return sim::calls().empty() ? "" : sim::calls().back().note; }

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

TEST_F(Stand_in, GpioWrite) {
    run_table({
        {"an unclaimed line is claimed as an output at that level", chip, [] { return lgGpioWrite(0, 22, 1); }, 0,
         [] {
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

TEST_F(Stand_in, SpiOpen) {
    run_table({
        {"device 0.0", nothing, [] { return lgSpiOpen(0, 0, 8000000, 0); }, 0},
        {"device 0.1", nothing, [] { return lgSpiOpen(0, 1, 8000000, 0); }, 0},
        {"device 0.1 missing", [] { sim::set_device_present("spidev0.1", false); },
         [] { return lgSpiOpen(0, 1, 8000000, 0); }, LG_SPI_OPEN_FAILED},
        {"no /dev/spidev0.2", nothing, [] { return lgSpiOpen(0, 2, 8000000, 0); }, LG_SPI_OPEN_FAILED},
        {"no /dev/spidev1.0", nothing, [] { return lgSpiOpen(1, 0, 8000000, 0); }, LG_SPI_OPEN_FAILED},
        {"device 0.0 missing", [] { sim::set_device_present("spidev0.0", false); },
         [] { return lgSpiOpen(0, 0, 8000000, 0); }, LG_SPI_OPEN_FAILED},
        {"a speed of 0", nothing, [] { return lgSpiOpen(0, 0, 0, 0); }, LG_SPI_IOCTL_FAILED},
        {"a negative speed: the kernel clamps it to the controller's fastest, a Pi 3's 200 MHz", nothing,
         [] { return lgSpiOpen(0, 0, -1, 0); }, 0,
         [] { return lgSpiWrite(0, "\x00\x00\x00\x00", 4) == 4 && std::fabs(sim::clock() - 32 / 200e6) < 1e-15; }},
        {"a missing device before the speed", [] { sim::set_device_present("spidev0.0", false); },
         [] { return lgSpiOpen(0, 0, 0, 0); }, LG_SPI_OPEN_FAILED},
    });
}

TEST_F(Stand_in, SpiWrite) {
    static std::vector<char> big(65537, 0x00);
    const auto spi = [] {
        lgGpiochipOpen(0);
        lgSpiOpen(0, 0, 8000000, 0);  // handle 1
    };
    // Nothing reached the panel and no wire time passed.
    const auto nothing_sent = [] { return sim::transfers().empty() && sim::clock() == 0; };
    run_table({
        {"one byte", spi, [] { return lgSpiWrite(1, Byte, 1); }, 1},
        {"4,096 bytes", spi, [] { return lgSpiWrite(1, big.data(), 4096); }, 4096},
        {"count 0, before the handle", nothing, [] { return lgSpiWrite(9, Byte, 0); }, LG_BAD_SPI_COUNT, nothing_sent},
        {"a negative count", spi, [] { return lgSpiWrite(1, Byte, -1); }, LG_BAD_SPI_COUNT, nothing_sent},
        {"over 65,536, before the handle", nothing, [] { return lgSpiWrite(9, big.data(), 65537); },
         LG_BAD_SPI_COUNT, nothing_sent},
        {"unknown handle", spi, [] { return lgSpiWrite(2, Byte, 1); }, LG_BAD_HANDLE, nothing_sent},
        {"a chip handle", spi, [] { return lgSpiWrite(0, Byte, 1); }, LG_BAD_HANDLE, nothing_sent},
        {"4,097 bytes: over spidev's buffer", spi, [] { return lgSpiWrite(1, big.data(), 4097); },
         LG_SPI_XFER_FAILED, nothing_sent},
        {"65,536 bytes", spi, [] { return lgSpiWrite(1, big.data(), 65536); }, LG_SPI_XFER_FAILED, nothing_sent},
        {"a NULL buffer: the count, nothing sent", spi, [] { return lgSpiWrite(1, nullptr, 5); }, 5,
         [=] { return nothing_sent() && last_note() == "no buffer: nothing sent"; }},
        {"a NULL buffer over spidev's buffer", spi, [] { return lgSpiWrite(1, nullptr, 4097); }, 4097, nothing_sent},
        {"a NULL buffer, count 0", spi, [] { return lgSpiWrite(1, nullptr, 0); }, LG_BAD_SPI_COUNT, nothing_sent},
        {"a NULL buffer, unknown handle", spi, [] { return lgSpiWrite(2, nullptr, 5); }, LG_BAD_HANDLE, nothing_sent},
        {"through device 0.1: on the wire, not to the panel",
         [] { lgGpiochipOpen(0); lgGpioClaimOutput(0, 0, 22, 1); lgSpiOpen(0, 1, 8000000, 0); },
         [] { return lgSpiWrite(1, "\x29", 1); }, 1, [] { return !sim::panel().display_on() && sim::clock() == 1e-6; }},
        {"in SPI mode 3: the panel reads it too",
         [] { lgGpiochipOpen(0); lgGpioClaimOutput(0, 0, 22, 1); lgSpiOpen(0, 0, 8000000, 3); },
         [] { return lgSpiWrite(1, "\x29", 1); }, 1, [] { return sim::panel().display_on(); }},
        {"in SPI mode 1: noise to the panel, taken as nothing",
         [] { lgGpiochipOpen(0); lgGpioClaimOutput(0, 0, 22, 1); lgSpiOpen(0, 0, 8000000, 1); },
         [] { return lgSpiWrite(1, "\x29", 1); }, 1, [] { return !sim::panel().display_on() && sim::clock() == 1e-6; }},
    });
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
    EXPECT_EQ(sim::describe(sim::calls()[4]), "lgSpiClose(1) = 0");
}

TEST_F(Stand_in, I2cOpen) {
    run_table({
        {"bus 1", nothing, [] { return lgI2cOpen(1, 0x3C, 0); }, 0},
        {"address 0x7F", nothing, [] { return lgI2cOpen(1, 0x7F, 0); }, 0},
        {"address over 0x7F, checked first", nothing, [] { return lgI2cOpen(3, 0x80, 1); }, LG_BAD_I2C_ADDR},
        {"a negative address", nothing, [] { return lgI2cOpen(1, -1, 0); }, LG_BAD_I2C_ADDR},
        {"flags not 0, before the bus", nothing, [] { return lgI2cOpen(3, 0x3C, 1); }, LG_BAD_I2C_FLAGS},
        {"no /dev/i2c-3", nothing, [] { return lgI2cOpen(3, 0x3C, 0); }, LG_BAD_I2C_BUS},
        {"bus 1 missing", [] { sim::set_device_present("i2c-1", false); }, [] { return lgI2cOpen(1, 0x3C, 0); },
         LG_BAD_I2C_BUS},
    });
}

TEST_F(Stand_in, TxPwm) {
    const char *const open_drain = "the library claimed GPIO 24 as an output, open drain (flags 8)";
    run_table({
        {"under 0.1 Hz, before the handle", nothing, [] { return lgTxPwm(5, 24, 0.05f, 50, 0, 0); }, LG_BAD_PWM_FREQ},
        {"over 10,000 Hz", chip, [] { return lgTxPwm(0, 24, 10001, 50, 0, 0); }, LG_BAD_PWM_FREQ},
        {"a negative frequency", chip, [] { return lgTxPwm(0, 24, -5, 50, 0, 0); }, LG_BAD_PWM_FREQ},
        {"a frequency that is not a number", chip, [] { return lgTxPwm(0, 24, std::nanf(""), 50, 0, 0); },
         LG_BAD_PWM_FREQ},
        {"duty over 100, before the handle", nothing, [] { return lgTxPwm(5, 24, 1000, 101, 0, 0); },
         LG_BAD_PWM_DUTY},
        {"a negative duty", chip, [] { return lgTxPwm(0, 24, 1000, -1, 0, 0); }, LG_BAD_PWM_DUTY},
        {"unknown handle", chip, [] { return lgTxPwm(3, 24, 1000, 90, 0, 0); }, LG_BAD_HANDLE},
        {"beyond the chip", chip, [] { return lgTxPwm(0, 54, 1000, 90, 0, 0); }, LG_BAD_GPIO_NUMBER},
        {"a first request on an unclaimed line claims it open drain", chip,
         [] { return lgTxPwm(0, 24, 1000, 90, 0, 0); }, 9, [=] { return last_note() == open_drain; }},
        {"the limits themselves", chip, [] { return lgTxPwm(0, 24, 10000, 100, 0, 0); }, 9},
        {"an input line through this handle", [] { chip(); lgGpioClaimInput(0, 0, 24); },
         [] { return lgTxPwm(0, 24, 1000, 90, 0, 0); }, 9, [=] { return last_note() == open_drain; }},
        {"an output keeps its claim", [] { chip(); lgGpioClaimOutput(0, 0, 24, 0); },
         [] { return lgTxPwm(0, 24, 1000, 90, 0, 0); }, 9, [] { return last_note().empty(); }},
        {"another request on a running line", [] { chip(); lgTxPwm(0, 24, 1000, 90, 0, 0); },
         [] { return lgTxPwm(0, 24, 500, 50, 0, 0); }, 8, [] { return last_note().empty(); }},
        {"frequency 0 stops it", [] { chip(); lgTxPwm(0, 24, 1000, 90, 0, 0); },
         [] { return lgTxPwm(0, 24, 0, 0, 0, 0); }, 0, [] { return lgTxPwm(0, 24, 1000, 90, 0, 0) == 9; }},
        {"a stop with no PWM running still claims the line open drain, low", chip,
         [] { return lgTxPwm(0, 24, 0, 0, 0, 0); }, LG_BAD_PWM_MICROS,
         [=] { return last_note() == open_drain && lgGpioGetMode(0, 24) == 523 && sim::line_level(24) == 0; }},
        {"a stop after a stop", [] { chip(); lgTxPwm(0, 24, 1000, 90, 0, 0); lgTxPwm(0, 24, 0, 0, 0, 0); },
         [] { return lgTxPwm(0, 24, 0, 0, 0, 0); }, LG_BAD_PWM_MICROS},
        {"a stop checks no duty", [] { chip(); lgTxPwm(0, 24, 1000, 90, 0, 0); },
         [] { return lgTxPwm(0, 24, 0, 150, 0, 0); }, 0},
        {"cycles: the first request", chip, [] { return lgTxPwm(0, 24, 1000, 50, 0, 5); }, 9},
        {"cycles: asked again while they run", [] { chip(); lgTxPwm(0, 24, 1000, 50, 0, 5); },
         [] { return lgTxPwm(0, 24, 1000, 50, 0, 5); }, 8},
        {"cycles: the tenth request", [] { chip(); for (int i = 0; i < 9; ++i) lgTxPwm(0, 24, 1000, 50, 0, 5); },
         [] { return lgTxPwm(0, 24, 1000, 50, 0, 5); }, 0},
        {"cycles: the eleventh", [] { chip(); for (int i = 0; i < 10; ++i) lgTxPwm(0, 24, 1000, 50, 0, 5); },
         [] { return lgTxPwm(0, 24, 1000, 50, 0, 5); }, LG_TX_QUEUE_FULL},
        {"cycles: a request for ever waits behind them", [] { chip(); lgTxPwm(0, 24, 1000, 50, 0, 5); },
         [] { return lgTxPwm(0, 24, 1000, 50, 0, 0); }, 8, [] { return lgTxPwm(0, 24, 500, 50, 0, 0) == 8; }},
        {"cycles done: driven low, the backlight dark",
         [] { chip(); lgTxPwm(0, 24, 1000, 50, 0, 5); lguSleep(0.0052); },
         [] { return lgGpioRead(0, 24); }, 0, [] { return !sim::backlight_lit(); }},
        {"cycles done: a new start", [] { chip(); lgTxPwm(0, 24, 1000, 50, 0, 5); lguSleep(0.0052); },
         [] { return lgTxPwm(0, 24, 1000, 50, 0, 5); }, 9},
        {"cycles done: a stop finds none running", [] { chip(); lgTxPwm(0, 24, 1000, 50, 0, 5); lguSleep(0.0052); },
         [] { return lgTxPwm(0, 24, 0, 0, 0, 0); }, LG_BAD_PWM_MICROS},
        {"cycles: the queued request runs after them",
         [] { chip(); lgTxPwm(0, 24, 1000, 50, 0, 5); lgTxPwm(0, 24, 100, 50, 0, 2); lguSleep(0.0055); },
         [] { return lgGpioRead(0, 24); }, 1, [] { return sim::backlight_lit(); }},
        {"a read in the high phase", [] { chip(); lgTxPwm(0, 24, 1000, 25, 0, 0); lguSleep(0.0031); },
         [] { return lgGpioRead(0, 24); }, 1},
        {"a read in the low phase", [] { chip(); lgTxPwm(0, 24, 1000, 25, 0, 0); lguSleep(0.0035); },
         [] { return lgGpioRead(0, 24); }, 0},
        {"a read before the offset's first high phase", [] { chip(); lgTxPwm(0, 24, 1000, 50, 300, 0); lguSleep(0.0002); },
         [] { return lgGpioRead(0, 24); }, 0, [] { lguSleep(0.0002); return lgGpioRead(0, 24) == 1; }},
        {"stopped in the high phase: the line stays high, the backlight lit",
         [] { chip(); lgTxPwm(0, 24, 1000, 25, 0, 0); lguSleep(0.0031); }, [] { return lgTxPwm(0, 24, 0, 0, 0, 0); }, 0,
         [] { return lgGpioRead(0, 24) == 1 && sim::backlight_lit(); }},
        {"stopped in the low phase: the line stays low, the backlight dark",
         [] { chip(); lgTxPwm(0, 24, 1000, 25, 0, 0); lguSleep(0.0035); }, [] { return lgTxPwm(0, 24, 0, 0, 0, 0); }, 0,
         [] { return lgGpioRead(0, 24) == 0 && !sim::backlight_lit(); }},
        {"freed in the high phase: the line stays high",
         [] { chip(); lgTxPwm(0, 24, 1000, 25, 0, 0); lguSleep(0.0031); }, [] { return lgGpioFree(0, 24); }, 0,
         [] { return sim::line_level(24) == 1 && sim::backlight_lit(); }},
        {"an input claim stops it", [] { chip(); lgTxPwm(0, 24, 1000, 25, 0, 0); lgGpioClaimInput(0, 0, 24); },
         [] { return lgTxPwm(0, 24, 0, 0, 0, 0); }, LG_BAD_PWM_MICROS},
        {"held through another handle", [] { chip(); chip(); lgGpioClaimOutput(1, 0, 24, 0); },
         [] { return lgTxPwm(0, 24, 1000, 90, 0, 0); }, LG_GPIO_NOT_AN_OUTPUT,
         [] { return lgGpioGetMode(1, 24) == 1 + 2 + 512 && !sim::backlight_lit(); }},
        {"GPIO 8, held by the kernel", chip, [] { return lgTxPwm(0, 8, 1000, 50, 0, 0); }, LG_GPIO_NOT_AN_OUTPUT},
        {"GPIO 7, held by the kernel", chip, [] { return lgTxPwm(0, 7, 1000, 50, 0, 0); }, LG_GPIO_NOT_AN_OUTPUT},
        {"a stop on a line held through another handle", [] { chip(); chip(); lgTxPwm(1, 24, 1000, 90, 0, 0); },
         [] { return lgTxPwm(0, 24, 0, 0, 0, 0); }, LG_GPIO_NOT_AN_OUTPUT, [] { return sim::backlight_lit(); }},
    });
}

TEST_F(Stand_in, GpiochipClose) {
    run_table({
        {"an open chip, after the library's 100 ms", chip, [] { return lgGpiochipClose(0); }, 0,
         [] { return sim::clock() == 0.1 && lgGpioClaimOutput(0, 0, 22, 0) == LG_BAD_HANDLE; }},
        {"its lines freed and PWM stopped, another handle's kept",
         [] {
             two_chips();
             lgGpioClaimOutput(0, 0, 22, 1);
             lgTxPwm(0, 24, 1000, 90, 0, 0);
             lgGpioClaimOutput(1, 0, 25, 1);
         },
         [] { return lgGpiochipClose(0); }, 0,
         [] {
             return last_note() == "the library freed GPIO 22, 24" && lgGpioClaimOutput(1, 0, 22, 0) == 0 &&
                    lgTxPwm(1, 24, 1000, 50, 0, 0) == 9 && lgGpioWrite(1, 25, 0) == 0;
         }},
        {"again", [] { chip(); lgGpiochipClose(0); }, [] { return lgGpiochipClose(0); }, LG_BAD_HANDLE},
        {"an SPI handle", [] { lgSpiOpen(0, 0, 8000000, 0); }, [] { return lgGpiochipClose(0); }, LG_BAD_HANDLE},
        {"a negative handle", nothing, [] { return lgGpiochipClose(-1); }, LG_BAD_HANDLE},
    });
}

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

TEST_F(Stand_in, SpiAndI2cClose) {
    const auto spi = [] { lgSpiOpen(0, 0, 8000000, 0); };
    const auto i2c = [] { lgI2cOpen(1, 0x3C, 0); };
    run_table({
        {"SPI: an open device", spi, [] { return lgSpiClose(0); }, 0},
        {"SPI: again", [=] { spi(); lgSpiClose(0); }, [] { return lgSpiClose(0); }, LG_BAD_HANDLE},
        {"SPI: a write on the closed handle", [=] { spi(); lgSpiClose(0); }, [] { return lgSpiWrite(0, Byte, 1); },
         LG_BAD_HANDLE},
        {"SPI: a chip handle", chip, [] { return lgSpiClose(0); }, LG_BAD_HANDLE},
        {"I2C: an open device", i2c, [] { return lgI2cClose(0); }, 0},
        {"I2C: again", [=] { i2c(); lgI2cClose(0); }, [] { return lgI2cClose(0); }, LG_BAD_HANDLE},
        {"I2C: an SPI handle", spi, [] { return lgI2cClose(0); }, LG_BAD_HANDLE},
    });
}

// The pool's 1,024 slots, the lowest free one reused whatever its kind.
TEST_F(Stand_in, HandlesReusedAndRunOut) {
    const auto open_three_close_two = [] {
        lgGpiochipOpen(0);
        lgSpiOpen(0, 0, 8000000, 0);
        lgSpiOpen(0, 0, 8000000, 0);
        lgGpiochipClose(0);
        lgSpiClose(2);
    };
    const auto full = [] {
        for (int i = 0; i < 1024; ++i) {
            lgGpiochipOpen(0);
        }
    };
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

// A PWM that runs for ever, replaced by another: the old waveform runs to the end
// of its cycle, the new one's first period starts about 20 ms after that.
TEST_F(Stand_in, ReplacedPwmEndsItsCycleAndTheNewOneWaitsTheLibrarysDelay) {
    chip();
    ASSERT_EQ(lgTxPwm(0, 5, 2, 50, 0, 0), 9);  // 500 ms periods, high for the first 250 ms
    lguSleep(0.14);
    EXPECT_EQ(lgTxPwm(0, 5, 2, 10, 0, 0), 8);
    const auto level_at = [](double t) {
        lguSleep(t - sim::clock());
        return lgGpioRead(0, 5);
    };
    EXPECT_EQ(level_at(0.2), 1);    // still the old waveform's high phase
    EXPECT_EQ(level_at(0.3), 0);    // and its low phase
    EXPECT_EQ(level_at(0.51), 0);   // its cycle ended at 0.5 s: low in the library's delay
    EXPECT_EQ(level_at(0.525), 1);  // the new one from 0.52 s: high for 50 ms
    EXPECT_EQ(level_at(0.575), 0);
    EXPECT_EQ(level_at(1.025), 1);  // its next period
    // Replaced again while the replacement waits: it waits as long.
    sim::reset();
    chip();
    lgTxPwm(0, 5, 2, 50, 0, 0);
    lguSleep(0.1);
    lgTxPwm(0, 5, 2, 10, 0, 0);
    EXPECT_EQ(lgTxPwm(0, 5, 2, 90, 0, 0), 8);
    EXPECT_EQ(level_at(0.51), 0);
    EXPECT_EQ(level_at(0.9), 1);  // 90 % from 0.52 s
    // One still in its offset is replaced at once, as a first request.
    sim::reset();
    chip();
    lgTxPwm(0, 5, 2, 50, 100000, 0);
    lguSleep(0.05);
    EXPECT_EQ(lgTxPwm(0, 5, 100, 50, 0, 0), 8);
    EXPECT_EQ(level_at(0.052), 1);
}

// lgGpioGetMode through a second handle gives that handle's view: the kernel's
// bits, none of the library's own; a claim in the other direction that the kernel
// refuses has already freed the line.
TEST_F(Stand_in, ModeThroughAnotherHandleAndAClaimRefusedInTheOtherDirection) {
    two_chips();
    lgGpioClaimOutput(0, LG_SET_PULL_UP, 5, 1);
    EXPECT_EQ(lgGpioGetMode(0, 5), LG_GPIO_IS_KERNEL | LG_GPIO_IS_OUTPUT | LG_GPIO_IS_PULL_UP | 512);
    EXPECT_EQ(lgGpioGetMode(1, 5), LG_GPIO_IS_KERNEL | LG_GPIO_IS_OUTPUT | LG_GPIO_IS_PULL_UP);
    lgGpioClaimInput(1, 0, 6);
    EXPECT_EQ(lgGpioGetMode(0, 6), LG_GPIO_IS_KERNEL | LG_GPIO_IS_INPUT);
    EXPECT_EQ(lgGpioGetMode(1, 6), LG_GPIO_IS_KERNEL | LG_GPIO_IS_INPUT | 256);

    lgTxPwm(0, 24, 1000, 90, 0, 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(lgGpioClaimInput(0, LG_SET_OPEN_DRAIN, 24), LG_UNEGPECTED_ERROR);
    said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(said_refused()) << said;
    EXPECT_EQ(lgGpioGetMode(0, 24), LG_GPIO_IS_OUTPUT);  // unclaimed
    EXPECT_EQ(lgGpioClaimOutput(1, 0, 24, 0), 0);               // another handle may take it
    EXPECT_EQ(lgTxPwm(1, 24, 0, 0, 0, 0), LG_BAD_PWM_MICROS);   // its PWM stopped
}

// The header is used as the real one is: its codes and flags are macros.
#if !defined(LG_BAD_HANDLE) || !defined(LG_SET_OPEN_DRAIN) || !defined(LG_TX_QUEUE_FULL) || LGPIO_VERSION != 0x00020200
#error "lgpio.h: the codes, flags and version are macros as in the real header"
#endif

// The library claims the backlight line open drain: the module's pull-up lights
// the high phase, so PWM with some duty lights the panel, as on a board.
TEST_F(Stand_in, BacklightLitThroughThePullUpOfAnOpenDrainLine) {
    lgGpiochipOpen(0);
    EXPECT_FALSE(sim::backlight_lit());
    lgTxPwm(0, 24, 1000, 90, 0, 0);
    EXPECT_TRUE(sim::backlight_lit());
    lgTxPwm(0, 24, 1000, 0, 0, 0);
    EXPECT_FALSE(sim::backlight_lit());
    lgTxPwm(0, 24, 1000, 10, 0, 0);
    lguSleep(0.0005);
    lgTxPwm(0, 24, 0, 0, 0, 0);
    EXPECT_FALSE(sim::backlight_lit());  // stopped in the low phase: driven low
    lgGpioWrite(0, 24, 1);               // floats high: the pull-up
    EXPECT_TRUE(sim::backlight_lit());
}

TEST_F(Stand_in, PausesOfZeroOrLessReturnAtOnce) {
    lguSleep(0);
    lguSleep(-1);
    EXPECT_EQ(sim::clock(), 0);
}

TEST_F(Stand_in, RecordsEveryCallInOrderWithArguments) {
    const int h = lgGpiochipOpen(0);
    lgTxPwm(h, 24, 1000.0f, 90.0f, 0, 0);
    lguSleep(0.25);
    lgSpiOpen(0, 0, 8000000, 0);  // handle 1, after the chip's
    lgSpiWrite(1, "\x2A\x01", 2);
    const std::vector<sim::Call> &calls = sim::calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].op, sim::Op::chip_open);
    EXPECT_EQ(calls[1].op, sim::Op::tx_pwm);
    EXPECT_EQ(calls[1].args, (std::vector<double>{0, 24, 1000, 90, 0, 0}));
    EXPECT_EQ(calls[2].op, sim::Op::sleep);
    EXPECT_EQ(calls[4].bytes, (std::vector<uint8_t>{0x2A, 0x01}));
    EXPECT_EQ(sim::describe(calls[1]),
              "lgTxPwm(0, 24, 1000, 90, 0, 0) = 9; the library claimed GPIO 24 as an output, open drain (flags 8)");
    EXPECT_EQ(sim::describe(calls[2]), "lguSleep(0.25)");
    EXPECT_EQ(sim::describe(calls[4]), "lgSpiWrite(1, 2) [2A 01] = 2");
    EXPECT_TRUE(sim::backlight_lit());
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

// The panel model, driven at the wire as the driver would drive it.
class Panel : public Sim_test {
protected:
    void SetUp() override {
        Sim_test::SetUp();
        chip = lgGpiochipOpen(0);
        lgGpioClaimOutput(chip, 0, 22, 1);
        lgGpioClaimOutput(chip, 0, 25, 0);
        spi = lgSpiOpen(0, 0, 8000000, 0);
    }
    void send(bool data_line, std::initializer_list<uint8_t> bytes) {
        lgGpioWrite(chip, 25, data_line ? 1 : 0);
        std::vector<char> b(bytes.begin(), bytes.end());
        lgSpiWrite(spi, b.data(), static_cast<int>(b.size()));
    }
    void cmd(uint8_t c, std::initializer_list<uint8_t> params = {}) {
        send(false, {c});
        if (params.size() != 0) {
            send(true, params);
        }
    }
    void turn_on() {
        lgTxPwm(chip, 24, 1000, 90, 0, 0);
        cmd(0x3A, {0x05});
        cmd(0x21);
        cmd(0x11);
        cmd(0x29);
    }
    int chip = -1;
    int spi = -1;
};

TEST_F(Panel, MemoryWriteFillsTheWindowRowByRowHighByteFirst) {
    turn_on();
    cmd(0x2A, {0x00, 0x0A, 0x00, 0x0B});  // columns 10-11
    cmd(0x2B, {0x01, 0x2C, 0x01, 0x2D});  // rows 300-301
    cmd(0x2C);
    send(true, {0xF8, 0x00, 0x07, 0xE0, 0x00});
    send(true, {0x1F, 0xFF, 0xFF});  // a pixel may straddle transfers
    const auto &mem = sim::panel().memory();
    EXPECT_EQ(mem[300 * 240 + 10], 0xF800);
    EXPECT_EQ(mem[300 * 240 + 11], 0x07E0);
    EXPECT_EQ(mem[301 * 240 + 10], 0x001F);
    EXPECT_EQ(mem[301 * 240 + 11], 0xFFFF);
    EXPECT_EQ(sim::frames(), 1u);  // the window is full
    EXPECT_EQ(sim::shown()[300 * 240 + 10], 0xF800);
    // Past its last pixel the write goes on from the window's first row.
    send(true, {0x00, 0x01, 0x00, 0x02, 0x00, 0x03});
    EXPECT_EQ(mem[300 * 240 + 10], 0x0001);
    EXPECT_EQ(mem[300 * 240 + 11], 0x0002);
    EXPECT_EQ(mem[301 * 240 + 10], 0x0003);
    EXPECT_EQ(mem[301 * 240 + 11], 0xFFFF);
}

// The panel shows the memory only when everything that lights it is on; it needs
// inversion on for true colours.
TEST_F(Panel, ShowsBlackUntilDisplayOnAndBacklitAndInvertsWithoutInversion) {
    cmd(0x3A, {0x05});
    cmd(0x2A, {0, 0, 0, 0});
    cmd(0x2B, {0, 0, 0, 0});
    cmd(0x2C);
    send(true, {0xF8, 0x00});
    EXPECT_EQ(sim::shown()[0], 0x0000);  // asleep, display off, no backlight
    cmd(0x11);
    cmd(0x29);
    EXPECT_EQ(sim::shown()[0], 0x0000);  // backlight dark
    lgTxPwm(chip, 24, 1000, 90, 0, 0);
    EXPECT_EQ(sim::shown()[0], 0x07FF);  // inversion off: colours inverted
    cmd(0x21);
    EXPECT_EQ(sim::shown()[0], 0xF800);
    cmd(0x36, {0x08});  // the panel wired blue-green-red
    EXPECT_EQ(sim::shown()[0], 0x001F);
    cmd(0x36, {0x00});
    cmd(0x28);
    EXPECT_EQ(sim::shown()[0], 0x0000);
}

TEST_F(Panel, ResetLineLowHoldsTheControllerInReset) {
    turn_on();
    lgGpioWrite(chip, 22, 0);
    EXPECT_TRUE(sim::panel().in_reset());
    cmd(0x2C);
    send(true, {0xF8, 0x00});
    EXPECT_EQ(sim::panel().memory()[0], 0x0000);
    lgGpioWrite(chip, 22, 1);  // the reset ends: registers back to their reset values
    EXPECT_FALSE(sim::panel().display_on());
    EXPECT_TRUE(sim::panel().sleeping());
    EXPECT_EQ(sim::panel().pixel_format(), 0x66);
}

TEST_F(Panel, KnowsTheInitialisationCommandsAndTheirParameterCounts) {
    cmd(0xB2, {0x0C, 0x0C, 0x00, 0x33, 0x33});
    cmd(0xE0, {0xD0, 0x08, 0x11, 0x08, 0x0C, 0x15, 0x39, 0x33, 0x50, 0x36, 0x13, 0x14, 0x29, 0x2D});
    cmd(0xD0, {0xA4, 0xA1});
    cmd(0x36, {0x00});
    EXPECT_TRUE(sim::panel().unknown_commands().empty());
    cmd(0x99);
    EXPECT_EQ(sim::panel().unknown_commands(), std::vector<uint8_t>{0x99});
}

TEST_F(Panel, EighteenBitPixelsUntilTheFormatIsSet) {
    lgTxPwm(chip, 24, 1000, 90, 0, 0);
    cmd(0x2A, {0, 0, 0, 0});
    cmd(0x2B, {0, 0, 0, 0});
    cmd(0x2C);
    send(true, {0xFC, 0x00, 0xFC});  // red and blue at full scale in 6-6-6
    EXPECT_EQ(sim::panel().memory()[0], 0xF81F);
}

TEST_F(Panel, AccessControlMirrorsAndExchanges) {
    cmd(0x3A, {0x05});
    cmd(0x36, {0x40});  // mirror columns
    cmd(0x2A, {0, 0, 0, 0});
    cmd(0x2B, {0, 0, 0, 0});
    cmd(0x2C);
    send(true, {0x12, 0x34});
    EXPECT_EQ(sim::panel().memory()[239], 0x1234);
    cmd(0x36, {0x20});  // exchange: the column counter runs down the panel
    cmd(0x2A, {0x00, 0x05, 0x00, 0x05});
    cmd(0x2B, {0x00, 0x02, 0x00, 0x02});
    cmd(0x2C);
    send(true, {0x56, 0x78});
    EXPECT_EQ(sim::panel().memory()[5 * 240 + 2], 0x5678);
}

// Every exchange and mirror setting: two pixels at the controller's columns 3 and
// 4 of row 5 land where the controller's memory-write direction table puts them
// (the exchange first, then MX and MY mirror the physical column and row).
TEST_F(Panel, AccessControlFollowsTheWriteDirectionTableInAllEightSettings) {
    struct Setting {
        uint8_t madctl;
        int x0, y0, x1, y1;  // where the first and the second pixel land
    };
    const Setting settings[] = {
        {0x00, 3, 5, 4, 5},     {0x40, 236, 5, 235, 5},   {0x80, 3, 314, 4, 314},   {0xC0, 236, 314, 235, 314},
        {0x20, 5, 3, 5, 4},     {0x60, 234, 3, 234, 4},   {0xA0, 5, 316, 5, 315},   {0xE0, 234, 316, 234, 315},
    };
    cmd(0x3A, {0x05});
    for (const Setting &s : settings) {
        cmd(0x36, {s.madctl});
        cmd(0x2A, {0x00, 0x03, 0x00, 0x04});
        cmd(0x2B, {0x00, 0x05, 0x00, 0x05});
        cmd(0x2C);
        send(true, {0x12, 0x34, 0x56, 0x78});
        const auto &mem = sim::panel().memory();
        EXPECT_EQ(mem[s.y0 * 240 + s.x0], 0x1234) << "MADCTL " << int(s.madctl);
        EXPECT_EQ(mem[s.y1 * 240 + s.x1], 0x5678) << "MADCTL " << int(s.madctl);
        cmd(0x2C);
        send(true, {0, 0, 0, 0});  // cleared for the next setting
    }
}

TEST_F(Panel, TwelveBitAndTruncatedTwentyFourBitPixelsAreStored) {
    cmd(0x2A, {0, 0, 0, 3});
    cmd(0x2B, {0, 0, 0, 0});
    cmd(0x3A, {0x03});  // 4-4-4: two pixels in three bytes
    cmd(0x2C);
    send(true, {0xF0, 0x0F, 0x0F, 0x84});
    send(true, {0x21, 0x00});  // a pixel may straddle transfers
    const auto &mem = sim::panel().memory();
    EXPECT_EQ(mem[0], 0xF800);
    EXPECT_EQ(mem[1], 0xF81F);
    EXPECT_EQ(mem[2], (17 << 11) | (17 << 5) | 4);  // 8, 4, 2 widened by their top bits
    EXPECT_EQ(mem[3], 2 << 11);
    EXPECT_EQ(sim::frames(), 1u);
    cmd(0x3A, {0x07});  // 24 bits, truncated to 18
    cmd(0x2C);
    send(true, {0xFC, 0x00, 0xFC, 0x00, 0xFF, 0x00});
    EXPECT_EQ(mem[0], 0xF81F);
    EXPECT_EQ(mem[1], 0x07E0);
}

TEST_F(Panel, IdleModeShowsEightColours) {
    turn_on();
    cmd(0x2A, {0, 0, 0, 1});
    cmd(0x2B, {0, 0, 0, 0});
    cmd(0x2C);
    send(true, {0x84, 0x10, 0x7B, 0xEF});  // each channel's top bit set; each just under it
    EXPECT_EQ(sim::shown()[0], 0x8410);
    cmd(0x39);
    EXPECT_TRUE(sim::panel().idle());
    EXPECT_EQ(sim::shown()[0], 0xFFFF);
    EXPECT_EQ(sim::shown()[1], 0x0000);
    cmd(0x38);
    EXPECT_EQ(sim::shown()[1], 0x7BEF);
    cmd(0x39);
    cmd(0x01);  // a software reset ends it
    EXPECT_FALSE(sim::panel().idle());
}

// The controller's start-up waits, noted on the stand-in clock; a wait shorter
// than the published minimum is noted and the command still acted on.
TEST_F(Stand_in, PanelNotesItsStartUpWaitsAndAcceptsShortOnes) {
    using sim::Start_up_wait;
    const auto wait = [](Start_up_wait w) { return sim::panel().last_wait(w); };
    const auto is_short = [&](Start_up_wait w) { return sim::Observed_wait{w, wait(w)}.short_of_minimum(); };
    chip();
    lgGpioClaimOutput(0, 0, 22, 0);
    lgGpioClaimOutput(0, 0, 25, 0);
    const int spi = lgSpiOpen(0, 0, 8000000, 0);
    EXPECT_LT(wait(Start_up_wait::reset_low), 0);  // nothing seen yet
    lguSleep(0.1);
    lgGpioWrite(0, 22, 1);
    EXPECT_NEAR(wait(Start_up_wait::reset_low), 0.1, 1e-12);
    EXPECT_FALSE(is_short(Start_up_wait::reset_low));
    lguSleep(0.001);
    lgSpiWrite(spi, "\x3A", 1);
    EXPECT_NEAR(wait(Start_up_wait::release_to_command), 0.001, 1e-12);
    EXPECT_TRUE(is_short(Start_up_wait::release_to_command));
    lguSleep(0.2);
    lgSpiWrite(spi, "\x11", 1);  // 1 byte of wire time after the first command
    EXPECT_NEAR(wait(Start_up_wait::release_to_sleep_out), 0.201001, 1e-12);
    EXPECT_FALSE(is_short(Start_up_wait::release_to_sleep_out));
    lgSpiWrite(spi, "\x29", 1);
    EXPECT_NEAR(wait(Start_up_wait::sleep_out_to_command), 1e-6, 1e-12);
    EXPECT_TRUE(is_short(Start_up_wait::sleep_out_to_command));
    EXPECT_TRUE(sim::panel().display_on());
    EXPECT_FALSE(sim::panel().sleeping());
    // A reset pulse of 5 us, under the controller's 10 us, still resets it.
    lgGpioWrite(0, 22, 0);
    lguSleep(5e-6);
    lgGpioWrite(0, 22, 1);
    EXPECT_NEAR(wait(Start_up_wait::reset_low), 5e-6, 1e-12);
    EXPECT_TRUE(is_short(Start_up_wait::reset_low));
    EXPECT_FALSE(sim::panel().display_on());
}

TEST(Stand_in_png, WritesThePanelImageTurnedAndReadsItBack) {
    std::vector<uint16_t> image(240 * 320, 0xFFFF);
    image[0] = 0xF800;          // panel top-left
    image[319 * 240] = 0x001F;  // panel bottom-left
    const std::string dir = make_temporary_directory();
    const std::string path = dir + "/p.png";
    for (const int rotate : {0, 90, 180, 270}) {
        ASSERT_TRUE(sim::write_png(path, image, rotate));
        std::vector<uint16_t> back;
        int w = 0, h = 0;
        ASSERT_TRUE(sim::read_png(path, back, w, h));
        const bool turned = rotate % 180 != 0;
        EXPECT_EQ(w, turned ? 320 : 240);
        EXPECT_EQ(h, turned ? 240 : 320);
        const auto at = [&](int x, int y) { return back[static_cast<std::size_t>(y) * w + x]; };
        switch (rotate) {
        case 0: EXPECT_EQ(at(0, 0), 0xF800); EXPECT_EQ(at(0, 319), 0x001F); break;
        case 90: EXPECT_EQ(at(319, 0), 0xF800); EXPECT_EQ(at(0, 0), 0x001F); break;
        case 180: EXPECT_EQ(at(239, 319), 0xF800); EXPECT_EQ(at(239, 0), 0x001F); break;
        case 270: EXPECT_EQ(at(0, 239), 0xF800); EXPECT_EQ(at(319, 239), 0x001F); break;
        }
    }
    // Nothing beside the picture: no temporary file is left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    EXPECT_FALSE(sim::write_png(dir + "/no/such/dir/p.png", image, 0));
    std::filesystem::remove_all(dir);
}

}  // namespace
