// The stand-in of the GPIO library as a whole: the call record, and the panel
// model behind the lines and SPI device, driven at the wire. Each part of the
// library double has its own tests (test_sim_handles.cpp, test_sim_lines.cpp,
// test_sim_tx.cpp, test_sim_spi.cpp, test_sim_i2c.cpp, test_sim_clock.cpp...).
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
#include "tests/support/sim_table.h"

namespace {

// The header is used as the real one is: its codes and flags are macros.
#if !defined(LG_BAD_HANDLE) || !defined(LG_SET_OPEN_DRAIN) || !defined(LG_TX_QUEUE_FULL) || LGPIO_VERSION != 0x00020200
#error "lgpio.h: the codes, flags and version are macros as in the real header"
#endif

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
