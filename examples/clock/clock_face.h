#pragma once
// The clock's face for a moment: the greeting, a frame, the time and the date,
// drawn over white on the canvas (landscape, 320 x 240 on the 2-inch module,
// laid out in proportion on another panel). The time in large smooth
// digits of an outline font when the clock has one, else in the bitmap font.
#include <ctime>

#include "gui/colours.h"
#include "gui/lcd_gui.h"
#include "text/gui_text.h"

// 您好 in GB2312, as the font's table holds it.
inline constexpr char Clock_greeting[] = "\xC4\xFA\xBA\xC3";
// The smooth digits' size: "23:59:59" takes 270 of the frame's 276 pixels.
inline constexpr int Clock_digit_size = 60;

// The moment as the face writes it: "23:59:59" and "2026-12-31".
struct Clock_texts {
    char time[16];
    char date[16];
};

inline Clock_texts Clock_texts_of(const std::tm &local) {
    Clock_texts texts{};
    std::strftime(texts.time, sizeof texts.time, "%H:%M:%S", &local);
    std::strftime(texts.date, sizeof texts.date, "%Y-%m-%d", &local);
    return texts;
}

// The face with the time in the 17 x 24 bitmap font.
// Positions laid out for the canvas's size: as on the 2-inch module's 320 x 240,
// in proportion on another panel, text centred across.
inline uint16_t Clock_x(int x) { return static_cast<uint16_t>(x * Image.width / 320); }
inline uint16_t Clock_y(int y) { return static_cast<uint16_t>(y * Image.height / 240); }
inline uint16_t Clock_centred(int text_width) {
    return static_cast<uint16_t>(Image.width > text_width ? (Image.width - text_width) / 2 : 0);
}

inline void Clock_draw(const std::tm &local) {
    const Clock_texts texts = Clock_texts_of(local);
    Gui_Clear(Colour::White);
    Gui_draw_str_cn(Clock_centred(2 * 24), Clock_y(40), Clock_greeting, &CN_Font24, Colour::Red, No_background);
    Gui_draw_rectangle(Clock_x(60), Clock_y(90), Clock_x(260), Clock_y(190), Colour::Blue, 2, Fill_outline);
    Gui_draw_str(Clock_centred(8 * 17), Clock_y(105), texts.time, &Font24, Colour::Black, No_background);
    Gui_draw_str(Clock_centred(10 * 17), Clock_y(145), texts.date, &Font24, Colour::Green, No_background);
}

// The face with the time in `digits` (an outline font of Clock_digit_size px),
// centred in a wider frame, and the date below it in the bitmap font.
inline void Clock_draw_smooth(const std::tm &local, Gui_font *digits) {
    const Clock_texts texts = Clock_texts_of(local);
    Gui_Clear(Colour::White);
    Gui_draw_str_cn(Clock_centred(2 * 24), Clock_y(30), Clock_greeting, &CN_Font24, Colour::Red, No_background);
    Gui_draw_rectangle(Clock_x(20), Clock_y(70), Clock_x(300), Clock_y(210), Colour::Blue, 2, Fill_outline);
    Gui_draw_text_in(Clock_x(22), Clock_y(72), Clock_x(276), Clock_y(92), texts.time, digits, Colour::Black, Text_centre);
    Gui_draw_str(Clock_centred(10 * 17), Clock_y(172), texts.date, &Font24, Colour::Green, No_background);
}
