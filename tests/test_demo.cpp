// The whole program on the stand-in, in virtual time: start-up order, messages,
// the display cycle, the scene and the picture as the panel shows them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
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
#include "tests/support/reference_image.h"
#include "tests/support/temporary_folder.h"

namespace {

namespace fs = std::filesystem;

const std::string Picture = std::string(KV_SOURCE_DIR) + "/assets/fruits8.bmp";
const std::string Startup = "img w*h-320*240 \r\nopen pi gpiochip\nInit gpio for lgpio\r\n";
const std::string Scene_message = "draw chinese:\xBF\xA8\xB7\xF2\xC8\xCA\xB6\xE0\r\n";
const std::string Picture_messages =
    "open file ./fruits8.bmp sucess\r\nbmp w*h: 320 x 240 bit_coun:8\r\npalette:1024 buf_size:76800 \r\n";

Panel_image read_frame(const Demo_run &run, int frame) {
    Panel_image pixels;
    int w = 0, h = 0;
    const std::string path = run.directory + "/frame-" + std::to_string(frame) + ".png";
    EXPECT_TRUE(sim::read_png(path, pixels, w, h)) << path;
    EXPECT_EQ(w, 240);
    EXPECT_EQ(h, 320);
    return pixels;
}

// What the panel shows for a canvas: its pixels in panel order as RGB565.
Panel_image panel_image(const Test_canvas &canvas) {
    Panel_image out(canvas.frame.size());
    std::transform(canvas.frame.begin(), canvas.frame.end(), out.begin(), From_canvas_order);
    return out;
}

// Logical pixel (x, y) of the demo's canvas (rotation 3) in a panel image.
uint16_t logical(const Panel_image &panel, int x, int y) { return panel[static_cast<std::size_t>(319 - x) * 240 + y]; }

// The two frames of the display cycle as committed pictures: the scene, and
// assets/fruits8.bmp drawn over it.
constexpr const char *Scene = "demo/scene";
constexpr const char *Picture_frame = "demo/picture";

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
    EXPECT_TRUE(Matches_reference(read_frame(run, 1), Scene, "frame-1"));
    EXPECT_TRUE(Matches_reference(read_frame(run, 2), Picture_frame, "frame-2"));
    EXPECT_TRUE(Matches_reference(read_frame(run, 3), Scene, "frame-3"));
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
}

// The reference scene where a person checks it against the scene's drawing list:
// the yellow dot's corners, the start of the solid blue line one pixel up and left,
// the dotted line's bare start, the outline rectangle's corner, the filled
// circle's centre, the first digit's bar.
TEST(Demo, TheReferenceSceneHoldsTheItemsWhereTheyShouldBe) {
    const Panel_image scene = Reference_image(Scene);
    ASSERT_FALSE(scene.empty());
    struct Check { int x, y; uint16_t colour; };
    for (const Check c : {Check{19, 199, 0xFFE0}, Check{36, 216, 0xFFE0}, Check{37, 217, 0xFFFF},
                          Check{18, 198, 0xFFFF}, Check{309, 174, 0x001F}, Check{310, 175, 0xFFFF},
                          Check{309, 109, 0xFFFF}, Check{310, 110, 0xFFFF}, Check{199, 209, 0x001F},
                          Check{229, 234, 0x001F}, Check{215, 222, 0xFFFF}, Check{169, 219, 0xF800},
                          Check{49, 199, 0xFFE0}, Check{69, 228, 0xFFE0}, Check{69, 229, 0xFFFF}}) {
        EXPECT_EQ(logical(scene, c.x, c.y), c.colour) << "(" << c.x << ", " << c.y << ")";
    }
    // Only the scene's colours, each of them somewhere.
    std::map<uint16_t, int> colours;
    for (const uint16_t c : scene) {
        ++colours[c];
    }
    for (const uint16_t c : {0xFFFF, 0x0000, 0xF800, 0x07E0, 0x001F, 0xFFE0}) {
        EXPECT_GT(colours[c], 0) << std::hex << c;
    }
    EXPECT_EQ(colours.size(), 6u);
}

// Drawn in this process, the scene is the reference too, with the Chinese line as
// its only message: every item lies inside the canvas.
TEST(Demo, TheSceneIsTheReferenceAndPrintsOnlyTheChineseLine) {
    Test_canvas canvas(3);
    EXPECT_EQ(capture_stdout([] { Demo_scene(); }), Scene_message);
    EXPECT_TRUE(Matches_reference(panel_image(canvas), Scene, "drawn"));
}

// The picture covers the whole canvas: nothing of the scene shows through.
TEST(Demo, ThePictureCoversTheScene) {
    Test_canvas canvas(3, 0x1234);
    capture_stdout([&] { Gui_show_bmp(Picture.c_str()); });
    EXPECT_TRUE(Matches_reference(panel_image(canvas), Picture_frame, "picture-alone"));
}

TEST(Demo, WithoutThePictureTheSceneIsPushedTwice) {
    const Demo_run run = run_demo(2);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, Startup + Scene_message + "open bmp file failed\r\n");
    EXPECT_TRUE(Matches_reference(read_frame(run, 1), Scene, "frame-1"));
    EXPECT_TRUE(Matches_reference(read_frame(run, 2), Scene, "frame-2"));
}

TEST(Demo, APictureLargerThanTheCanvasIsRefusedAndTheSceneStays) {
    const Temporary_folder dir;
    const std::string big = dir / "big.bmp";
    ASSERT_TRUE(Bmp_write_file(big, Bmp_bytes(Bmp_make(321, 240, 24))));
    const Demo_run run = run_demo(2, {}, {{"fruits8.bmp", big}});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, Startup + Scene_message +
                              "open file ./fruits8.bmp sucess\r\nbmp w*h: 321 x 240 bit_coun:24\r\n"
                              "bmp file size larger than the size of screen!\r\n");
    EXPECT_TRUE(Matches_reference(read_frame(run, 2), Scene, "frame-2"));
}

// A picture path that is no regular file is refused at once, as a file that cannot
// be opened (a FIFO without a writer would otherwise hold the demo in open() for
// ever), and the cycle goes on with the scene pushed a second time.
TEST(Demo, APicturePathThatIsNoRegularFileIsRefusedWithoutWaiting) {
    struct Case {
        const char *name;
        std::function<void(const std::string &path)> make;
    };
    const Case cases[] = {
        {"FIFO", [](const std::string &path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
        {"folder", [](const std::string &path) { fs::create_directory(path); }},
    };
    for (const Case &c : cases) {
        Demo_setup setup;
        setup.prepare = [&](const std::string &directory) { c.make(directory + "/fruits8.bmp"); };
        setup.time_limit = 60;
        const Demo_run run = run_demo(3, {}, {}, false, setup);
        EXPECT_FALSE(run.timed_out) << c.name;
        EXPECT_EQ(run.status, 0) << c.name;
        EXPECT_EQ(run.output, Startup + Scene_message + "open bmp file failed\r\n" + Scene_message) << c.name;
        for (const int frame : {1, 2, 3}) {
            EXPECT_TRUE(Matches_reference(read_frame(run, frame), Scene,
                                          std::string(c.name) + "-frame-" + std::to_string(frame)));
        }
    }
}

// Started with standard streams closed, the program opens /dev/null in their place
// before anything else: its messages never land in a file opened later (the
// stand-in's trace and usage report here, whatever the GPIO library opens on a board).
TEST(Demo, ClosedStandardStreamsTakeNoMessagesIntoOtherFiles) {
    for (const std::vector<int> &closed : {std::vector<int>{1}, std::vector<int>{0, 1, 2}}) {
        Demo_setup setup;
        setup.closed = closed;
        const std::string name = "closed " + std::to_string(closed.size());
        const Demo_run run = run_demo(4, {{"KVSIM_USAGE", "usage.txt"}}, {{"fruits8.bmp", Picture}}, false, setup);
        EXPECT_EQ(run.status, 0) << name;
        std::ifstream usage(run.directory + "/usage.txt");
        int pauses = 0;
        for (std::string line; std::getline(usage, line); ++pauses) {
            EXPECT_EQ(line.rfind("pause ", 0), 0u) << name << ": usage line " << line;
        }
        EXPECT_EQ(pauses, 6) << name;  // the reset's three and three of the cycle
        ASSERT_FALSE(run.trace.empty()) << name;
        for (const std::string &line : run.trace) {
            EXPECT_EQ(line.find_first_of("\r"), std::string::npos) << name << ": trace line " << line;
            EXPECT_NE(line, "open pi gpiochip") << name;
        }
        for (const int frame : {2, 4}) {
            EXPECT_TRUE(Matches_reference(read_frame(run, frame), Picture_frame,
                                          "closed-" + std::to_string(closed.size()) + "-frame-" + std::to_string(frame)));
        }
    }
}

// Standard output that takes no writes (a full disk): the messages are lost, and
// the demo goes on cycling as it should, with no more open files or memory as it
// goes (the soak runs check memory over a thousand cycles of it).
// Standard output that takes nothing: a full device, or a pipe whose reader has
// ended (which would end the demo by SIGPIPE if the program did not ignore it).
TEST(Demo, AStandardOutputThatTakesNothingLosesTheMessagesAndNothingElse) {
    Demo_setup full;
    full.stdout_path = "/dev/full";
    Demo_setup reader_gone;
    reader_gone.stdout_reader_gone = true;
    for (const auto &[name, setup_of] : {std::pair{"/dev/full", full}, std::pair{"a pipe with no reader", reader_gone}}) {
        SCOPED_TRACE(name);
        Demo_setup setup = setup_of;
        setup.time_limit = 120;
        const Demo_run run = run_demo(20, {{"KVSIM_USAGE", "usage.txt"}}, {{"fruits8.bmp", Picture}}, false, setup);
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.errors, "");
        EXPECT_TRUE(Matches_reference(read_frame(run, 19), Scene, "frame-19"));
        EXPECT_TRUE(Matches_reference(read_frame(run, 20), Picture_frame, "frame-20"));
        std::ifstream usage(run.directory + "/usage.txt");
        std::vector<std::string> fds;
        for (std::string line; std::getline(usage, line);) {
            fds.push_back(line.substr(line.rfind(" fds ")));
        }
        ASSERT_EQ(fds.size(), 3u + 19u);  // the reset's pauses, then one after every frame but the last
        EXPECT_EQ(fds[4], fds.back());
    }
}

TEST(Demo, OnAPi5WhoseKernelDroppedGpiochip4ItFallsBackToChip0) {
    const Temporary_folder bin;
    const std::string grep = bin / "grep";
    std::FILE *f = std::fopen(grep.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("#!/bin/sh\necho 'Raspberry Pi 5 Model B'\n", f);
    std::fclose(f);
    fs::permissions(grep, fs::perms::owner_all);
    const Demo_run run = run_demo(1, {{"PATH", bin.path() + ":" + std::getenv("PATH")}, {"KVSIM_MISSING", "gpiochip4"}},
                                  {{"fruits8.bmp", Picture}});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output,
              "img w*h-320*240 \r\ngpiochip4 open failed\nopen pi gpiochip\nInit gpio for lgpio\r\n" + Scene_message);
    EXPECT_TRUE(Matches_reference(read_frame(run, 1), Scene, "frame-1"));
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
}

// The run limits end every run: KVSIM_FRAMES counts each frame the program sends,
// also one that never reaches the panel (the trace says why), and KVSIM_SECONDS
// waits the pause that reaches it until the clock is there, in wall time.
TEST(Demo, RunLimitsEndTheRunWhetherOrNotTheFramesReachThePanel) {
    struct Case {
        const char *what;
        std::map<std::string, std::string> environment;
        std::string last_trace_line;
        double least_wall_seconds;
    };
    const std::string not_reached = "panel: frame 3 sent did not reach the panel: ";
    const Case cases[] = {
        {"every frame reaches the panel", {}, "frame 3", 0},
        {"no SPI device", {{"KVSIM_MISSING", "spidev0.0"}}, not_reached + "no SPI device is open at that handle", 0},
        {"no GPIO chip", {{"KVSIM_MISSING", "gpiochip0,gpiochip4"}},
         not_reached + "the panel was held in reset (GPIO 22 low)", 0},
        // In wall time: the reset's 0.3 s, then the first 3 s pause (from 0.4536 s on
        // the clock) waited until the clock is at 1 s.
        {"KVSIM_SECONDS in wall time", {{"KVSIM_FRAMES", ""}, {"KVSIM_VIRTUAL_TIME", ""}, {"KVSIM_SECONDS", "1"}},
         "lguSleep(3)", 0.3 + (1 - 0.4536) - 0.01},
    };
    for (const Case &c : cases) {
        Demo_setup setup;
        setup.time_limit = 60;
        const auto started = std::chrono::steady_clock::now();
        const Demo_run run = run_demo(3, c.environment, {{"fruits8.bmp", Picture}}, false, setup);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_EQ(run.status, 0) << c.what << (run.timed_out ? ": still running after 60 s" : "");
        ASSERT_FALSE(run.trace.empty()) << c.what;
        EXPECT_EQ(run.trace.back(), c.last_trace_line) << c.what;
        EXPECT_GE(took, c.least_wall_seconds) << c.what;
        EXPECT_EQ(run.errors, "") << c.what;
    }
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
}

}  // namespace
