#pragma once
// The clock's face for a moment: the greeting, a frame, the time and the date,
// drawn over white on the canvas (landscape), laid out for its size: centred
// across, placed down as on the 2-inch module's 320 x 240.
#include <ctime>

#include "gui/colours.h"
#include "gui/lcd_gui.h"

// 您好 in GB2312, as the font's table holds it.
inline constexpr char Clock_greeting[] = "\xC4\xFA\xBA\xC3";

inline void Clock_draw(const std::tm &local) {
    char time_text[16];
    char date_text[16];
    std::strftime(time_text, sizeof time_text, "%H:%M:%S", &local);
    std::strftime(date_text, sizeof date_text, "%Y-%m-%d", &local);
    const int w = Image.width, h = Image.height;
    const auto across = [w](int text_width) { return static_cast<uint16_t>(w > text_width ? (w - text_width) / 2 : 0); };
    const auto down = [h](int y) { return static_cast<uint16_t>(y * h / 240); };
    Gui_Clear(Colour::White);
    Gui_draw_str_cn(across(2 * 24), down(40), Clock_greeting, &CN_Font24, Colour::Red, No_background);
    Gui_draw_rectangle(static_cast<uint16_t>(w * 60 / 320), down(90), static_cast<uint16_t>(w * 260 / 320), down(190),
                       Colour::Blue, 2, Fill_outline);
    Gui_draw_str(across(8 * 17), down(105), time_text, &Font24, Colour::Black, No_background);
    Gui_draw_str(across(10 * 17), down(145), date_text, &Font24, Colour::Green, No_background);
}
