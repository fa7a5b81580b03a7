// The GIF recording at the panel's events other than frames: after the first
// frame, display off and on, the backlight going dark and lit, inversion, access
// control, sleep and reset each start a GIF
// frame of what the panel then shows, timed on the stand-in clock. The GIF is
// decoded by Pillow (tests/support/gif_frames.py).
#include <lgpio.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/watch/panel_picture.h"
#include "sim/sim.h"
#include "sim/watch/watch.h"
#include "tests/support/demo_run.h"
#include "tests/support/sim_fixture.h"

namespace {

struct Shown_at {
    double clock;
    uint32_t hash;  // FNV-1a of the picture's RGB bytes
};

Shown_at now() {
    const std::vector<uint16_t> image = sim::shown();
    std::vector<uint8_t> rgb(image.size() * 3);
    sim::turn_to_rgb(image.data(), 0, rgb.data());
    return {sim::clock(), sim::fnv1a(rgb.data(), rgb.size())};
}

void command(int chip, int spi, uint8_t code, std::vector<uint8_t> params = {}) {
    lgGpioWrite(chip, 25, 0);
    lgSpiWrite(spi, reinterpret_cast<const char *>(&code), 1);
    if (!params.empty()) {
        lgGpioWrite(chip, 25, 1);
        lgSpiWrite(spi, reinterpret_cast<const char *>(params.data()), static_cast<int>(params.size()));
    }
}

using namespace sim;  // the controller's command names
using Watch_events = Sim_test;

TEST_F(Watch_events, DisplayAndBacklightChangesAfterTheFirstFrameStartGifFrames) {
    const std::string dir = make_temporary_directory();
    const std::string gif = dir + "/events.gif";
    sim::Settings settings;
    settings.gif_path = gif;
    settings.virtual_time = true;
    testing::internal::CaptureStderr();
    sim::watch_start(settings);
    const std::string said = testing::internal::GetCapturedStderr();
    if (!sim::watching()) {
        GTEST_SKIP() << said;
    }

    const int chip = lgGpiochipOpen(0);
    ASSERT_GE(chip, 0);
    lgGpioClaimOutput(chip, 0, 22, 1);
    lgGpioClaimOutput(chip, 0, 25, 0);
    const int spi = lgSpiOpen(0, 0, 8000000, 0);
    ASSERT_GE(spi, 0);
    lgTxPwm(chip, 24, 1000, 90, 0, 0);
    command(chip, spi, ST7789_SLPOUT);
    command(chip, spi, ST7789_COLMOD, {0x05});
    command(chip, spi, ST7789_INVON);
    command(chip, spi, ST7789_DISPON);  // before the first frame: not recorded
    command(chip, spi, ST7789_RAMWR);
    lgGpioWrite(chip, 25, 1);
    std::vector<char> frame(153600);
    for (std::size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<char>(i / 480);  // a colour a row: 256 colours, stored exactly
    }
    for (std::size_t row = 0; row < 320; ++row) {  // a row a transfer, as the driver sends them
        lgSpiWrite(spi, frame.data() + row * 480, 480);
    }
    ASSERT_EQ(sim::frames(), 1u);
    std::vector<Shown_at> expected = {now()};
    lguSleep(1.0);
    command(chip, spi, ST7789_DISPOFF);
    expected.push_back(now());
    lguSleep(0.5);
    command(chip, spi, ST7789_DISPON);
    expected.push_back(now());
    lguSleep(0.25);
    lgTxPwm(chip, 24, 1000, 0, 0, 0);  // the backlight dark
    expected.push_back(now());
    lguSleep(2.0);
    lgTxPwm(chip, 24, 1000, 90, 0, 0);
    expected.push_back(now());
    lguSleep(0.125);
    // Each change of inversion, access control, sleep and reset starts one too.
    for (const std::vector<uint8_t> &change :
         std::vector<std::vector<uint8_t>>{{ST7789_INVOFF}, {ST7789_INVON}, {ST7789_MADCTL, MADCTL_BGR},
                                           {ST7789_MADCTL, 0x00}, {ST7789_SLPIN}, {ST7789_SLPOUT}}) {
        command(chip, spi, change[0], std::vector<uint8_t>(change.begin() + 1, change.end()));
        expected.push_back(now());
        lguSleep(0.25);
    }
    lgGpioWrite(chip, 22, 0);  // the reset held
    expected.push_back(now());
    lguSleep(0.5);
    const double end = sim::clock();
    sim::watch_finish();
    EXPECT_FALSE(sim::watching());

    ASSERT_NE(expected[0].hash, expected[1].hash);
    EXPECT_EQ(expected[1].hash, expected[3].hash);  // both black
    const std::string decode = "timeout -k 5 120 /usr/bin/python3 " KV_SOURCE_DIR "/tests/support/gif_frames.py " + gif;
    std::FILE *p = popen(decode.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::vector<Shown_at> got;
    long delay = 0;
    unsigned hash = 0;
    while (std::fscanf(p, "%ld %X", &delay, &hash) == 2) {
        got.push_back({static_cast<double>(delay), hash});
    }
    const int status = pclose(p);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "Pillow is missing (Debian python3-pil)";
    }
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        const double until = i + 1 < expected.size() ? expected[i + 1].clock : end;
        EXPECT_EQ(got[i].clock, std::lround(until * 100) - std::lround(expected[i].clock * 100)) << "frame " << i;
        EXPECT_EQ(got[i].hash, expected[i].hash) << "frame " << i;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
