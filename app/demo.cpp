// The demo's test scene, which exercises every drawing operation, and its picture.
#include "app/demo.h"

#include "gui/colours.h"
#include "gui/lcd_gui.h"

namespace {

constexpr const char *Picture_path = "./fruits8.bmp";

void Draw_banner_gb2312() {
    Gui_draw_str_cn(10, 160, Demo_banner_gb2312().data(), &CN_Font24, Colour::Green, No_background);
}

// Every shape lies inside the canvas, so the only message of the scene is the
// GB2312 line's "draw chinese:".
constexpr std::array<Demo_item, Demo_scene_length> Scene = {{
    {"point_18x18", [] { Gui_draw_point(20, 200, Colour::Yellow, 18); }},
    {"line_solid", [] { Gui_draw_line(310, 175, 180, 190, Colour::Blue, 1, Style_solid); }},
    {"line_dotted_steep", [] { Gui_draw_line(310, 110, 230, 10, Colour::Blue, 2, Style_dotted); }},
    {"line_dotted_flat", [] { Gui_draw_line(180, 195, 310, 215, Colour::Red, 2, Style_dotted); }},
    {"rectangle_outline", [] { Gui_draw_rectangle(200, 210, 230, 235, Colour::Blue, 1, Fill_outline); }},
    {"rectangle_filled", [] { Gui_draw_rectangle(50, 200, 70, 230, Colour::Yellow, 1, Fill_solid); }},
    {"circle_outline", [] { Gui_draw_circle(110, 210, 20, Colour::Red, 1, Fill_outline); }},
    {"circle_filled", [] { Gui_draw_circle(170, 220, 15, Colour::Red, 1, Fill_solid); }},
    {"text_Font24_digits", [] { Gui_draw_str(10, 30, "876543210!", &Font24, Colour::Black, No_background); }},
    {"text_Font24_name", [] { Gui_draw_str(10, 80, "kavrendol!", &Font24, Colour::Blue, No_background); }},
    {"text_Font24_capitals", [] { Gui_draw_str(10, 120, "KAVRENDOL!", &Font24, Colour::Green, No_background); }},
    {"text_CN_Font24_banner", Draw_banner_gb2312},
}};

}  // namespace

std::array<char, 9> Demo_banner_gb2312() {
    std::array<char, 9> text{};
    for (int i = 0; i < 4; ++i) {
        text[2 * i] = static_cast<char>(CN_GB_24[2 + i].code[0]);
        text[2 * i + 1] = static_cast<char>(CN_GB_24[2 + i].code[1]);
    }
    return text;
}

const std::array<Demo_item, Demo_scene_length> &Demo_scene_items() { return Scene; }

void Demo_scene() {
    for (const Demo_item &item : Scene) {
        item.draw();
    }
}

void Demo_picture() {
    // A missing or unreadable picture prints the loader's message and leaves the
    // scene on the canvas for the second push.
    Gui_show_bmp(Picture_path);
}
