// Draws every glyph of both fonts onto the canvas, pushes the frame through the
// panel driver to the stand-in's panel and writes what the panel shows as a PNG
// (landscape, as the demo stands): glyph_sheet OUTPUT.png
#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/demo.h"
#include "board/kv_lgpio.h"
#include "board/lcd_2inch.h"
#include "gui/colours.h"
#include "gui/lcd_gui.h"
#include "sim/sim.h"

namespace {

constexpr uint16_t Cell_tint = 0xE73C;  // light grey: shows each glyph's cell

// ASCII: 16 cells a line, one pixel apart, so that each cell's extent shows.
constexpr uint16_t Ascii_left = 16;
constexpr uint16_t Ascii_top = 6;
constexpr uint16_t Ascii_pitch_x = 18;
constexpr uint16_t Ascii_pitch_y = 26;
constexpr int Ascii_per_line = 16;
// GB2312: the six entries in table order on one line below.
constexpr uint16_t Cn_left = 16;
constexpr uint16_t Cn_top = 164;
constexpr uint16_t Cn_pitch_x = 32;
// The banner name three ways, as the demo writes it.
constexpr uint16_t Banner_top = 191;

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: glyph_sheet OUTPUT.png\n");
        return 2;
    }
    sim::set_virtual_time(true);

    std::vector<uint16_t> frame(std::size_t{Panel_width} * Panel_height);
    Image_Init(frame.data(), Panel_width, Panel_height, 3);
    Gui_Clear(Colour::White);
    for (int code = 32; code <= 126; ++code) {
        const int n = code - 32;
        Gui_draw_char(static_cast<uint16_t>(Ascii_left + (n % Ascii_per_line) * Ascii_pitch_x),
                      static_cast<uint16_t>(Ascii_top + (n / Ascii_per_line) * Ascii_pitch_y),
                      static_cast<uint8_t>(code), &Font24, Colour::Black, Cell_tint);
    }
    for (uint16_t k = 0; k < CN_Font24.count; ++k) {
        const char pair[3] = {static_cast<char>(CN_GB_24[k].code[0]), static_cast<char>(CN_GB_24[k].code[1]), 0};
        Gui_draw_str_cn(static_cast<uint16_t>(Cn_left + k * Cn_pitch_x), Cn_top, pair, &CN_Font24,
                        Colour::Black, Cell_tint);
    }
    Gui_draw_str(Cn_left, Banner_top, "kavrendol!", &Font24, Colour::Blue, No_background);
    Gui_draw_str(Cn_left, Banner_top + 24, "KAVRENDOL!", &Font24, Colour::Green, No_background);
    Gui_draw_str_cn(200, Banner_top + 12, Demo_banner_gb2312().data(), &CN_Font24, Colour::Green, No_background);

    if (Lgpio_export() != 0) {
        return 1;
    }
    Lcd_Init();
    Display(frame.data());
    if (!sim::write_png(argv[1], sim::shown(), 90)) {
        std::fprintf(stderr, "glyph_sheet: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
