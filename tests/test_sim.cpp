// The stand-in of the GPIO library: handles, claims and their errors, SPI, I2C,
// PWM, pauses, faults, and the panel model behind the lines and SPI device.
#include <lgpio.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/sim.h"
#include "tests/support/demo_run.h"
#include "tests/support/sim_fixture.h"

namespace {

using Stand_in = Sim_test;

TEST_F(Stand_in, ChipHandlesCountFromZeroAndMissingChipsFail) {
    EXPECT_EQ(lgGpiochipOpen(0), 0);
    EXPECT_EQ(lgGpiochipOpen(4), 1);
    EXPECT_EQ(lgGpiochipOpen(1), LG_CANNOT_OPEN_CHIP);
    sim::set_device_present("gpiochip4", false);
    EXPECT_EQ(lgGpiochipOpen(4), LG_CANNOT_OPEN_CHIP);
    EXPECT_EQ(lgGpiochipOpen(0), 2);
    sim::set_device_present("gpiochip0", false);
    EXPECT_EQ(lgGpiochipOpen(0), LG_CANNOT_OPEN_CHIP);
}

TEST_F(Stand_in, LineClaimsAndTheirErrors) {
    const int h = lgGpiochipOpen(0);
    EXPECT_EQ(lgGpioClaimOutput(h, 0, 22, 1), 0);
    EXPECT_EQ(lgGpioRead(h, 22), 1);               // an output reads back its level
    EXPECT_EQ(lgGpioClaimOutput(h, 0, 22, 0), LG_GPIO_IN_USE);
    EXPECT_EQ(lgGpioClaimInput(h, 0, 22), LG_GPIO_IN_USE);
    EXPECT_EQ(lgGpioWrite(h, 22, 0), 0);
    EXPECT_EQ(lgGpioRead(h, 22), 0);
    EXPECT_EQ(lgGpioWrite(h, 5, 1), LG_GPIO_NOT_OUTPUT);  // unclaimed
    EXPECT_EQ(lgGpioClaimInput(h, LG_SET_PULL_UP, 5), 0);
    EXPECT_EQ(lgGpioRead(h, 5), 1);                // the pull-up
    EXPECT_EQ(lgGpioWrite(h, 5, 1), LG_GPIO_NOT_OUTPUT);  // input
    EXPECT_LT(lgGpioRead(h, 6), 0);                // unclaimed
    EXPECT_EQ(lgGpioWrite(7, 22, 1), LG_BAD_HANDLE);
    EXPECT_EQ(lgGpioClaimOutput(-78, 0, 23, 0), LG_BAD_HANDLE);
    EXPECT_EQ(lgGpioRead(7, 22), LG_BAD_HANDLE);
    EXPECT_EQ(lgTxPwm(-78, 24, 1000, 90, 0, 0), LG_BAD_HANDLE);
    EXPECT_LT(lgGpioClaimOutput(h, 0, 99, 0), 0);
}

TEST_F(Stand_in, SpiDevice00OnlyAndWritesNeedItsHandle) {
    EXPECT_EQ(lgSpiWrite(0, "x", 1), LG_BAD_HANDLE);
    EXPECT_EQ(lgSpiOpen(0, 1, 8000000, 0), LG_SPI_OPEN_FAILED);
    EXPECT_EQ(lgSpiOpen(1, 0, 8000000, 0), LG_SPI_OPEN_FAILED);
    EXPECT_EQ(lgSpiOpen(0, 0, 8000000, 0), 0);
    EXPECT_EQ(lgSpiWrite(0, "abc", 3), 3);
    EXPECT_EQ(lgSpiWrite(1, "abc", 3), LG_BAD_HANDLE);
    sim::set_device_present("spidev0.0", false);
    EXPECT_EQ(lgSpiOpen(0, 0, 8000000, 0), LG_SPI_OPEN_FAILED);
}

TEST_F(Stand_in, I2cOpensOnBus1WithZeroFlags) {
    EXPECT_EQ(lgI2cOpen(1, 0x3C, 0), 0);
    EXPECT_EQ(lgI2cOpen(1, 0x3C, 1), LG_BAD_I2C_FLAGS);
    EXPECT_EQ(lgI2cOpen(3, 0x3C, 0), LG_I2C_OPEN_FAILED);
    EXPECT_EQ(lgI2cOpen(1, 0x48, 0), 1);
}

TEST_F(Stand_in, RecordsEveryCallInOrderWithArguments) {
    const int h = lgGpiochipOpen(0);
    lgTxPwm(h, 24, 1000.0f, 90.0f, 0, 0);
    lguSleep(0.25);
    lgSpiOpen(0, 0, 8000000, 0);
    lgSpiWrite(0, "\x2A\x01", 2);
    const std::vector<sim::Call> &calls = sim::calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].op, sim::Op::chip_open);
    EXPECT_EQ(calls[1].op, sim::Op::tx_pwm);
    EXPECT_EQ(calls[1].args, (std::vector<double>{0, 24, 1000, 90, 0, 0}));
    EXPECT_EQ(calls[2].op, sim::Op::sleep);
    EXPECT_EQ(calls[4].bytes, (std::vector<uint8_t>{0x2A, 0x01}));
    EXPECT_EQ(sim::describe(calls[1]), "lgTxPwm(0, 24, 1000, 90, 0, 0) = 0");
    EXPECT_EQ(sim::describe(calls[2]), "lguSleep(0.25)");
    EXPECT_EQ(sim::describe(calls[4]), "lgSpiWrite(0, 2) [2A 01] = 2");
    EXPECT_TRUE(sim::backlight_lit());
}

TEST_F(Stand_in, VirtualTimeCountsPausesAndWireTime) {
    lguSleep(3.0);
    lguSleep(0.1);
    EXPECT_DOUBLE_EQ(sim::clock(), 3.1);
    lgSpiOpen(0, 0, 8000000, 0);
    std::vector<char> row(480);
    lgSpiWrite(0, row.data(), 480);  // 3,840 bits at 8 Mbit/s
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
