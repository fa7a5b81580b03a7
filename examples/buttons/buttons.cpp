// A menu on the 2-inch panel driven by three keys, as many LCD boards carry them:
// GPIO 21 moves up, 20 down, 16 chooses. Each key is a line claimed for alerts
// (pulled up, the key to ground, its falling edge debounced): the library calls
// back from its own thread, and the program redraws the menu in its loop, the
// panel sent only what changed. Each choice is printed ("chosen: Clock").
#include <lgpio.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "board/kv_lgpio.h"
#include "board/lcd_2inch.h"
#include "fonts/font24.h"
#include "gui/colours.h"
#include "gui/lcd_gui.h"

namespace {

constexpr int Key_up = 21, Key_down = 20, Key_choose = 16;
constexpr int Debounce_us = 20000;
constexpr std::array<const char *, 4> Items = {"Clock", "Pictures", "Settings", "About"};

std::atomic<int> Ups{0}, Downs{0}, Chosen{0};

// From the library's thread: each falling edge of a key counted.
void key_pressed(int count, lgGpioAlert_p alerts, void *) {
    for (int i = 0; i < count; ++i) {
        if (alerts[i].report.level != 0) {
            continue;  // released, or a watchdog's report
        }
        switch (alerts[i].report.gpio) {
        case Key_up: ++Ups; break;
        case Key_down: ++Downs; break;
        case Key_choose: ++Chosen; break;
        default: break;
        }
    }
}

void draw_menu(int selected) {
    Gui_Clear(Colour::Black);
    Gui_draw_str(20, 16, "Menu", &Font24, Colour::Yellow, Colour::Black);
    for (int i = 0; i < static_cast<int>(Items.size()); ++i) {
        const uint16_t y = static_cast<uint16_t>(64 + i * 40);
        const bool here = i == selected;
        Gui_draw_rectangle(16, y - 4, 304, y + 30, here ? Colour::Blue : Colour::Black, 1, 1);
        Gui_draw_str(32, y, Items[static_cast<std::size_t>(i)], &Font24, Colour::White,
                     here ? Colour::Blue : Colour::Black);
    }
}

}  // namespace

int main() {
    std::vector<uint16_t> frame(std::size_t{Panel_width} * Panel_height);
    Image_Init(frame.data(), Panel_width, Panel_height, 3);  // landscape
    if (Lgpio_export() != 0) {
        return 1;
    }
    Lcd_Init();
    // The keys through a chip handle of the program's own.
    int chip = lgGpiochipOpen(0);
    if (chip < 0) {
        chip = lgGpiochipOpen(4);  // a Pi 5's header
    }
    for (const int key : {Key_up, Key_down, Key_choose}) {
        if (chip < 0 || lgGpioClaimAlert(chip, LG_SET_PULL_UP, LG_FALLING_EDGE, key, -1) != 0 ||
            lgGpioSetDebounce(chip, key, Debounce_us) != 0 ||
            lgGpioSetAlertsFunc(chip, key, key_pressed, nullptr) != 0) {
            std::printf("buttons: cannot claim GPIO %d for its key\n", key);
            return 1;
        }
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int selected = 0, drawn = -1, ups = 0, downs = 0, chosen = 0;
    const int count = static_cast<int>(Items.size());
    for (;;) {
        for (; ups < Ups; ++ups) selected = (selected + count - 1) % count;
        for (; downs < Downs; ++downs) selected = (selected + 1) % count;
        for (; chosen < Chosen; ++chosen) std::printf("chosen: %s\n", Items[static_cast<std::size_t>(selected)]);
        if (selected != drawn) {
            draw_menu(selected);
            Display_changed(frame.data());
            drawn = selected;
        }
        delay(20);
    }
}
