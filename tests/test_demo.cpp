// The whole program on the stand-in, in virtual time: start-up order, messages,
// the display cycle, the scene and the picture as the panel shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "app/demo.h"
#include "gui/canvas_order.h"
#include "gui/lcd_gui.h"
#include "sim/sim.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/canvas.h"
#include "tests/support/capture.h"
#include "tests/support/demo_run.h"

namespace {

namespace fs = std::filesystem;

const std::string Picture = std::string(KV_SOURCE_DIR) + "/assets/fruits8.bmp";
const std::string Startup = "img w*h-320*240 \r\nopen pi gpiochip\nInit gpio for lgpio\r\n";
const std::string Scene_message = "draw chinese:\xBF\xA8\xB7\xF2\xC8\xCA\xB6\xE0\r\n";
const std::string Picture_messages =
    "open file ./fruits8.bmp sucess\r\nbmp w*h: 320 x 240 bit_coun:8\r\npalette:1024 buf_size:76800 \r\n";

using Image_565 = std::vector<uint16_t>;

Image_565 read_frame(const Demo_run &run, int frame) {
    Image_565 pixels;
    int w = 0, h = 0;
    const std::string path = run.directory + "/frame-" + std::to_string(frame) + ".png";
    EXPECT_TRUE(sim::read_png(path, pixels, w, h)) << path;
    EXPECT_EQ(w, 240);
    EXPECT_EQ(h, 320);
    return pixels;
}

// What the panel shows for a canvas: its pixels in panel order as RGB565.
Image_565 panel_image(const Test_canvas &canvas) {
    Image_565 out(canvas.frame.size());
    std::transform(canvas.frame.begin(), canvas.frame.end(), out.begin(), From_canvas_order);
    return out;
}

// Logical pixel (x, y) of the demo's canvas (rotation 3) in a panel image.
uint16_t logical(const Image_565 &panel, int x, int y) { return panel[static_cast<std::size_t>(319 - x) * 240 + y]; }

// The two frames the demo should push, drawn by the same calls on a fresh canvas.
struct Expected_frames {
    Image_565 scene, picture;
};

Expected_frames expected_frames(const std::string &picture) {
    Test_canvas canvas(3);
    Expected_frames out;
    capture_stdout([&] {
        Gui_Clear(0xFFFF);
        Demo_scene();
        out.scene = panel_image(canvas);
        Gui_show_bmp(picture.c_str());
        out.picture = panel_image(canvas);
    });
    return out;
}

// The trace's frame and pause lines from the first frame on.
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

TEST(Demo, SceneThenPictureEachFollowedByAThreeSecondPause) {
    const Demo_run run = run_demo(3, {}, {{"fruits8.bmp", Picture}});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, Startup + Scene_message + Picture_messages + Scene_message);
    const Expected_frames expected = expected_frames(Picture);
    const Image_565 scene = read_frame(run, 1);
    const Image_565 picture = read_frame(run, 2);
    EXPECT_TRUE(scene == expected.scene) << "frame 1 is not the scene";
    EXPECT_TRUE(picture == expected.picture) << "frame 2 is not the picture";
    EXPECT_TRUE(read_frame(run, 3) == expected.scene) << "frame 3 is not the scene again";
    // Start-up: chip, pins, SPI, backlight and the reset's pauses before frame 1.
    ASSERT_GE(run.trace.size(), 5u);
    EXPECT_EQ(run.trace[0], "lgGpiochipOpen(0) = 0");
    EXPECT_EQ(run.trace[3], "lgSpiOpen(0, 0, 8000000, 0) = 1");
    EXPECT_EQ(run.trace[4],
              "lgTxPwm(0, 24, 1000, 90, 0, 0) = 9; the library claimed GPIO 24 as an output, open drain (flags 8)");
    // The controller's start-up waits as the driver leaves them (no pause after the
    // reset's last one, none after sleep out), beside the published minimums.
    std::vector<std::string> waits;
    std::copy_if(run.trace.begin(), run.trace.end(), std::back_inserter(waits),
                 [](const std::string &line) { return line.rfind("panel: ", 0) == 0; });
    EXPECT_EQ(waits, (std::vector<std::string>{
                         "panel: reset held low 200.000 ms (minimum 0.010 ms)",
                         "panel: reset release to first command 100.000 ms (minimum 5.000 ms)",
                         "panel: reset release to sleep out 100.069 ms (minimum 120.000 ms), shorter",
                         "panel: sleep out to next command 0.001 ms (minimum 5.000 ms), shorter",
                     }));
    EXPECT_EQ(cycle_events(run),
              (std::vector<std::string>{"frame 1", "lguSleep(3)", "frame 2", "lguSleep(3)", "frame 3"}));
    fs::remove_all(run.directory);
}

// The scene's items where they meet the eye: the yellow dot's corners, the start
// of the solid blue line one pixel up and left, the dotted line's bare start.
TEST(Demo, SceneItemsLandWhereTheyShould) {
    const Image_565 scene = expected_frames(Picture).scene;
    struct Check { int x, y; uint16_t colour; };
    for (const Check c : {Check{19, 199, 0xFFE0}, Check{36, 216, 0xFFE0}, Check{37, 217, 0xFFFF},
                          Check{18, 198, 0xFFFF}, Check{309, 174, 0x001F}, Check{310, 175, 0xFFFF},
                          Check{309, 109, 0xFFFF}, Check{310, 110, 0xFFFF}}) {
        EXPECT_EQ(logical(scene, c.x, c.y), c.colour) << "(" << c.x << ", " << c.y << ")";
    }
    // Every item lies inside the canvas: the Chinese line is the only message.
    Test_canvas canvas(3);
    EXPECT_EQ(capture_stdout([] { Demo_scene(); }), Scene_message);
}

// The picture covers the whole canvas: nothing of the scene shows through.
TEST(Demo, ThePictureCoversTheScene) {
    const Expected_frames expected = expected_frames(Picture);
    Test_canvas canvas(3, 0x1234);
    capture_stdout([&] { Gui_show_bmp(Picture.c_str()); });
    EXPECT_TRUE(panel_image(canvas) == expected.picture);
}

TEST(Demo, WithoutThePictureTheSceneIsPushedTwice) {
    const Demo_run run = run_demo(2);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, Startup + Scene_message + "open bmp file failed\r\n");
    EXPECT_TRUE(read_frame(run, 1) == expected_frames(Picture).scene);
    EXPECT_TRUE(read_frame(run, 2) == read_frame(run, 1));
    fs::remove_all(run.directory);
}

TEST(Demo, APictureLargerThanTheCanvasIsRefusedAndTheSceneStays) {
    const std::string dir = make_temporary_directory();
    const std::string big = dir + "/big.bmp";
    ASSERT_TRUE(Bmp_write_file(big, Bmp_bytes(Bmp_make(321, 240, 24))));
    const Demo_run run = run_demo(2, {}, {{"fruits8.bmp", big}});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, Startup + Scene_message +
                              "open file ./fruits8.bmp sucess\r\nbmp w*h: 321 x 240 bit_coun:24\r\n"
                              "bmp file size larger than the size of screen!\r\n");
    EXPECT_TRUE(read_frame(run, 2) == read_frame(run, 1));
    fs::remove_all(run.directory);
    fs::remove_all(dir);
}

TEST(Demo, OnAPi5WhoseKernelDroppedGpiochip4ItFallsBackToChip0) {
    const std::string bin = make_temporary_directory();
    const std::string grep = bin + "/grep";
    std::FILE *f = std::fopen(grep.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("#!/bin/sh\necho 'Raspberry Pi 5 Model B'\n", f);
    std::fclose(f);
    fs::permissions(grep, fs::perms::owner_all);
    const Demo_run run = run_demo(1, {{"PATH", bin + ":" + std::getenv("PATH")}, {"KVSIM_MISSING", "gpiochip4"}},
                                  {{"fruits8.bmp", Picture}});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output,
              "img w*h-320*240 \r\ngpiochip4 open failed\nopen pi gpiochip\nInit gpio for lgpio\r\n" + Scene_message);
    EXPECT_TRUE(read_frame(run, 1) == expected_frames(Picture).scene);
    fs::remove_all(run.directory);
    fs::remove_all(bin);
}

// Without a GPIO chip the lines are not driven and the panel stays in reset and
// dark, but the program goes on cycling, pausing three seconds twice per cycle.
TEST(Demo, WithoutAGpioChipItKeepsCycling) {
    const Demo_run run = run_demo(0, {{"KVSIM_MISSING", "gpiochip0"}, {"KVSIM_FRAMES", ""}, {"KVSIM_SECONDS", "12"}},
                                  {{"fruits8.bmp", Picture}});
    EXPECT_EQ(run.status, 0);
    const std::string cycle = Scene_message + Picture_messages;
    EXPECT_EQ(run.output, "img w*h-320*240 \r\ngpiochip0 open failed\nInit gpio for lgpio\r\n" + cycle + cycle);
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
    const auto pos = [&](const std::string &text) {
        const auto at = out.find(text);
        EXPECT_NE(at, std::string::npos) << text;
        return at;
    };
    EXPECT_LT(pos("img w*h-320*240 \r\n"), pos("lgGpiochipOpen(0) = 0\n"));
    EXPECT_LT(pos("lgGpiochipOpen(0) = 0\n"), pos("open pi gpiochip\n"));
    EXPECT_LT(pos("open pi gpiochip\n"), pos("Init gpio for lgpio\r\n"));
    EXPECT_LT(pos("Init gpio for lgpio\r\n"), pos("lgGpioClaimOutput(0, 0, 22, 0) = 0\n"));
    EXPECT_LT(pos(Scene_message), pos("lgSpiWrite(1, 480)"));
    fs::remove_all(run.directory);
}

}  // namespace
