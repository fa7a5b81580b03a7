// A ball bouncing over a picture on the 2-inch panel, as fast as the wire takes
// it: each frame puts the picture back where the ball was, draws the ball where
// it is now, and pushes only the rectangle that holds both (Gui_panel_area turns
// it into panel coordinates, Display_area sends it in one window). Every three
// seconds on the wire it prints the frame rate the SPI clock allows, and the one
// the program reaches in wall time.
//
//   sprite [--panel NAME] [speed in bit/s, default 62500000] [a BMP picture, default a pattern]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "board/kv_lgpio.h"
#include "board/lcd_2inch.h"
#include "bouncing_ball.h"
#include "gui/colours.h"
#include "gui/lcd_gui.h"

namespace {

constexpr int Default_speed = 62500000;  // the controller's write limit
constexpr double Report_seconds = 3.0;

}  // namespace

int main(int argc, char **argv) {
    // Each message reaches standard output as it is printed, also into a file or
    // a pipe, so a run that is killed keeps every line it printed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The panel: the 2-inch module unless --panel names another.
    if (Lcd_Panel_option(argc, argv) != 0) {
        return 2;
    }
    int speed = Default_speed;
    if (argc > 1) {
        char *end = nullptr;
        const long asked = std::strtol(argv[1], &end, 10);
        if (end == argv[1] || *end != '\0' || asked <= 0 || asked > 1000000000) {
            std::printf("sprite: the speed must be a number of bit/s from 1 to 1000000000, not \"%s\"\n", argv[1]);
            return 2;
        }
        speed = static_cast<int>(asked);
    }
    // The canvas in landscape (rotation 3: 320 across, 240 down on the 2-inch module).
    std::vector<uint16_t> frame(std::size_t{Lcd_Panel_width()} * Lcd_Panel_height());
    Image_Init(frame.data(), Lcd_Panel_width(), Lcd_Panel_height(), 3);
    Gui_Clear(Colour::Black);
    if (argc > 2) {
        if (Gui_show_bmp(argv[2]) != 0) {
            return 1;  // the loader's message says why
        }
    } else {
        Ball_pattern();
    }
    const std::vector<uint16_t> background = frame;

    if (Lgpio_export() != 0) {
        return 1;  // no GPIO chip: the message says which
    }
    Lcd_Init();
    Lcd_Set_speed(speed);
    Display_area(frame.data(), 0, 0, Lcd_Panel_width(), Lcd_Panel_height());

    Ball ball;
    uint64_t frames = 0;
    double wire_start = LG_SPI_wire_seconds();
    auto wall_start = std::chrono::steady_clock::now();
    for (;;) {
        const Gui_Area a = Ball_step(ball, background);
        Display_area(frame.data(), a.xs, a.ys, a.xe, a.ye);
        ++frames;

        const double wire = LG_SPI_wire_seconds() - wire_start;
        if (wire >= Report_seconds) {
            const double wall =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
            std::printf("sprite: %llu frames at %.3f MHz: %.0f frames a second on the wire, %.0f in wall time\n",
                        static_cast<unsigned long long>(frames), Lcd_Get_speed() / 1e6, frames / wire,
                        wall > 0 ? frames / wall : 0.0);
            frames = 0;
            wire_start = LG_SPI_wire_seconds();
            wall_start = std::chrono::steady_clock::now();
        }
    }
}
