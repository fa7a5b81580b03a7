// A clock on the 2-inch panel: the time and the date in the 17 x 24 ASCII font
// and a greeting in the 24 x 24 GB2312 font, redrawn every second on the canvas;
// Display_changed then sends the panel only the pixels that changed (a few
// hundred of 76,800 a second, in one or two small windows). A starting point
// for a program of one's own on the canvas, the fonts and the panel driver.
#include <cstdint>
#include <ctime>
#include <vector>

#include "board/kv_lgpio.h"
#include "board/lcd_2inch.h"
#include "gui/colours.h"
#include "gui/lcd_gui.h"

namespace {

// 您好 in GB2312, as the font's table holds it.
constexpr char Greeting[] = "\xC4\xFA\xBA\xC3";

}  // namespace

int main() {
    // The canvas draws into a frame buffer of the panel's size, seen in landscape
    // (rotation 3: 320 across, 240 down); the driver pushes it whole the first
    // time, then only what differs from what the panel was last sent.
    std::vector<uint16_t> frame(std::size_t{Panel_width} * Panel_height);
    Image_Init(frame.data(), Panel_width, Panel_height, 3);
    if (Lgpio_export() != 0) {
        return 1;  // no GPIO chip: the message says which
    }
    Lcd_Init();

    for (;;) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char time_text[16];
        char date_text[16];
        std::strftime(time_text, sizeof time_text, "%H:%M:%S", &local);
        std::strftime(date_text, sizeof date_text, "%Y-%m-%d", &local);

        Gui_Clear(Colour::White);
        Gui_draw_str_cn(136, 40, Greeting, &CN_Font24, Colour::Red, No_background);
        Gui_draw_rectangle(60, 90, 260, 190, Colour::Blue, 2, Fill_outline);
        Gui_draw_str(92, 105, time_text, &Font24, Colour::Black, No_background);
        Gui_draw_str(75, 145, date_text, &Font24, Colour::Green, No_background);
        Display_changed(frame.data());
        delay(1000);
    }
}
