// Panel driver: the public calls over its parts: the panel (board/lcd_panel.h:
// descriptor, bring-up, window), the transport (board/lcd_transport.h: framing
// and transfers), the damage planner (board/lcd_damage.h) and the board layer,
// which alone knows the SPI clock.
#include "board/lcd_2inch.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/kv_lgpio.h"
#include "board/lcd_allocate.h"
#include "board/lcd_damage.h"
#include "board/lcd_panel.h"
#include "board/lcd_transport.h"
#include "board/panel_geometry.h"

namespace {

uint8_t high_byte(uint16_t v) { return static_cast<uint8_t>(v >> 8); }
uint8_t low_byte(uint16_t v) { return static_cast<uint8_t>(v & 0xFF); }

// The fast path's state: what the panel was last sent (allocated on first use,
// large enough for any panel) and whether it still holds, and the planner's
// rectangles, kept so that a push allocates nothing once warm.
struct Lcd_free {
    void operator()(uint16_t *p) const { std::free(p); }
};
std::unique_ptr<uint16_t[], Lcd_free> Lcd_sent;
bool Lcd_sent_valid = false;
bool Lcd_sent_failure_told = false;
std::vector<Panel_area> Lcd_damage;

std::size_t Frame_pixels() { return std::size_t{Panel.width} * Panel.height; }
std::size_t Row_bytes() { return std::size_t{Panel.width} * 2; }

// One address window on the fast path, then the rectangle's pixels in transfers
// of up to Lcd_transfer_bytes.
void Lcd_send_area(const uint16_t *frame, const Panel_area &a) {
    Lcd_panel_window(a.xs, a.ys, a.xe, a.ye, true);
    const auto *bytes = reinterpret_cast<const uint8_t *>(frame);
    Lcd_send_pixels(bytes + a.ys * Row_bytes() + std::size_t{a.xs} * 2, std::size_t{static_cast<uint16_t>(a.xe - a.xs)} * 2,
                    Row_bytes(), static_cast<uint16_t>(a.ye - a.ys), Lcd_transfer_bytes);
}

// Sends a rectangle and keeps the copy of what the panel was sent up to date.
void Lcd_push_area(const uint16_t *frame, const Panel_area &a) {
    Lcd_send_area(frame, a);
    if (Lcd_sent_valid) {
        const std::size_t count = std::size_t{static_cast<uint16_t>(a.xe - a.xs)} * sizeof(uint16_t);
        for (uint16_t y = a.ys; y < a.ye; ++y) {
            const std::size_t at = std::size_t{y} * Panel.width + a.xs;
            std::memcpy(Lcd_sent.get() + at, frame + at, count);
        }
    }
}

void Lcd_frame_missing() { std::printf("ERR:no frame to display!\r\n"); }

// Whether Lcd_Init has opened the SPI device; says so when not. Before it,
// SPI_handle is 0, which on a board may be another device the program opened.
bool Lcd_spi_open() {
    if (LG_SPI_speed() == 0) {
        std::printf("ERR:SPI not open, call Lcd_Init first!\r\n");
        return false;
    }
    return true;
}

}  // namespace

int Lcd_Select_panel(const char *name_or_path) {
    Panel_descriptor d;
    std::string error;
    if (!Panel_load(name_or_path, d, error)) {
        std::printf("ERR:panel %s: %s\r\n", name_or_path == nullptr ? "(null)" : name_or_path, error.c_str());
        return -1;
    }
    Lcd_panel_use(d);
    Lcd_sent_valid = false;
    return 0;
}

int Lcd_Panel_option(int &argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        const bool joined = word.rfind("--panel=", 0) == 0;
        if (word != "--panel" && !joined) {
            continue;
        }
        const int words = joined ? 1 : 2;
        const char *name = joined ? argv[i] + 8 : (i + 1 < argc ? argv[i + 1] : nullptr);
        if (name == nullptr || *name == '\0') {
            std::printf("ERR:--panel needs a panel name or a descriptor file\r\n");
            return -1;
        }
        const std::string chosen = name;
        for (int k = i; k + words <= argc; ++k) {
            argv[k] = argv[k + words];
        }
        argc -= words;
        return Lcd_Select_panel(chosen.c_str());
    }
    return 0;
}

uint16_t Lcd_Panel_width() { return Panel.width; }

uint16_t Lcd_Panel_height() { return Panel.height; }

void Lcd_Gpio_Init() {
    std::puts("Init gpio for lgpio\r");
    Lcd_panel_lines();
}

void Lcd_Init() {
    Lcd_sent_valid = false;
    Lcd_Gpio_Init();
    Lcd_panel_reset();
    Lcd_panel_init_sequence();
}

void Set_Window(uint16_t xs, uint16_t ys, uint16_t xe, uint16_t ye) {
    Lcd_sent_valid = false;
    Lcd_panel_window(xs, ys, xe, ye, false);
}

void Set_Cursor(uint16_t x, uint16_t y) {
    Set_Window(x, y, static_cast<uint16_t>(x + 1), static_cast<uint16_t>(y + 1));
}

void Spi_write_word(uint16_t word) {
    const std::array<uint8_t, 2> bytes = {high_byte(word), low_byte(word)};
    Lcd_send_pixels(bytes.data(), 1, 1, 2, 1);
}

void Lcd_Clear(uint16_t colour) {
    constexpr std::size_t longest_row = Panel_width > Panel_height ? Panel_width : Panel_height;
    std::array<uint8_t, longest_row * 2> row;
    for (std::size_t i = 0; i < Row_bytes(); i += 2) {
        row[i] = high_byte(colour);
        row[i + 1] = low_byte(colour);
    }
    Set_Window(0, 0, Panel.width, Panel.height);
    Lcd_send_pixels(row.data(), Row_bytes(), 0, Panel.height, Row_bytes());
}

void Display(const uint16_t *frame) {
    // The canvas stores every pixel high byte first, so memory order is wire
    // order: one transfer a row.
    Set_Window(0, 0, Panel.width, Panel.height);
    Lcd_send_pixels(reinterpret_cast<const uint8_t *>(frame), Row_bytes(), Row_bytes(), Panel.height, Row_bytes());
}

void Draw_Point(uint16_t x, uint16_t y, uint16_t colour) {
    Set_Cursor(x, y);
    Spi_write_word(colour);
}

void Display_area(const uint16_t *frame, uint16_t xs, uint16_t ys, uint16_t xe, uint16_t ye) {
    if (frame == nullptr) {
        Lcd_frame_missing();
        return;
    }
    if (xs > xe || ys > ye || xe > Panel.width || ye > Panel.height) {
        std::printf("ERR:area out of panel! xs:%d ys:%d xe:%d ye:%d\r\n", xs, ys, xe, ye);
        return;
    }
    if (!Lcd_spi_open() || xs == xe || ys == ye) {
        return;
    }
    Lcd_push_area(frame, {xs, ys, xe, ye});
}

void Display_changed(const uint16_t *frame) {
    if (frame == nullptr) {
        Lcd_frame_missing();
        return;
    }
    if (!Lcd_spi_open()) {
        return;
    }
    const Panel_area whole{0, 0, Panel.width, Panel.height};
    if (!Lcd_sent) {
        constexpr std::size_t largest = std::size_t{Panel_width} * Panel_height;
        Lcd_sent.reset(static_cast<uint16_t *>(Lcd_allocate(largest * sizeof(uint16_t))));
    }
    if (!Lcd_sent) {
        if (!Lcd_sent_failure_told) {
            std::printf("Display_changed: no memory to keep what the panel shows, sending whole frames\r\n");
            Lcd_sent_failure_told = true;
        }
        Lcd_send_area(frame, whole);
        return;
    }
    if (!Lcd_sent_valid) {
        Lcd_send_area(frame, whole);
        std::memcpy(Lcd_sent.get(), frame, Frame_pixels() * sizeof(uint16_t));
        Lcd_sent_valid = true;
        return;
    }
    Lcd_plan_damage(frame, Lcd_sent.get(), Panel.width, Panel.height, Lcd_damage);
    for (const Panel_area &a : Lcd_damage) {
        Lcd_push_area(frame, a);
    }
}

void Lcd_Set_speed(int speed) {
    if (speed <= 0) {
        std::printf("ERR:SPI speed %d bit/s is not positive!\r\n", speed);
        return;
    }
    if (!Lcd_spi_open()) {
        return;
    }
    const Panel_wiring &w = Lcd_panel().wiring;
    const int had = LG_SPI_speed();
    const int result = LG_SPI_Reopen(w.spi_device, w.spi_channel, speed);
    if (result < 0) {
        std::printf("ERR:SPI open at %d bit/s failed: %d\r\n", speed, result);
        LG_SPI_Init(w.spi_device, w.spi_channel, had, Lcd_panel().spi_mode);
    }
}

int Lcd_Get_speed() { return LG_SPI_speed(); }

void Lcd_Set_backlight(int percent) {
    if (percent < 0 || percent > 100) {
        std::printf("ERR:backlight %d%% is not 0 to 100!\r\n", percent);
        return;
    }
    Lcd_panel_backlight(percent);
}
