// The demo's test scene with a line of outline text beside its bitmap fonts, for
// the README: the scene drawn as the demo draws it, then a line in DejaVu Sans
// (with Noto Sans CJK behind it for the Chinese) in the space between the digits
// and the banner name; pushed through the panel driver to the stand-in's panel and
// written as what the panel shows (landscape, as the demo stands):
// text_scene OUTPUT.png
#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/demo.h"
#include "board/kv_lgpio.h"
#include "board/lcd_2inch.h"
#include "gui/colours.h"
#include "gui/lcd_gui.h"
#include "sim/sim.h"
#include "text/gui_text.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: text_scene OUTPUT.png\n");
        return 2;
    }
    sim::set_virtual_time(true);
    std::vector<uint16_t> frame(std::size_t{Panel_width} * Panel_height);
    Image_Init(frame.data(), Panel_width, Panel_height, 3);
    Gui_Clear(Colour::White);
    Demo_scene();
    Gui_font *font = Gui_font_open(Gui_font_dejavu_sans, 20);
    if (font == nullptr || Gui_font_add_fallback_face(font, Gui_font_noto_sans_cjk, 2) != 0) {
        return 1;
    }
    Gui_draw_text(10, 56, "Smooth text, 20 px: 您好", font, Colour::Red);
    Gui_font_close(font);

    if (Lgpio_export() != 0) {
        return 1;
    }
    Lcd_Init();
    Display(frame.data());
    if (!sim::write_png(argv[1], sim::shown(), 90)) {
        std::fprintf(stderr, "text_scene: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
