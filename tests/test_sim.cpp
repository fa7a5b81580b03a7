// The stand-in of the GPIO library: handles, claims and their errors, SPI, I2C,
// PWM, pauses, faults, and the panel model behind the lines and SPI device.
#include <lgpio.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <string>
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
        {"output beyond the chip", chip, [] { return lgGpioClaimOutput(0, 0, 54, 0); }, LG_BAD_GPIO_NUMBER},
        {"input, negative line", chip, [] { return lgGpioClaimInput(0, 0, -1); }, LG_BAD_GPIO_NUMBER},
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
         [] { return lgGpioRead(1, 22); }, LG_GPIO_BUSY},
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
        {"beyond the chip", chip, [] { return lgGpioWrite(0, 54, 1); }, LG_BAD_GPIO_NUMBER},
        {"a negative line", chip, [] { return lgGpioWrite(0, -1, 1); }, LG_BAD_GPIO_NUMBER},
        {"unknown handle", chip, [] { return lgGpioWrite(1, 22, 1); }, LG_BAD_HANDLE},
    });
}

TEST_F(Stand_in, SpiOpen) {
    run_table({
        {"device 0.0", nothing, [] { return lgSpiOpen(0, 0, 8000000, 0); }, 0},
        {"no /dev/spidev0.1", nothing, [] { return lgSpiOpen(0, 1, 8000000, 0); }, LG_SPI_OPEN_FAILED},
        {"no /dev/spidev1.0", nothing, [] { return lgSpiOpen(1, 0, 8000000, 0); }, LG_SPI_OPEN_FAILED},
        {"device 0.0 missing", [] { sim::set_device_present("spidev0.0", false); },
         [] { return lgSpiOpen(0, 0, 8000000, 0); }, LG_SPI_OPEN_FAILED},
        {"a speed of 0", nothing, [] { return lgSpiOpen(0, 0, 0, 0); }, LG_SPI_IOCTL_FAILED},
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
        {"held through another handle", [] { chip(); chip(); lgGpioClaimOutput(1, 0, 24, 0); },
         [] { return lgTxPwm(0, 24, 1000, 90, 0, 0); }, LG_GPIO_BUSY},
    });
}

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
    lgTxPwm(0, 24, 0, 0, 0, 0);
    EXPECT_FALSE(sim::backlight_lit());  // stopped, driven low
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
