// The panel family: every built-in descriptor on the stand-in with its module on
// the wires (bring-up in the datasheets' order, a frame through the canvas at
// each rotation, pushes of what changed, a full push at the highest clock),
// descriptor files and their errors, a program and a module that do not match,
// and the driver's parts on their own (damage planner, transport).
#include <lgpio.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/kv_lgpio.h"
#include "board/lcd_2inch.h"
#include "board/lcd_damage.h"
#include "board/lcd_transport.h"
#include "gui/lcd_gui.h"
#include "panels/commands.h"
#include "panels/descriptor.h"
#include "sim/sim.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/capture.h"
#include "tests/support/demo_run.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/temporary_folder.h"

namespace {

uint16_t canvas_word(uint16_t rgb565) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(rgb565 >> 8), static_cast<uint8_t>(rgb565)};
    uint16_t w;
    std::memcpy(&w, bytes, 2);
    return w;
}

// The stand-in with a module wired and the program's panel selected; both back
// to the 2-inch module afterwards.
class Panels : public Sim_test {
protected:
    void TearDown() override {
        capture_stdout([] { Lcd_Select_panel("st7789-240x320"); });
        std::string error;
        sim::wire_panel("st7789-240x320", error);
        Sim_test::TearDown();
    }
    // `wired` on the stand-in's wires, `selected` in the program, brought up.
    void bring_up(const std::string &wired, const std::string &selected) {
        std::string error;
        ASSERT_TRUE(sim::wire_panel(wired, error)) << error;
        sim::set_recording(true);
        ASSERT_EQ(capture_stdout([&] { EXPECT_EQ(Lcd_Select_panel(selected.c_str()), 0); }), "");
        Gpio_handle = lgGpiochipOpen(0);
        capture_stdout([] { Lcd_Init(); });
    }
    std::vector<uint16_t> frame = std::vector<uint16_t>(std::size_t{Panel_width} * Panel_height);
};

// Where logical pixel (x, y) of rotation `r` lies on a w x h glass.
void glass_position(int r, int w, int h, int x, int y, int &gx, int &gy) {
    switch (r) {
    case 1: gx = w - 1 - y; gy = x; break;
    case 2: gx = w - 1 - x; gy = h - 1 - y; break;
    case 3: gx = y; gy = h - 1 - x; break;
    default: gx = x; gy = y; break;
    }
}

uint16_t pattern(int x, int y) { return static_cast<uint16_t>((x * 2654435761u) ^ (y * 40503u) ^ (x << 9)); }

// Where the glass shows something other than the frame (as the canvas lays it
// out for the selected panel), as text; "" when equal.
std::string glass_differs(const std::vector<uint16_t> &frame) {
    const std::vector<uint16_t> shown = sim::shown();
    const int w = Lcd_Panel_width();
    if (shown.size() != std::size_t{Lcd_Panel_width()} * Lcd_Panel_height()) {
        return "the glass has " + std::to_string(shown.size()) + " pixels";
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] != From_canvas_order(frame[i])) {
            return "glass column " + std::to_string(i % w) + " row " + std::to_string(i / w);
        }
    }
    return "";
}

class Every_panel : public Panels, public testing::WithParamInterface<std::string> {};

// A frame drawn through the canvas in each rotation lands on the glass pixel for
// pixel, whatever the glass's size and place in the controller's memory.
TEST_P(Every_panel, FrameThroughTheCanvasLandsOnTheGlassInEveryRotation) {
    bring_up(GetParam(), GetParam());
    const int w = Lcd_Panel_width();
    const int h = Lcd_Panel_height();
    for (uint16_t r = 0; r < 4; ++r) {
        capture_stdout([&] { Image_Init(frame.data(), Lcd_Panel_width(), Lcd_Panel_height(), r); });
        ASSERT_EQ(Image.width * Image.height, w * h);
        for (int y = 0; y < Image.height; ++y) {
            for (int x = 0; x < Image.width; ++x) {
                Gui_set_pix(static_cast<uint16_t>(x), static_cast<uint16_t>(y), pattern(x + r, y));
            }
        }
        Display(frame.data());
        const std::vector<uint16_t> shown = sim::shown();
        ASSERT_EQ(shown.size(), std::size_t(w * h));
        for (int y = 0; y < Image.height; ++y) {
            for (int x = 0; x < Image.width; ++x) {
                int gx = 0, gy = 0;
                glass_position(r, w, h, x, y, gx, gy);
                ASSERT_EQ(shown[std::size_t(gy * w + gx)], pattern(x + r, y))
                    << GetParam() << " rotation " << r << " logical " << x << "," << y;
            }
        }
        // The rectangle a program pushes in its own coordinates lands there too.
        Gui_Clear(0x0000);
        Gui_draw_rectangle(3, 5, 20, 30, 0xF800, 1, Fill_solid);
        const Gui_Area a = Gui_panel_area(2, 4, 20, 30);
        Display_area(frame.data(), a.xs, a.ys, a.xe, a.ye);
        int gx = 0, gy = 0;
        glass_position(r, w, h, 2, 4, gx, gy);
        EXPECT_EQ(sim::shown()[std::size_t(gy * w + gx)], 0xF800) << GetParam() << " rotation " << r;
    }
    EXPECT_TRUE(sim::panel().unknown_commands().empty()) << GetParam();
}

// Display_changed after random changes leaves the glass equal to the canvas, and
// Lcd_Clear fills the glass.
TEST_P(Every_panel, PushesOfWhatChangedKeepTheGlassEqualToTheCanvas) {
    bring_up(GetParam(), GetParam());
    capture_stdout([&] { Image_Init(frame.data(), Lcd_Panel_width(), Lcd_Panel_height(), 1); });
    std::mt19937 random(7);
    Gui_Clear(0x1234);
    Display_changed(frame.data());
    ASSERT_EQ(glass_differs(frame), "") << GetParam();
    for (int step = 0; step < 25; ++step) {
        const int changes = static_cast<int>(random() % 6);
        for (int c = 0; c < changes; ++c) {
            const auto x = static_cast<uint16_t>(random() % Image.width);
            const auto y = static_cast<uint16_t>(random() % Image.height);
            Gui_draw_rectangle(x, y, static_cast<uint16_t>(std::min<int>(Image.width, x + random() % 40)),
                               static_cast<uint16_t>(std::min<int>(Image.height, y + random() % 40)),
                               static_cast<uint16_t>(random()), 1, Fill_solid);
            Gui_set_pix(static_cast<uint16_t>(random() % Image.width), static_cast<uint16_t>(random() % Image.height),
                        static_cast<uint16_t>(random()));
        }
        Display_changed(frame.data());
        ASSERT_EQ(glass_differs(frame), "") << GetParam() << " step " << step;
    }
    Lcd_Clear(0x07E0);
    const std::vector<uint16_t> shown = sim::shown();
    EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [](uint16_t c) { return c == 0x07E0; })) << GetParam();
}

// A full frame at the descriptor's highest clock takes its pixels' time on the
// wire, within 1 % (the window's 11 command bytes).
TEST_P(Every_panel, WholeFrameAtTheHighestClockTakesItsPixelTime) {
    bring_up(GetParam(), GetParam());
    const Panel_descriptor *d = Panel_built_in(GetParam());
    ASSERT_NE(d, nullptr);
    Lcd_Set_speed(d->max_clock);
    EXPECT_EQ(Lcd_Get_speed(), d->max_clock);
    const double before = sim::clock();
    Display_area(frame.data(), 0, 0, Lcd_Panel_width(), Lcd_Panel_height());
    const double took = sim::clock() - before;
    const double pixel_time = double(Lcd_Panel_width()) * Lcd_Panel_height() * 16 / d->max_clock;
    EXPECT_GE(took, pixel_time);
    EXPECT_LE(took, pixel_time * 1.01) << GetParam();
}

// The bring-up in the datasheets' order: a reset and its pause, sleep out and its
// wait, then the rest, display on last, every wait the controller's maker
// publishes kept, 16 bits a pixel, inversion as the glass needs it.
TEST_P(Every_panel, BringUpFollowsTheDatasheetsOrder) {
    bring_up(GetParam(), GetParam());
    const Panel_descriptor *d = Panel_built_in(GetParam());
    std::vector<uint8_t> commands;
    for (const sim::Transfer &t : sim::transfers()) {
        if (!t.data) {
            commands.insert(commands.end(), t.bytes.begin(), t.bytes.end());
        }
    }
    ASSERT_FALSE(commands.empty());
    const auto sleep_out = std::find(commands.begin(), commands.end(), Dcs::SLPOUT);
    ASSERT_NE(sleep_out, commands.end()) << GetParam();
    EXPECT_EQ(commands.back(), Dcs::DISPON) << GetParam();
    const sim::Panel_model &panel = sim::panel();
    EXPECT_TRUE(panel.display_on() && !panel.sleeping());
    EXPECT_EQ(panel.pixel_format() & 0x07, 0x05) << GetParam();
    EXPECT_EQ(panel.inverted(), d->inversion) << GetParam();
    EXPECT_EQ((panel.access_control() & Madctl::BGR) != 0, d->bgr) << GetParam();
    EXPECT_TRUE(panel.unknown_commands().empty()) << GetParam();
    std::vector<std::string> short_waits;
    for (std::size_t i = 0; i < sim::Start_up_waits; ++i) {
        const auto wait = static_cast<sim::Start_up_wait>(i);
        const sim::Observed_wait seen{wait, panel.last_wait(wait)};
        EXPECT_GE(seen.seconds, 0) << GetParam() << ": " << sim::Start_up_wait_table[i].name << " not seen";
        if (seen.short_of_minimum()) {
            short_waits.push_back(sim::Start_up_wait_table[i].name);
        }
    }
    if (GetParam() == "st7789-240x320") {
        // The 2-inch module keeps its bring-up as it has always been: sleep out
        // just before display on, after everything else, with no wait after the
        // reset's last pause or after it.
        EXPECT_EQ(sleep_out + 2, commands.end());
        EXPECT_EQ(short_waits, (std::vector<std::string>{"reset release to sleep out", "sleep out to next command"}));
        return;
    }
    // Nothing before sleep out but a software reset.
    EXPECT_TRUE(std::all_of(commands.begin(), sleep_out, [](uint8_t c) { return c == Dcs::SWRESET; })) << GetParam();
    EXPECT_EQ(short_waits, std::vector<std::string>{}) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Built_in, Every_panel, testing::ValuesIn([] {
                             std::vector<std::string> names;
                             for (const std::string_view n : Panel_built_in_names()) {
                                 names.emplace_back(n);
                             }
                             return names;
                         }()),
                         [](const testing::TestParamInfo<std::string> &info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// Pictures follow the selected panel too: a BMP drawn through the canvas's area
// writer on the 1.14" glass lands where the rotation puts each pixel.
TEST_F(Panels, PicturesLandOnASmallerPanelInEveryRotation) {
    capture_stdout([] { Lcd_Select_panel("st7789-135x240"); });
    Temporary_folder folder;
    Bmp_picture picture = Bmp_make(101, 61, 24);
    picture.pixels.assign(101 * 61, 0);
    for (int y = 0; y < 61; ++y) {
        for (int x = 0; x < 101; ++x) {
            picture.pixels[std::size_t(y * 101 + x)] = (x * 2 << 16) | (y * 4 << 8) | ((x + y) & 0xFF);
        }
    }
    const std::string path = folder.path() + "/p.bmp";
    ASSERT_TRUE(Bmp_write_file(path, Bmp_bytes(picture)));
    for (uint16_t r = 0; r < 4; ++r) {
        std::fill(frame.begin(), frame.end(), 0);
        capture_stdout([&] { Image_Init(frame.data(), 135, 240, r); });
        ASSERT_EQ(capture_stdout([&] { EXPECT_EQ(Gui_show_bmp(path.c_str()), 0); }).find("larger"), std::string::npos);
        for (int y = 0; y < 61; ++y) {
            for (int x = 0; x < 101; ++x) {
                int gx = 0, gy = 0;
                glass_position(r, 135, 240, x, y, gx, gy);
                const uint32_t p = picture.pixels[std::size_t(y * 101 + x)];
                const auto rgb565 =
                    static_cast<uint16_t>((((p >> 16) & 0xFF) >> 3 << 11) | (((p >> 8) & 0xFF) >> 2 << 5) | ((p & 0xFF) >> 3));
                ASSERT_EQ(From_canvas_order(frame[std::size_t(gy * 135 + gx)]), rgb565) << "rotation " << r << " at " << x << "," << y;
            }
        }
    }
}

// The names the issue and the documentation give, the 2-inch module first.
TEST(Panel_names, AreTheFamilysAndTheDefaultIsTheTwoInchModule) {
    std::vector<std::string> names(Panel_built_in_names().begin(), Panel_built_in_names().end());
    EXPECT_EQ(names, (std::vector<std::string>{"st7789-240x320", "st7789-240x240", "st7789-135x240", "st7789-240x280",
                                               "st7789-170x320", "st7789-172x320", "st7735s-128x160", "st7735s-80x160",
                                               "ili9341-240x320"}));
    EXPECT_EQ(Panel_default().name, "st7789-240x320");
    EXPECT_EQ(Lcd_Panel_width(), 240);
    EXPECT_EQ(Lcd_Panel_height(), 320);
    // The makers' offsets in the four orientations of the 1.14" glass.
    const Panel_descriptor *small = Panel_built_in("st7789-135x240");
    ASSERT_NE(small, nullptr);
    const std::array<std::pair<int, int>, 4> makers = {{{52, 40}, {40, 53}, {53, 40}, {40, 52}}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(small->offsets[i].column, makers[i].first) << i;
        EXPECT_EQ(small->offsets[i].row, makers[i].second) << i;
    }
}

// The program selects the 240 x 240 module while the 2-inch module is on the
// wires: the frame lands in the top 240 rows and the rest stays black, as on a
// board; the 1.14" glass's offsets shift the picture on the 2-inch glass.
TEST_F(Panels, SelectingAnotherModuleThanTheWiredOneShowsTheMistake) {
    bring_up("st7789-240x320", "st7789-240x240");
    EXPECT_EQ(Lcd_Panel_width(), 240);
    EXPECT_EQ(Lcd_Panel_height(), 240);
    std::fill(frame.begin(), frame.end(), canvas_word(0xFFFF));
    Display(frame.data());
    std::vector<uint16_t> shown = sim::shown();
    ASSERT_EQ(shown.size(), 240u * 320u);
    EXPECT_TRUE(std::all_of(shown.begin(), shown.begin() + 240 * 240, [](uint16_t c) { return c == 0xFFFF; }));
    EXPECT_TRUE(std::all_of(shown.begin() + 240 * 240, shown.end(), [](uint16_t c) { return c == 0x0000; }))
        << "the rows below the 240 x 240 glass are never written";

    sim::reset();
    capture_stdout([] { Lcd_Select_panel("st7789-135x240"); });
    Gpio_handle = lgGpiochipOpen(0);
    capture_stdout([] { Lcd_Init(); });
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 135; ++x) {
            frame[std::size_t(y * 135 + x)] = canvas_word(pattern(x, y));
        }
    }
    Display(frame.data());
    shown = sim::shown();
    EXPECT_EQ(shown[0], 0x0000);
    EXPECT_EQ(shown[40 * 240 + 52], pattern(0, 0)) << "the picture shifted to column 52, row 40";
    EXPECT_EQ(shown[(40 + 239) * 240 + 52 + 134], pattern(134, 239));
}

// The other way round: a program of the 2-inch module on a 240 x 240 module's
// wires shows the top 240 rows of its frame; rows 240 to 319 go to memory the
// glass does not show.
TEST_F(Panels, TheTwoInchProgramOnASquareModuleShowsItsTopRows) {
    bring_up("st7789-240x240", "st7789-240x320");
    for (int i = 0; i < 240 * 320; ++i) {
        frame[std::size_t(i)] = canvas_word(pattern(i % 240, i / 240));
    }
    Display(frame.data());
    const std::vector<uint16_t> shown = sim::shown();
    ASSERT_EQ(shown.size(), 240u * 240u);
    EXPECT_EQ(shown[239 * 240 + 10], pattern(10, 239));
    EXPECT_EQ(sim::panel().memory()[300 * 240 + 10], pattern(10, 300)) << "kept in memory, not shown";
}

// The 2-inch module's bytes on the wire for the demo's first four frames are the
// ones recorded before the driver was built from a descriptor.
TEST(Two_inch_module, TheDemosWireIsAsRecorded) {
    const Demo_run run =
        run_demo(4, {}, {{"fruits8.bmp", std::string(KV_SOURCE_DIR) + "/assets/fruits8.bmp"}});
    ASSERT_EQ(run.status, 0) << run.errors;
    std::vector<std::string> wire;
    for (const std::string &line : run.trace) {
        for (const char *call : {"lgSpiWrite(", "lgGpioWrite(", "lguSleep(", "lgSpiOpen(", "lgTxPwm(", "lgGpioClaim"}) {
            if (line.rfind(call, 0) == 0) {
                wire.push_back(line);
            }
        }
    }
    std::ifstream recorded(std::string(KV_SOURCE_DIR) + "/tests/data/demo/wire-four-frames.txt");
    std::vector<std::string> expected;
    for (std::string line; std::getline(recorded, line);) {
        expected.push_back(line);
    }
    ASSERT_EQ(wire.size(), expected.size());
    for (std::size_t i = 0; i < wire.size(); ++i) {
        ASSERT_EQ(wire[i], expected[i]) << "call " << i + 1;
    }
}

// The examples take --panel NAME: on a module of that kind the stand-in's
// pictures are its glass's size, and a name that is none is refused.
TEST(Examples, TakeThePanelByName) {
    struct Case {
        const char *program;
        const char *panel;
        int width, height;
    };
    for (const Case &c : {Case{KV_CLOCK_PATH, "st7789-240x240", 240, 240}, Case{KV_SPRITE_PATH, "st7735s-80x160", 80, 160},
                          Case{KV_CLOCK_PATH, "ili9341-240x320", 240, 320}}) {
        Demo_setup setup;
        setup.program = c.program;
        setup.arguments = {"--panel", c.panel};
        setup.time_limit = 60;
        const Demo_run run = run_demo(2, {{"KVSIM_PANEL", c.panel}}, {}, false, setup);
        ASSERT_EQ(run.status, 0) << c.program << " " << run.output << run.errors;
        EXPECT_EQ(run.output.find("ERR"), std::string::npos) << run.output;
        std::vector<uint16_t> picture;
        int w = 0, h = 0;
        ASSERT_TRUE(sim::read_png(run.directory + "/frame-2.png", picture, w, h)) << c.program;
        EXPECT_EQ(w, c.width) << c.program;
        EXPECT_EQ(h, c.height) << c.program;
        EXPECT_TRUE(std::any_of(picture.begin(), picture.end(), [&](uint16_t p) { return p != picture[0]; }))
            << c.program << " drew something";
    }
    // The GIF shows the glass at its size too.
    Demo_setup gif_setup;
    gif_setup.program = KV_SPRITE_PATH;
    gif_setup.arguments = {"--panel", "st7735s-80x160"};
    gif_setup.time_limit = 60;
    const Demo_run gif = run_demo(3, {{"KVSIM_PANEL", "st7735s-80x160"}, {"KVSIM_GIF", "run.gif"}}, {}, false, gif_setup);
    ASSERT_EQ(gif.status, 0) << gif.errors;
    std::ifstream in(gif.directory + "/run.gif", std::ios::binary);
    std::vector<unsigned char> head(10);
    if (in.read(reinterpret_cast<char *>(head.data()), 10)) {
        EXPECT_EQ(head[6] | head[7] << 8, 80);
        EXPECT_EQ(head[8] | head[9] << 8, 160);
    } else {
        std::printf("no GIF written (a build without giflib): its size is not checked\n");
    }
    Demo_setup setup;
    setup.program = KV_CLOCK_PATH;
    setup.arguments = {"--panel", "st7789-99x99"};
    setup.time_limit = 60;
    const Demo_run refused = run_demo(1, {}, {}, false, setup);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.output.rfind("ERR:panel st7789-99x99: no built-in panel", 0), 0u) << refused.output;
    setup.arguments = {"--panel"};
    EXPECT_EQ(run_demo(1, {}, {}, false, setup).output, "ERR:--panel needs a panel name or a descriptor file\r\n");
}

// A descriptor file with the wiring of a module whose reset is tied high and
// whose backlight is always on: neither line is claimed or driven, the software
// reset in its sequence brings it up.
TEST_F(Panels, ADescriptorFileWithoutResetOrBacklightLinesDrivesNeither) {
    Temporary_folder folder;
    const std::string path = folder.path() + "/square.txt";
    std::ofstream(path) << "# a 1.3\" module, reset tied high\n"
                           "controller st7789\nsize 240 240\noffset-0 0 0\ninversion on\ncolour-order rgb\n"
                           "reset none\nbacklight none\ndata-command 24\nspi-mode 3\nmax-clock 40000000\n"
                           "init 01\npause 150\ninit 11\npause 120\ninit 3A 55\ninit 36 00\ninit 21\ninit 29\n";
    bring_up(path, path);
    EXPECT_EQ(Lcd_Panel_height(), 240);
    std::vector<std::string> calls;
    for (const sim::Call &c : sim::calls()) {
        calls.push_back(sim::describe(c));
    }
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[1], "lgGpioClaimOutput(0, 0, 24, 0) = 0");
    EXPECT_EQ(calls[2], "lgSpiOpen(0, 0, 8000000, 3) = 1");
    EXPECT_EQ(calls[3], "lgGpioWrite(0, 24, 0) = 0") << "no reset, no backlight: the first command follows";
    for (const std::string &c : calls) {
        EXPECT_EQ(c.find(", 22,"), std::string::npos) << c;
        EXPECT_EQ(c.rfind("lgTxPwm", 0), std::string::npos) << c;
    }
}

// A descriptor whose sequence turns the picture in the controller (MADCTL 00,
// 60, C0, A0) uses the glass's offset of that orientation: the 1.14" glass shows
// the frame turned as the canvas's rotations turn it, never shifted.
TEST_F(Panels, EachOrientationOfTheControllerUsesItsOwnOffset) {
    Temporary_folder folder;
    for (std::size_t i = 0; i < Panel_orientations.size(); ++i) {
        const std::string path = folder.path() + "/turned-" + std::to_string(i) + ".txt";
        char madctl[8];
        std::snprintf(madctl, sizeof madctl, "%02X", Panel_orientations[i]);
        std::ofstream(path) << "controller st7789\nsize 135 240\noffset-0 52 40\n"
                               "init 11\npause 120\ninit 3A 55\ninit 36 " << madctl << "\ninit 21\ninit 29\n";
        sim::reset();
        bring_up("st7789-135x240", path);
        const int w = Lcd_Panel_width(), h = Lcd_Panel_height();
        EXPECT_EQ(w * h, 135 * 240);
        EXPECT_EQ(w, i % 2 == 0 ? 135 : 240) << i;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                frame[std::size_t(y * w + x)] = canvas_word(pattern(x, y));
            }
        }
        Display(frame.data());
        const std::vector<uint16_t> shown = sim::shown();
        ASSERT_EQ(shown.size(), 135u * 240u);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                int gx = 0, gy = 0;
                glass_position(static_cast<int>(i), 135, 240, x, y, gx, gy);
                ASSERT_EQ(shown[std::size_t(gy * 135 + gx)], pattern(x, y)) << "MADCTL " << madctl << " at " << x << "," << y;
            }
        }
    }
}

// Every kind of error in a descriptor file is named with its line.
TEST(Descriptor_file, EachKindOfErrorNamesItsLine) {
    const std::string good = "controller st7789\nsize 240 240\noffset-0 0 0\ninit 11\ninit 29\n";
    struct Case {
        std::string text;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"controller st7789\nsize 240 240\ncolour red\n", "line 3: unknown field \"colour\""},
        {"controller st7789\ncontroller st7789\n", "line 2: \"controller\" given twice"},
        {"controller st7790\n", "line 1: unknown controller \"st7790\": use st7789, st7735s or ili9341"},
        {"size 240\n", "line 1: \"size\" takes the glass's width and height in pixels, 1 to 320 each"},
        {"size 240 0x10\n", "line 1: \"size\" takes the glass's width and height in pixels, 1 to 320 each"},
        {"spi-mode 4\n", "line 1: \"spi-mode\" takes a whole number from 0 to 3"},
        {"max-clock 4294967297\n", "line 1: \"max-clock\" takes a whole number from 1 to 1000000000"},
        {"max-clock 000000000000000000000000062500000 62500000\n",
         "line 1: \"max-clock\" takes a whole number from 1 to 1000000000"},
        {"inversion maybe\n", "line 1: \"inversion\" takes on or off"},
        {"reset -1\n", "line 1: \"reset\" takes a whole number from 0 to 53"},
        {"offset-4 0 0\n", "line 1: unknown field \"offset-4\": the offsets are offset-0 to offset-3"},
        {"init 2Z 00\n", "line 1: \"2Z\" is not a hex byte (00 to FF)"},
        {"init 100\n", "line 1: \"100\" is not a hex byte (00 to FF)"},
        {"init 00 78\n", "line 1: command 00 is taken by pauses: write \"pause MS\""},
        {"pause 0\n", "line 1: \"pause\" takes milliseconds, 1 to 60000"},
        {"init 36\n", "line 1: MADCTL (36) takes one parameter"},
        {"size 240 240\noffset-0 0 0\ninit 11\n", "no \"controller\" line"},
        {"controller st7789\noffset-0 0 0\ninit 11\n", "no \"size\" line"},
        {"controller st7789\nsize 240 240\noffset-0 0 0\n", "no \"init\" line: the initialisation sequence is missing"},
        {"controller st7789\nsize 240 240\ninit 11\n", "no \"offset-0\" line: where the glass lies in memory"},
        {"controller st7735s\nsize 240 320\noffset-0 0 0\ninit 11\n",
         "line 2: glass 240 x 320 larger than the st7735s's memory of 132 x 162"},
        {"controller st7789\nsize 240 240\noffset-0 0 90\ninit 11\n",
         "line 3: the glass at this offset runs past the controller's memory"},
        {good + "init 36 40\n", "line 6: MADCTL 0x40 mirrors without turning: its bits 0xE0 must be 00, 60, C0 or A0"},
        {good + "colour-order rgb\ninit 36 08\n", "line 7: MADCTL 0x08 sets BGR where colour-order says rgb"},
        {good + "inversion on\n\n# inversion off here\ninit 20\n",
         "line 9: the sequence turns inversion off where inversion says on"},
    };
    for (const Case &c : cases) {
        Panel_descriptor d;
        std::string error;
        EXPECT_FALSE(Panel_read_text(c.text, "test.txt", d, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    Panel_descriptor d;
    std::string error;
    ASSERT_TRUE(Panel_read_text(good, "good.txt", d, error)) << error;
    EXPECT_EQ(d.init, (std::vector<uint8_t>{0x11, 0, 0x29, 0}));
}

// A file holds what a built-in holds: the 240 x 240 module written out reads
// back as its built-in descriptor (the offsets of the other orientations
// following from the first), and a long pause becomes several entries.
TEST(Descriptor_file, TheSquareModuleWrittenOutReadsBackAsItsBuiltIn) {
    const Panel_descriptor *square = Panel_built_in("st7789-240x240");
    ASSERT_NE(square, nullptr);
    std::ostringstream text;
    text << "controller st7789\nsize 240 240\noffset-0 0 0   # the glass at the memory's top\ninversion on\n";
    for (std::size_t i = 0; i + 1 < square->init.size(); i += 2u + square->init[i + 1]) {
        if (square->init[i] == Panel_pause) {
            text << "pause " << int{square->init[i + 2]} << "\n";
            continue;
        }
        char hex[4];
        text << "init";
        for (std::size_t k = 0; k < 1u + square->init[i + 1]; ++k) {
            std::snprintf(hex, sizeof hex, " %02X", k == 0 ? square->init[i] : square->init[i + 1 + k]);
            text << hex;
        }
        text << "\n";
    }
    Panel_descriptor d;
    std::string error;
    ASSERT_TRUE(Panel_read_text(text.str(), "square.txt", d, error)) << error;
    EXPECT_EQ(d.init, square->init);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(d.offsets[i].column, square->offsets[i].column) << i;
        EXPECT_EQ(d.offsets[i].row, square->offsets[i].row) << i;
    }
    ASSERT_TRUE(Panel_read_text("controller st7789\nsize 240 240\noffset-0 0 0\ninit 11\npause 600\n", "p", d, error));
    EXPECT_EQ(d.init, (std::vector<uint8_t>{0x11, 0, 0, 1, 255, 0, 1, 255, 0, 1, 90}));
}

// The descriptor file docs/api.md shows reads as the 240 x 240 module, wired
// without reset and backlight.
TEST(Descriptor_file, TheManualsExampleReads) {
    std::ifstream manual(std::string(KV_SOURCE_DIR) + "/docs/api.md");
    std::stringstream all;
    all << manual.rdbuf();
    const std::string text = all.str();
    const std::size_t start = text.find("```text\n# A 1.3-inch");
    ASSERT_NE(start, std::string::npos);
    const std::size_t end = text.find("```", start + 4);
    Panel_descriptor d;
    std::string error;
    ASSERT_TRUE(Panel_read_text(text.substr(start + 8, end - start - 8), "api.md", d, error)) << error;
    EXPECT_EQ(d.width, 240);
    EXPECT_EQ(d.height, 240);
    EXPECT_EQ(d.offsets[2].row, 80);
    EXPECT_EQ(d.offsets[3].column, 80);
    EXPECT_EQ(d.wiring.reset, Panel_no_line);
    EXPECT_EQ(d.wiring.backlight, Panel_no_line);
    EXPECT_EQ(d.spi_mode, 3);
}

// Selecting refuses what it cannot use, saying so, and keeps the panel it had.
TEST(Select_panel, RefusalsSayWhyAndKeepThePanel) {
    EXPECT_EQ(capture_stdout([] { EXPECT_EQ(Lcd_Select_panel("st7789-999x1"), -1); }),
              "ERR:panel st7789-999x1: no built-in panel or readable descriptor file of that name: No such file or "
              "directory\r\n");
    EXPECT_EQ(capture_stdout([] { EXPECT_EQ(Lcd_Select_panel("/dev/null"), -1); }),
              "ERR:panel /dev/null: no built-in panel or readable descriptor file of that name: not a regular file\r\n");
    EXPECT_EQ(capture_stdout([] { EXPECT_EQ(Lcd_Select_panel(nullptr), -1); }), "ERR:panel (null): no panel named\r\n");
    Temporary_folder folder;
    const std::string path = folder.path() + "/bad.txt";
    std::ofstream(path) << "controller st7789\nsize 240 999\n";
    EXPECT_EQ(capture_stdout([&] { EXPECT_EQ(Lcd_Select_panel(path.c_str()), -1); }),
              "ERR:panel " + path + ": line 2: \"size\" takes the glass's width and height in pixels, 1 to 320 each\r\n");
    EXPECT_EQ(Lcd_Panel_width(), 240);
    EXPECT_EQ(Lcd_Panel_height(), 320);
}

// The damage planner alone: frames in, rectangles out, no wire.
TEST(Damage_planner, RectanglesCoverEveryChangeAndNothingWhenUnchanged) {
    constexpr uint16_t w = 135, h = 240;
    std::vector<uint16_t> sent(std::size_t{w} * h, 0), now = sent;
    std::vector<Panel_area> out(3);
    Lcd_plan_damage(now.data(), sent.data(), w, h, out);
    EXPECT_TRUE(out.empty());
    now[std::size_t{10} * w + 20] = 1;
    Lcd_plan_damage(now.data(), sent.data(), w, h, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ((std::array<int, 4>{out[0].xs, out[0].ys, out[0].xe, out[0].ye}), (std::array<int, 4>{20, 10, 21, 11}));
    // Far apart: two windows; one row apart: one.
    now[std::size_t{200} * w + 100] = 1;
    Lcd_plan_damage(now.data(), sent.data(), w, h, out);
    EXPECT_EQ(out.size(), 2u);
    now[std::size_t{200} * w + 100] = 0;
    now[std::size_t{12} * w + 21] = 1;
    Lcd_plan_damage(now.data(), sent.data(), w, h, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ((std::array<int, 4>{out[0].xs, out[0].ys, out[0].xe, out[0].ye}), (std::array<int, 4>{20, 10, 22, 13}));
    // Random changes: copying the rectangles over `sent` makes it `now`.
    std::mt19937 random(3);
    for (int round = 0; round < 50; ++round) {
        now = sent;
        for (int c = 0; c < static_cast<int>(random() % 30); ++c) {
            now[random() % now.size()] = static_cast<uint16_t>(random() | 1);
        }
        Lcd_plan_damage(now.data(), sent.data(), w, h, out);
        std::vector<uint16_t> patched = sent;
        for (const Panel_area &a : out) {
            ASSERT_TRUE(a.xs < a.xe && a.ys < a.ye && a.xe <= w && a.ye <= h);
            for (int y = a.ys; y < a.ye; ++y) {
                std::copy(now.begin() + y * w + a.xs, now.begin() + y * w + a.xe, patched.begin() + y * w + a.xs);
            }
        }
        ASSERT_EQ(patched, now) << "round " << round;
        for (std::size_t i = 1; i < out.size(); ++i) {
            EXPECT_LE(out[i - 1].ye, out[i].ys) << "top to bottom, not overlapping";
        }
    }
}

// The transport's one loop: runs cut into transfers of at most the chunk, the
// bytes in order, straight from memory where they lie as sent.
TEST_F(Panels, TransportCutsRunsIntoTransfersOfAtMostTheChunk) {
    Gpio_handle = lgGpiochipOpen(0);
    capture_stdout([] { Lcd_Init(); });
    std::vector<uint8_t> bytes(10000);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7);
    }
    struct Case {
        std::size_t row_bytes, stride, rows, chunk;
        std::vector<std::size_t> sizes;
    };
    const std::vector<Case> cases = {
        {1000, 1000, 9, 4096, {4096, 4096, 808}},  // runs one after another: one run
        {300, 1000, 9, 4096, {2700}},              // gathered
        {300, 1000, 9, 1000, {1000, 1000, 700}},
        {480, 0, 3, 480, {480, 480, 480}},  // one run again and again
        {2, 2, 1, 1, {1, 1}},
    };
    for (const Case &c : cases) {
        sim::clear_calls();
        Lcd_send_pixels(bytes.data(), c.row_bytes, c.stride, c.rows, c.chunk);
        std::vector<std::size_t> sizes;
        std::vector<uint8_t> sent;
        for (const sim::Transfer &t : sim::transfers()) {
            EXPECT_TRUE(t.data);
            sizes.push_back(t.bytes.size());
            sent.insert(sent.end(), t.bytes.begin(), t.bytes.end());
        }
        EXPECT_EQ(sizes, c.sizes) << c.row_bytes << " " << c.stride;
        std::vector<uint8_t> expected;
        for (std::size_t r = 0; r < c.rows; ++r) {
            expected.insert(expected.end(), bytes.begin() + r * c.stride, bytes.begin() + r * c.stride + c.row_bytes);
        }
        EXPECT_EQ(sent, expected) << c.row_bytes << " " << c.stride;
    }
}

}  // namespace
