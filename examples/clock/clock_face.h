#pragma once
// The clock's face for a moment: the greeting, a frame, the time and the date,
// drawn over white on the canvas (landscape, 320 x 240).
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
    Gui_Clear(Colour::White);
    Gui_draw_str_cn(136, 40, Clock_greeting, &CN_Font24, Colour::Red, No_background);
    Gui_draw_rectangle(60, 90, 260, 190, Colour::Blue, 2, Fill_outline);
    Gui_draw_str(92, 105, time_text, &Font24, Colour::Black, No_background);
    Gui_draw_str(75, 145, date_text, &Font24, Colour::Green, No_background);
}
