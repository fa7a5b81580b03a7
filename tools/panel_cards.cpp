// Draws a card on each built-in panel of the family, with that module on the
// stand-in's wires, and writes what its glass shows as a PNG: a white border on
// the glass's edge (a wrong offset cuts it off), red, green and blue bars (a
// wrong colour order or inversion changes them) and the glass's size.
//   panel_cards FOLDER   writes FOLDER/<name>.png for every built-in name
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "board/kv_lgpio.h"
#include "board/lcd_2inch.h"
#include "gui/colours.h"
#include "gui/lcd_gui.h"
#include "panels/descriptor.h"
#include "sim/sim.h"

namespace {

void Draw_card() {
    const auto w = Image.width, h = Image.height;
    Gui_Clear(Colour::Black);
    const uint16_t bar = static_cast<uint16_t>(w / 4);
    const uint16_t colours[] = {Colour::Red, Colour::Green, Colour::Blue};
    for (uint16_t i = 0; i < 3; ++i) {
        Gui_draw_rectangle(static_cast<uint16_t>(bar / 2 + i * bar + 1), static_cast<uint16_t>(h / 2),
                           static_cast<uint16_t>(bar / 2 + (i + 1) * bar), static_cast<uint16_t>(h - 8), colours[i], 1,
                           Fill_solid);
    }
    Gui_draw_rectangle(1, 1, static_cast<uint16_t>(w - 1), static_cast<uint16_t>(h - 1), Colour::White, 2, Fill_outline);
    const std::string across = std::to_string(w), down = "x" + std::to_string(h);
    Gui_draw_str(static_cast<uint16_t>((w - across.size() * 17) / 2), 8, across.c_str(), &Font24, Colour::White,
                 No_background);
    Gui_draw_str(static_cast<uint16_t>((w - down.size() * 17) / 2), 34, down.c_str(), &Font24, Colour::White,
                 No_background);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: panel_cards FOLDER\n");
        return 2;
    }
    sim::set_virtual_time(true);
    std::vector<uint16_t> frame(std::size_t{Panel_width} * Panel_height);
    for (const std::string_view name : Panel_built_in_names()) {
        const std::string n(name);
        std::string error;
        if (!sim::wire_panel(n, error) || Lcd_Select_panel(n.c_str()) != 0) {
            std::fprintf(stderr, "panel_cards: %s: %s\n", n.c_str(), error.c_str());
            return 1;
        }
        Image_Init(frame.data(), Lcd_Panel_width(), Lcd_Panel_height(), 0);
        Draw_card();
        if (Lgpio_export() != 0) {
            return 1;
        }
        Lcd_Init();
        Display(frame.data());
        const std::string path = std::string(argv[1]) + "/" + n + ".png";
        if (!sim::write_png(path, sim::shown(), 0)) {
            std::fprintf(stderr, "panel_cards: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
