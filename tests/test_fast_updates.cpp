// The panel driver's fast path on the stand-in: partial pushes, pushes of what
// changed, command framing, the settable clock and the rectangle of the rotated
// view, with the panel model as the oracle of what arrived.
#include <lgpio.h>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "board/kv_lgpio.h"
#include "board/lcd_2inch.h"
#include "gui/lcd_gui.h"
#include "sim/sim.h"
#include "tests/support/capture.h"
#include "tests/support/demo_run.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/temporary_folder.h"

namespace {

using sim::Transfer;
using Transfers = std::vector<Transfer>;

constexpr std::size_t Frame_pixels = 240 * 320;

// A frame in canvas byte order (high byte first in memory) from RGB565 values.
uint16_t canvas_word(uint16_t rgb565) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(rgb565 >> 8), static_cast<uint8_t>(rgb565)};
    uint16_t w;
    std::memcpy(&w, bytes, 2);
    return w;
}

uint16_t rgb565_of(uint16_t canvas) {
    uint8_t bytes[2];
    std::memcpy(bytes, &canvas, 2);
    return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}

// Where panel memory differs from the frame, as text ("" when it holds the frame).
std::string panel_differs(const std::vector<uint16_t> &frame) {
    const auto &memory = sim::panel().memory();
    for (std::size_t i = 0; i < Frame_pixels; ++i) {
        if (memory[i] != rgb565_of(frame[i])) {
            return "column " + std::to_string(i % 240) + " row " + std::to_string(i / 240);
        }
    }
    return "";
}

std::size_t bytes_of(const Transfers &ts) {
    std::size_t n = 0;
    for (const Transfer &t : ts) {
        n += t.bytes.size();
    }
    return n;
}

// The window of the fast path: each command's parameters in one transfer.
Transfers framed_window(uint16_t xs, uint16_t ys, uint16_t xe, uint16_t ye) {
    const auto hi = [](int v) { return static_cast<uint8_t>(v >> 8); };
    const auto lo = [](int v) { return static_cast<uint8_t>(v); };
    return {{false, {0x2A}}, {true, {hi(xs), lo(xs), hi(xe - 1), lo(xe - 1)}},
            {false, {0x2B}}, {true, {hi(ys), lo(ys), hi(ye - 1), lo(ye - 1)}},
            {false, {0x2C}}};
}

std::vector<uint16_t> random_frame(std::mt19937 &random) {
    std::vector<uint16_t> frame(Frame_pixels);
    for (uint16_t &p : frame) {
        p = static_cast<uint16_t>(random());
    }
    return frame;
}

// The panel brought up and a frame to push.
class Fast_path : public Sim_test {
protected:
    void SetUp() override {
        Sim_test::SetUp();
        Gpio_handle = lgGpiochipOpen(0);
        capture_stdout([] { Lcd_Init(); });
        sim::clear_calls();
    }
    std::mt19937 random{20};
    std::vector<uint16_t> frame = random_frame(random);
};

TEST_F(Fast_path, WholePanelIsOneWindowAnd38DataTransfers) {
    const double start = sim::clock();
    Display_area(frame.data(), 0, 0, 240, 320);
    const Transfers sent = sim::transfers();
    ASSERT_EQ(sent.size(), 5u + 38u);
    EXPECT_EQ(Transfers(sent.begin(), sent.begin() + 5), framed_window(0, 0, 240, 320));
    const auto *bytes = reinterpret_cast<const uint8_t *>(frame.data());
    std::size_t at = 0;
    for (std::size_t i = 5; i < sent.size(); ++i) {
        ASSERT_TRUE(sent[i].data);
        ASSERT_EQ(sent[i].bytes.size(), i + 1 < sent.size() ? 4096u : 153600u - 37 * 4096);
        ASSERT_EQ(0, std::memcmp(sent[i].bytes.data(), bytes + at, sent[i].bytes.size())) << i;
        at += sent[i].bytes.size();
    }
    EXPECT_EQ(panel_differs(frame), "");
    EXPECT_EQ(sim::frames(), 1u);
    // Six writes of the data/command line: low and high for each address, low for
    // the memory write, high for the pixels.
    int line_writes = 0;
    for (const sim::Call &c : sim::calls()) {
        line_writes += c.op == sim::Op::gpio_write;
    }
    EXPECT_EQ(line_writes, 6);
    EXPECT_NEAR(sim::clock() - start, 153611 * 8 / 8e6, 1e-9);
}

TEST_F(Fast_path, NarrowRectangleIsGatheredIntoFullTransfers) {
    const std::vector<uint16_t> before(Frame_pixels, canvas_word(0x1234));
    Display_area(before.data(), 0, 0, 240, 320);
    sim::clear_calls();
    Display_area(frame.data(), 10, 5, 20, 300);  // 10 x 295 pixels: 5,900 bytes
    const Transfers sent = sim::transfers();
    ASSERT_EQ(sent.size(), 7u);
    EXPECT_EQ(Transfers(sent.begin(), sent.begin() + 5), framed_window(10, 5, 20, 300));
    EXPECT_EQ(sent[5].bytes.size(), 4096u);
    EXPECT_EQ(sent[6].bytes.size(), 5900u - 4096);
    std::vector<uint16_t> expected = before;
    for (int y = 5; y < 300; ++y) {
        for (int x = 10; x < 20; ++x) {
            expected[y * 240 + x] = frame[y * 240 + x];
        }
    }
    EXPECT_EQ(panel_differs(expected), "");
    EXPECT_EQ(sim::frames(), 2u);  // a partial window is a frame too
}

TEST_F(Fast_path, RectanglesOutsideThePanelSendNothingAndSaySo) {
    struct Case {
        uint16_t xs, ys, xe, ye;
        const char *message;
    };
    const Case cases[] = {
        {0, 0, 241, 320, "ERR:area out of panel! xs:0 ys:0 xe:241 ye:320\r\n"},
        {0, 0, 240, 321, "ERR:area out of panel! xs:0 ys:0 xe:240 ye:321\r\n"},
        {20, 0, 10, 5, "ERR:area out of panel! xs:20 ys:0 xe:10 ye:5\r\n"},
        {0, 9, 5, 8, "ERR:area out of panel! xs:0 ys:9 xe:5 ye:8\r\n"},
        {65535, 0, 5, 5, "ERR:area out of panel! xs:65535 ys:0 xe:5 ye:5\r\n"},
        {7, 3, 7, 300, ""},  // empty: nothing to send
        {0, 320, 240, 320, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(capture_stdout([&] { Display_area(frame.data(), c.xs, c.ys, c.xe, c.ye); }), c.message);
    }
    EXPECT_EQ(capture_stdout([] { Display_area(nullptr, 0, 0, 1, 1); }), "ERR:no frame to display!\r\n");
    EXPECT_EQ(capture_stdout([] { Display_changed(nullptr); }), "ERR:no frame to display!\r\n");
    EXPECT_TRUE(sim::transfers().empty());
}

TEST_F(Fast_path, ChangedSendsTheWholeFrameFirstThenOnlyWhatDiffers) {
    Display_changed(frame.data());
    EXPECT_EQ(bytes_of(sim::transfers()), 153611u);
    sim::clear_calls();
    Display_changed(frame.data());
    EXPECT_TRUE(sim::calls().empty());  // nothing changed: not even a line write
    frame[300 * 240 + 10] ^= 0x00FF;
    Display_changed(frame.data());
    Transfers one_pixel = framed_window(10, 300, 11, 301);
    one_pixel.push_back({true, {reinterpret_cast<const uint8_t *>(&frame[300 * 240 + 10])[0],
                                reinterpret_cast<const uint8_t *>(&frame[300 * 240 + 10])[1]}});
    EXPECT_EQ(sim::transfers(), one_pixel);
    EXPECT_EQ(panel_differs(frame), "");
}

TEST_F(Fast_path, ChangedSendsTheWholeFrameAfterTheDriverWroteThePanelItself) {
    const std::vector<std::pair<const char *, std::function<void()>>> writers = {
        {"Lcd_Init", [] { capture_stdout([] { Lcd_Init(); }); }},
        {"Lcd_Clear", [] { Lcd_Clear(0x07E0); }},
        {"Draw_Point", [] { Draw_Point(3, 4, 0xF800); }},
        {"Display", [this] { Display(frame.data()); }},
        {"Set_Window", [] { Set_Window(0, 0, 1, 1); }},
    };
    for (const auto &[name, write] : writers) {
        Display_changed(frame.data());
        write();
        sim::clear_calls();
        Display_changed(frame.data());
        EXPECT_EQ(bytes_of(sim::transfers()), 153611u) << name;
        EXPECT_EQ(panel_differs(frame), "") << name;
    }
}

TEST_F(Fast_path, ChangesFarApartGoInTheirOwnWindowsNearOnesInOne) {
    Display_changed(frame.data());
    sim::clear_calls();
    // Two pixels a row apart: one window of 2 rows is cheaper than two windows.
    frame[100 * 240 + 50] ^= 1;
    frame[101 * 240 + 52] ^= 1;
    // Two far apart: their own windows.
    frame[10 * 240 + 0] ^= 1;
    frame[310 * 240 + 239] ^= 1;
    Display_changed(frame.data());
    int windows = 0;
    for (const Transfer &t : sim::transfers()) {
        windows += !t.data && t.bytes == std::vector<uint8_t>{0x2C};
    }
    EXPECT_EQ(windows, 3);
    EXPECT_EQ(bytes_of(sim::transfers()), 3 * 11 + 2 + 2 + 2 * 3 * 2u);
    EXPECT_EQ(panel_differs(frame), "");
}

// Random frames and random changes pushed by random calls: what the panel holds
// is the last frame sent, every transfer fits spidev's buffer, and a push of
// nothing changed sends no pixel byte.
TEST_F(Fast_path, PropertyPanelHoldsWhatWasLastPushed) {
    std::vector<uint16_t> panel_should(Frame_pixels, 0);
    const auto rect_changed = [&](int count) {
        for (int i = 0; i < count; ++i) {
            const int x = random() % 240, y = random() % 320;
            const int w = 1 + random() % (random() % 4 == 0 ? 240 : 12), h = 1 + random() % (random() % 4 == 0 ? 320 : 12);
            const uint16_t c = static_cast<uint16_t>(random());
            for (int yy = y; yy < std::min(320, y + h); ++yy) {
                for (int xx = x; xx < std::min(240, x + w); ++xx) {
                    frame[yy * 240 + xx] = c;
                }
            }
        }
    };
    bool copy_kept = false;
    int unchanged_pushes = 0;
    for (int step = 0; step < 300; ++step) {
        sim::clear_calls();
        const int what = random() % 10;
        if (what == 0) {
            frame = random_frame(random);
        } else if (what < 6) {
            rect_changed(random() % 4);
        }
        if (random() % 3 == 0) {
            uint16_t xs = random() % 241, xe = random() % 241, ys = random() % 321, ye = random() % 321;
            if (xs > xe) std::swap(xs, xe);
            if (ys > ye) std::swap(ys, ye);
            Display_area(frame.data(), xs, ys, xe, ye);
            for (int y = ys; y < ye; ++y) {
                for (int x = xs; x < xe; ++x) {
                    panel_should[y * 240 + x] = frame[y * 240 + x];
                }
            }
        } else {
            const bool same = panel_should == frame;
            Display_changed(frame.data());
            if (same && copy_kept) {
                ++unchanged_pushes;
                for (const Transfer &t : sim::transfers()) {
                    ASSERT_FALSE(t.data && t.bytes.size() > 4) << "step " << step;
                }
            }
            panel_should = frame;
            copy_kept = true;  // from the first call on, the driver knows what the panel holds
        }
        for (const Transfer &t : sim::transfers()) {
            ASSERT_LE(t.bytes.size(), 4096u) << "step " << step;
        }
        ASSERT_EQ(panel_differs(panel_should), "") << "step " << step;
    }
    EXPECT_GT(unchanged_pushes, 10);  // the sequence tried the case
}

TEST_F(Fast_path, SpeedReopensTheDeviceAndTheWireTimeFollows) {
    EXPECT_EQ(Lcd_Get_speed(), 8000000);
    Lcd_Set_speed(62500000);
    const std::vector<sim::Call> &calls = sim::calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(sim::describe(calls[0]), "lgSpiClose(1) = 0");
    EXPECT_EQ(sim::describe(calls[1]), "lgSpiOpen(0, 0, 62500000, 0) = 1");
    EXPECT_EQ(Lcd_Get_speed(), 62500000);
    const double before = sim::clock();
    const double wire_before = LG_SPI_wire_seconds();
    Display_area(frame.data(), 0, 0, 240, 320);
    EXPECT_NEAR(sim::clock() - before, 153611 * 8 / 62.5e6, 1e-9);
    EXPECT_NEAR(LG_SPI_wire_seconds() - wire_before, 153611 * 8 / 62.5e6, 1e-9);
    EXPECT_EQ(panel_differs(frame), "");

    sim::clear_calls();
    EXPECT_EQ(capture_stdout([] { Lcd_Set_speed(0); }), "ERR:SPI speed 0 bit/s is not positive!\r\n");
    EXPECT_EQ(capture_stdout([] { Lcd_Set_speed(-5); }), "ERR:SPI speed -5 bit/s is not positive!\r\n");
    EXPECT_TRUE(sim::calls().empty());
    // The device gone: said, and opened again at the speed it had (which fails too),
    // not at the speed just refused.
    sim::set_device_present("spidev0.0", false);
    sim::clear_calls();
    EXPECT_EQ(capture_stdout([] { Lcd_Set_speed(32000000); }), "ERR:SPI open at 32000000 bit/s failed: -28\r\n");
    EXPECT_EQ(Lcd_Get_speed(), 62500000);
    std::vector<std::string> opens;
    for (const sim::Call &c : sim::calls()) {
        opens.push_back(sim::describe(c));
    }
    EXPECT_EQ(opens, (std::vector<std::string>{"lgSpiClose(1) = 0", "lgSpiOpen(0, 0, 32000000, 0) = -28",
                                               "lgSpiOpen(0, 0, 62500000, 0) = -28"}));
    // The device back: the next change opens it from there, and the wire time
    // counts at the clock the device was opened at.
    sim::set_device_present("spidev0.0", true);
    capture_stdout([] { Lcd_Set_speed(16000000); });
    EXPECT_EQ(Lcd_Get_speed(), 16000000);
    const double wire_then = LG_SPI_wire_seconds();
    Display_area(frame.data(), 0, 0, 240, 320);
    EXPECT_NEAR(LG_SPI_wire_seconds() - wire_then, 153611 * 8 / 16e6, 1e-9);
    EXPECT_EQ(panel_differs(frame), "");
}

TEST_F(Fast_path, DrawPointAndClearAreFramesToo) {
    const uint64_t before = sim::frames();
    Draw_Point(3, 4, 0xF800);
    EXPECT_EQ(sim::frames(), before + 1);
    Lcd_Clear(0x07E0);
    EXPECT_EQ(sim::frames(), before + 2);
    Display_area(frame.data(), 5, 5, 6, 6);
    EXPECT_EQ(sim::frames(), before + 3);
}

// The wires' recording ends at its frame count: partial windows count.
TEST_F(Fast_path, TheVcdEndsAfterItsFramesOfPartialWindows) {
    const Temporary_folder folder;
    const std::string path = folder / "wires.vcd";
    ASSERT_TRUE(sim::start_vcd(path, 3));
    double third = 0;
    for (int i = 0; i < 5; ++i) {
        Display_area(frame.data(), 10, 10, 30, 30);
        if (i == 2) {
            third = sim::clock();
        }
    }
    sim::end_vcd();
    std::ifstream in(path);
    std::string line, last;
    int unit_ns = 0;
    while (std::getline(in, line)) {
        if (line.rfind("#", 0) == 0) {
            last = line;
        }
        std::sscanf(line.c_str(), "$timescale %d ns", &unit_ns);
    }
    ASSERT_GT(unit_ns, 0);
    ASSERT_FALSE(last.empty());
    EXPECT_NEAR(std::stoll(last.substr(1)) * unit_ns * 1e-9, third, 2e-6);
}

std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The sprite example on the stand-in: every partial push is a frame of the
// trace, the numbered PNGs and KVSIM_FRAMES, and the GIF keeps to the clock with
// no frame of no delay; a clock above the controller's limit is noted once.
TEST(Fast_path_program, EveryPartialPushIsAFrameOfEveryOutput) {
    Demo_setup setup;
    setup.program = KV_SPRITE_PATH;
    setup.arguments = {"80000000"};
    const Demo_run fast = run_demo(5, {}, {}, false, setup);
    ASSERT_EQ(fast.status, 0) << fast.output << fast.errors;
    EXPECT_EQ(std::count(fast.trace.begin(), fast.trace.end(),
                         "panel: SPI clock 80.000 MHz above the controller's 62.500 MHz write limit"),
              1);

    setup.arguments = {"8000000"};
    const Demo_run run = run_demo(30, {{"KVSIM_GIF", "run.gif"}}, {}, false, setup);
    ASSERT_EQ(run.status, 0) << run.output << run.errors;
    int frames = 0;
    for (const std::string &line : run.trace) {
        frames += line.rfind("frame ", 0) == 0;
        EXPECT_EQ(line.find("write limit"), std::string::npos) << line;
    }
    EXPECT_EQ(frames, 30);
    namespace fs = std::filesystem;
    EXPECT_TRUE(fs::exists(fs::path(run.directory) / "frame-30.png"));
    EXPECT_FALSE(fs::exists(fs::path(run.directory) / "frame-31.png"));
    // Frame 2 is the ball's first move: the whole panel in the PNG, changed only
    // around the ball.
    std::vector<uint16_t> one, two;
    int w = 0, h = 0;
    ASSERT_TRUE(sim::read_png(run.directory + "/frame-1.png", one, w, h));
    ASSERT_TRUE(sim::read_png(run.directory + "/frame-2.png", two, w, h));
    int changed = 0;
    for (std::size_t i = 0; i < one.size(); ++i) {
        changed += one[i] != two[i];
    }
    EXPECT_GT(changed, 0);
    EXPECT_LT(changed, 40 * 40);

    // The GIF's delays, by the tests' Pillow reader where it is installed, in a
    // build that records GIFs (giflib and libimagequant).
    if (run.errors.find("no giflib") != std::string::npos) {
        std::printf("[  NOTE    ] this build records no GIF: the GIF's delays go unchecked\n");
        return;
    }
    const std::string command = "timeout -k 5 120 /usr/bin/python3 " KV_SOURCE_DIR "/tests/support/gif_frames.py " + run.directory +
                                "/run.gif > " + run.directory + "/gif.txt 2>&1";
    const int status = std::system(command.c_str());
    if (WEXITSTATUS(status) == 77) {
        std::printf("[  NOTE    ] Pillow is missing: the GIF's delays go unchecked\n");
        return;
    }
    ASSERT_EQ(status, 0) << read_text(run.directory + "/gif.txt");
    // 29 moves of about 1.9 ms each after the first frame: a GIF frame a
    // hundredth of a second, none of no delay but the last (the run ends there).
    std::istringstream gif(read_text(run.directory + "/gif.txt"));
    std::vector<int> delays;
    for (int delay = 0; gif >> delay;) {
        std::string hash;
        gif >> hash;
        delays.push_back(delay);
    }
    ASSERT_GE(delays.size(), 5u);
    EXPECT_LE(delays.size(), 10u);
    for (std::size_t i = 0; i + 1 < delays.size(); ++i) {
        EXPECT_GT(delays[i], 0) << "GIF frame " << i + 1;
    }
}

// A program that never pauses, in virtual time: KVSIM_SECONDS is reached by the
// wire time of its transfers and ends the run there, its outputs whole.
TEST(Fast_path_program, RunLimitOfSecondsEndsAProgramThatNeverPauses) {
    Demo_setup setup;
    setup.program = KV_SPRITE_PATH;
    setup.arguments = {"8000000"};  // few frames before the limit: a light test on a loaded machine
    setup.time_limit = 100;
    const Demo_run run = run_demo(0, {{"KVSIM_FRAMES", ""}, {"KVSIM_SECONDS", "0.7"}, {"KVSIM_GIF", "run.gif"}}, {},
                                  false, setup);
    ASSERT_FALSE(run.timed_out) << "still running after 100 s";
    EXPECT_EQ(run.status, 0) << run.errors;
    ASSERT_FALSE(run.trace.empty());
    EXPECT_TRUE(run.trace.back().rfind("lgSpiWrite(", 0) == 0 || run.trace.back().rfind("frame ", 0) == 0)
        << run.trace.back();
    // Every frame's PNG written whole, the GIF too where this build records one.
    int frames = 0;
    for (const std::string &line : run.trace) {
        frames += line.rfind("frame ", 0) == 0;
    }
    EXPECT_GT(frames, 3);
    std::vector<uint16_t> last;
    int w = 0, h = 0;
    EXPECT_TRUE(sim::read_png(run.directory + "/frame-" + std::to_string(frames) + ".png", last, w, h));
    if (run.errors.find("no giflib") == std::string::npos) {
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(run.directory) / "run.gif"));
    }
}

// Before Lcd_Init, SPI_handle is 0, which on a board may be another device the
// program opened: the fast path says so and sends nothing.
TEST(Fast_path_before_init, EveryCallBeforeTheDeviceIsOpenSaysSoAndSendsNothing) {
    if (Lcd_Get_speed() != 0) {
        GTEST_SKIP() << "the panel was brought up by an earlier test of this process";
    }
    sim::set_recording(true);
    sim::reset();
    const std::vector<uint16_t> frame(Frame_pixels, canvas_word(0xF800));
    const std::string told = "ERR:SPI not open, call Lcd_Init first!\r\n";
    EXPECT_EQ(capture_stdout([] { Lcd_Set_speed(32000000); }), told);
    EXPECT_EQ(capture_stdout([&] { Display_area(frame.data(), 0, 0, 240, 320); }), told);
    EXPECT_EQ(capture_stdout([&] { Display_area(frame.data(), 10, 10, 10, 20); }), told);
    EXPECT_EQ(capture_stdout([&] { Display_changed(frame.data()); }), told);
    EXPECT_EQ(capture_stdout([&] { Display_changed(frame.data()); }), told);
    EXPECT_TRUE(sim::calls().empty()) << sim::describe(sim::calls().front());
    sim::set_recording(false);
    sim::reset();
}

}  // namespace
