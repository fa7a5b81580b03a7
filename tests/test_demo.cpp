// The whole program on the stand-in, in virtual time: start-up order, messages,
// the display cycle and what the panel shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/sim.h"
#include "tests/support/demo_run.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint16_t> read_frame(const Demo_run &run, int frame) {
    std::vector<uint16_t> pixels;
    int w = 0, h = 0;
    const std::string path = run.directory + "/frame-" + std::to_string(frame) + ".png";
    EXPECT_TRUE(sim::read_png(path, pixels, w, h)) << path;
    EXPECT_EQ(w, 240);
    EXPECT_EQ(h, 320);
    return pixels;
}

// The trace's lines from the first frame on that are pauses or frames.
std::vector<std::string> cycle_events(const Demo_run &run) {
    std::vector<std::string> out;
    bool started = false;
    for (const std::string &line : run.trace) {
        started = started || line.rfind("frame ", 0) == 0;
        if (started && (line.rfind("frame ", 0) == 0 || line.rfind("lguSleep", 0) == 0)) {
            out.push_back(line);
        }
    }
    return out;
}

TEST(Demo, TwoFramesOnTheVirtualPanel) {
    const Demo_run run = run_demo(2);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.output, "img w*h-320*240 \r\nopen pi gpiochip\nInit gpio for lgpio\r\n");
    EXPECT_EQ(run.errors, "");
    for (const int frame : {1, 2}) {
        const std::vector<uint16_t> pixels = read_frame(run, frame);
        EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint16_t c) { return c == 0xFFFF; }))
            << "frame " << frame << " is not white";
    }
    // Start-up: chip, pins, SPI, backlight and the reset's three pauses come before
    // the first frame; after each frame a pause of three seconds.
    ASSERT_GE(run.trace.size(), 5u);
    EXPECT_EQ(run.trace[0], "lgGpiochipOpen(0) = 0");
    EXPECT_EQ(run.trace[4], "lgTxPwm(0, 24, 1000, 90, 0, 0) = 0");
    EXPECT_EQ(cycle_events(run), (std::vector<std::string>{"frame 1", "lguSleep(3)", "frame 2"}));
    fs::remove_all(run.directory);
}

TEST(Demo, OnAPi5WhoseKernelDroppedGpiochip4ItFallsBackToChip0) {
    const std::string bin = make_temporary_directory();
    const std::string grep = bin + "/grep";
    std::FILE *f = std::fopen(grep.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("#!/bin/sh\necho 'Raspberry Pi 5 Model B'\n", f);
    std::fclose(f);
    fs::permissions(grep, fs::perms::owner_all);
    const Demo_run run = run_demo(1, {{"PATH", bin + ":" + std::getenv("PATH")}, {"KVSIM_MISSING", "gpiochip4"}});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "img w*h-320*240 \r\ngpiochip4 open failed\nopen pi gpiochip\nInit gpio for lgpio\r\n");
    const std::vector<uint16_t> pixels = read_frame(run, 1);
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint16_t c) { return c == 0xFFFF; }));
    fs::remove_all(run.directory);
    fs::remove_all(bin);
}

// Without a GPIO chip the lines are not driven and the panel stays in reset and
// dark, but the program goes on cycling, pausing three seconds twice per cycle.
TEST(Demo, WithoutAGpioChipItKeepsCycling) {
    const Demo_run run = run_demo(0, {{"KVSIM_MISSING", "gpiochip0"}, {"KVSIM_FRAMES", ""}, {"KVSIM_SECONDS", "12"}});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "img w*h-320*240 \r\ngpiochip0 open failed\nInit gpio for lgpio\r\n");
    const long pauses = std::count(run.trace.begin(), run.trace.end(), "lguSleep(3)");
    EXPECT_EQ(pauses, 4);  // two cycles: the fourth brings the clock past 12 s
    EXPECT_FALSE(fs::exists(run.directory + "/frame-1.png"));
    fs::remove_all(run.directory);
}

// Each message reaches standard output when it is printed, not when a buffer
// fills: with the stand-in tracing its calls on the same file, every message
// stands between the library calls made before and after it.
TEST(Demo, MessagesAreWrittenAsTheyHappen) {
    const Demo_run run = run_demo(1, {{"KVSIM_TRACE", "-"}}, {}, true);
    const std::string &out = run.output;
    const auto pos = [&](const char *text) {
        const auto at = out.find(text);
        EXPECT_NE(at, std::string::npos) << text;
        return at;
    };
    EXPECT_LT(pos("img w*h-320*240 \r\n"), pos("lgGpiochipOpen(0) = 0\n"));
    EXPECT_LT(pos("lgGpiochipOpen(0) = 0\n"), pos("open pi gpiochip\n"));
    EXPECT_LT(pos("open pi gpiochip\n"), pos("Init gpio for lgpio\r\n"));
    EXPECT_LT(pos("Init gpio for lgpio\r\n"), pos("lgGpioClaimOutput(0, 0, 22, 0) = 0\n"));
    fs::remove_all(run.directory);
}

}  // namespace
