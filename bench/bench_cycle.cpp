// The CPU work of one frame of each kind the display cycle pushes, as app/main.cpp
// does it, set against the 153.6 ms the frame then takes on the wire:
//   scene frame:   Gui_Clear(White), Demo_scene(), Display
//   picture frame: Demo_picture() (./fruits8.bmp), Display
// Display runs through transfers that do nothing, so the figure is the program's
// own work and not the stand-in's model of the panel.
#include <lgpio.h>

#include <array>
#include <fstream>
#include <stdexcept>
#include <string>

#include "app/demo.h"
#include "bench/common.h"
#include "board/kv_lgpio.h"
#include "board/lcd_2inch.h"
#include "gui/colours.h"
#include "gui/lcd_gui.h"
#include "sim/sim.h"

namespace {

// The demo reads its picture from the working directory.
void Place_demo_picture() {
    static const bool placed = [] {
        std::ifstream from(std::string(KV_SOURCE_DIR) + "/assets/fruits8.bmp", std::ios::binary);
        std::ofstream to("fruits8.bmp", std::ios::binary);
        to << from.rdbuf();
        if (!from || !to) {
            throw std::runtime_error("cannot copy assets/fruits8.bmp into the working directory");
        }
        return true;
    }();
    (void)placed;
}

uint16_t *Bring_up() {
    bench::Panel_up();
    uint16_t *frame = bench::Demo_canvas();
    SPI_handle = 99;  // no such device: every transfer returns at once
    return frame;
}

void BM_cycle_scene_frame(benchmark::State &state) {
    uint16_t *frame = Bring_up();
    bench::Run(state, [&] {
        Gui_Clear(Colour::White);
        Demo_scene();
        Display(frame);
    });
}
BENCHMARK(BM_cycle_scene_frame);

void BM_cycle_picture_frame(benchmark::State &state) {
    Place_demo_picture();
    uint16_t *frame = Bring_up();
    bench::Run(state, [&] {
        Demo_picture();
        Display(frame);
    });
}
BENCHMARK(BM_cycle_picture_frame);

constexpr double Scene_target = 0.01;  // of the wire time

}  // namespace

void bench::Summary(const Results &results, std::ostream &out) {
    struct Line {
        const char *name;
        const char *label;
        bool targeted;
    };
    constexpr std::array<Line, 2> lines = {{
        {"BM_cycle_scene_frame", "scene frame (Gui_Clear + Demo_scene + Display framing)", true},
        {"BM_cycle_picture_frame", "picture frame (Demo_picture + Display framing)", false},
    }};
    for (const Line &line : lines) {
        const auto found = results.find(line.name);
        if (found == results.end()) {
            continue;
        }
        const double ratio = found->second.median / Wire_seconds;
        out << line.label << ": CPU " << Milliseconds(found->second) << " per frame against "
            << Milliseconds(Wire_seconds) << " on the wire, ratio " << ratio << " (" << Percent(ratio) << ")";
        if (line.targeted) {
            out << "; target under 1 % (" << Milliseconds(Scene_target * Wire_seconds)
                << "): " << (ratio < Scene_target ? "met" : "MISSED");
        }
        out << "\n";
    }
}
