// A clock on the 2-inch panel (or any of the family: clock --panel NAME): the time in large smooth digits of DejaVu Sans
// (outline text, through FreeType), the date in the 17 x 24 ASCII font and a
// greeting in the 24 x 24 GB2312 font, redrawn every second on the canvas;
// Display_changed then sends the panel only the pixels that changed (the digits
// that changed, in one or two small windows). Without the font file (Debian's
// fonts-dejavu-core) or FreeType, it says so and shows the time in the ASCII
// font. A starting point for a program of one's own on the canvas, the fonts and
// the panel driver.
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

#include "board/kv_lgpio.h"
#include "board/lcd_2inch.h"
#include "clock_face.h"
#include "gui/lcd_gui.h"

int main(int argc, char **argv) {
    // Each message reaches standard output as it is printed, also into a file or
    // a pipe, so a run that is killed keeps every line it printed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The panel: the 2-inch module unless --panel names another.
    if (Lcd_Panel_option(argc, argv) != 0) {
        return 2;
    }
    // The canvas draws into a frame buffer of the panel's size, seen in landscape
    // (rotation 3: 320 across, 240 down on the 2-inch module); the driver pushes
    // it whole the first time, then only what differs from what the panel was
    // last sent.
    std::vector<uint16_t> frame(std::size_t{Lcd_Panel_width()} * Lcd_Panel_height());
    Image_Init(frame.data(), Lcd_Panel_width(), Lcd_Panel_height(), 3);
    if (Lgpio_export() != 0) {
        return 1;  // no GPIO chip: the message says which
    }
    Lcd_Init();
    Gui_font *digits = Gui_font_open(Gui_font_dejavu_sans, Clock_digit_size);
    if (digits == nullptr) {
        std::printf("clock: the time in the 17 x 24 bitmap font instead\r\n");
    }

    for (;;) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        if (digits != nullptr) {
            Clock_draw_smooth(local, digits);
        } else {
            Clock_draw(local);
        }
        Display_changed(frame.data());
        delay(1000);
    }
}
