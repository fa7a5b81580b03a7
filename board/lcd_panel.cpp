// The panel: the descriptor in use, its lines, reset, initialisation and window.
#include "board/lcd_panel.h"

#include <array>

#include "board/kv_lgpio.h"
#include "board/lcd_transport.h"
#include "board/panel_geometry.h"
#include "panels/commands.h"

namespace {

constexpr int Start_clock = 8000000;  // bit/s, within every controller's write limit
constexpr float Backlight_hz = 1000.0f;
constexpr int Backlight_lit = 90;  // percent of the time lit
constexpr uint32_t Reset_pause_ms = 100;

// Built on the first call from Panel_default, so no static initialisation order matters.
// Lcd_panel_use later assigns into this same object, so references handed out by Lcd_panel see the
// new values.
Panel_descriptor &Selected() {
    static Panel_descriptor d = Panel_default();
    return d;
}

Panel_offset Offset = {0, 0};

uint8_t High_byte(uint16_t v) { return static_cast<uint8_t>(v >> 8); }
uint8_t Low_byte(uint16_t v) { return static_cast<uint8_t>(v & 0xFF); }

// Sends an inclusive range as two 16-bit values, high byte first: 0 to 319 goes out as 00 00 01
// 3F.
void Range(uint8_t command, uint16_t first, uint16_t last, bool framed) {
    const std::array<uint8_t, 4> range = {High_byte(first), Low_byte(first), High_byte(last), Low_byte(last)};
    if (framed) {
        Lcd_send_command(command, range.data(), range.size());
    } else {
        Lcd_send_command_bytes(command, range.data(), range.size());
    }
}

}  // namespace

const Panel_descriptor &Lcd_panel() { return Selected(); }

// Only updates what the driver remembers and sends the panel nothing, so it has to run before
// Lcd_panel_lines and the initialisation sequence for them to follow `d`.
void Lcd_panel_use(const Panel_descriptor &d) {
    Selected() = d;
    const int orientation = Panel_orientation_index(Panel_access_control(d));
    // An access control value with no known orientation gives a negative index, which falls back
    // to the first offset.
    Offset = d.offsets[static_cast<std::size_t>(orientation < 0 ? 0 : orientation)];
    Panel_addressed_size(d, Panel.width, Panel.height);
    Lcd_transport_lines(d.wiring.data_command);
}

void Lcd_panel_lines() {
    const Panel_wiring &w = Selected().wiring;
    if (w.reset != Panel_no_line) {
        Lgpio_set_pinmode(w.reset, 1);
    }
    Lgpio_set_pinmode(w.data_command, 1);
    LG_SPI_Init(w.spi_device, w.spi_channel, Start_clock, Selected().spi_mode);
    Lcd_panel_backlight(static_cast<int>(Backlight_lit));
}

void Lcd_panel_backlight(int percent) {
    const Panel_wiring &w = Selected().wiring;
    if (w.backlight != Panel_no_line) {
        const auto lit = static_cast<float>(percent);
        // The duty cycle is the share of time the line is high, so an active-low backlight lit 90
        // % needs 10 %.
        LG_PWM(w.backlight, Backlight_hz, w.backlight_active_low ? 100.0f - lit : lit);
    }
}

void Lcd_panel_reset() {
    const int line = Selected().wiring.reset;
    if (line == Panel_no_line) {
        return;
    }
    delay(Reset_pause_ms);
    Lgpio_write_pin(line, 0);
    delay(Reset_pause_ms);
    Lgpio_write_pin(line, 1);
    delay(Reset_pause_ms);
}

void Lcd_panel_init_sequence() {
    const std::vector<uint8_t> &s = Selected().init;
    // Each record is a command, a parameter count and that many bytes, so the step is 2 plus the
    // count. {0x11, 0, Panel_pause, 1, 120} is read at 0 and 2, and ends at 5. Every count must
    // match the bytes after it, as it alone locates the next record.
    for (std::size_t i = 0; i + 1 < s.size(); i += 2u + s[i + 1]) {
        const uint8_t count = s[i + 1];
        if (s[i] == Panel_pause && count == 1) {
            delay(s[i + 2]);
        } else {
            Lcd_send_command_bytes(s[i], s.data() + i + 2, count);
        }
    }
}

Panel_offset Lcd_panel_offset() { return Offset; }

void Lcd_panel_window(uint16_t xs, uint16_t ys, uint16_t xe, uint16_t ye, bool framed) {
    // The controller takes inclusive ends, hence the - 1: with a column offset of 35, xs 0 and xe
    // 170 become 35 to 204.
    Range(Dcs::CASET, static_cast<uint16_t>(Offset.column + xs), static_cast<uint16_t>(Offset.column + xe - 1), framed);
    Range(Dcs::RASET, static_cast<uint16_t>(Offset.row + ys), static_cast<uint16_t>(Offset.row + ye - 1), framed);
    if (framed) {
        // The memory write comes last because the pixel data must follow it directly; another
        // command would end the write.
        Lcd_send_command(Dcs::RAMWR, nullptr, 0);
    } else {
        Lcd_send_command_bytes(Dcs::RAMWR, nullptr, 0);
    }
}
