// Panel driver: reset, command/data framing, the initialisation sequence, the
// address window and whole-frame transfers.
#include "board/lcd_2inch.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <initializer_list>

#include "board/kv_lgpio.h"

namespace {

constexpr int Lcd_reset_pin = 22;
constexpr int Lcd_dc_pin = 25;         // low: command byte; high: parameters and pixels
constexpr int Lcd_backlight_pin = 24;
constexpr int Lcd_spi_device = 0;
constexpr int Lcd_spi_channel = 0;
constexpr int Lcd_spi_speed = 8000000;  // bit/s
constexpr float Lcd_backlight_hz = 1000.0f;
constexpr float Lcd_backlight_duty = 90.0f;  // percent

constexpr uint16_t Lcd_width = 240;
constexpr uint16_t Lcd_height = 320;
constexpr int Lcd_row_bytes = Lcd_width * 2;

// Controller commands.
constexpr uint8_t ST7789_SLPOUT = 0x11;
constexpr uint8_t ST7789_INVON = 0x21;
constexpr uint8_t ST7789_DISPON = 0x29;
constexpr uint8_t ST7789_CASET = 0x2A;
constexpr uint8_t ST7789_RASET = 0x2B;
constexpr uint8_t ST7789_RAMWR = 0x2C;
constexpr uint8_t ST7789_MADCTL = 0x36;
constexpr uint8_t ST7789_COLMOD = 0x3A;
constexpr uint8_t ST7789_PORCTRL = 0xB2;
constexpr uint8_t ST7789_GCTRL = 0xB7;
constexpr uint8_t ST7789_VCOMS = 0xBB;
constexpr uint8_t ST7789_LCMCTRL = 0xC0;
constexpr uint8_t ST7789_VDVVRHEN = 0xC2;
constexpr uint8_t ST7789_VRHS = 0xC3;
constexpr uint8_t ST7789_VDVS = 0xC4;
constexpr uint8_t ST7789_FRCTRL2 = 0xC6;
constexpr uint8_t ST7789_PWCTRL1 = 0xD0;
constexpr uint8_t ST7789_PVGAMCTRL = 0xE0;
constexpr uint8_t ST7789_NVGAMCTRL = 0xE1;

// One command of the initialisation sequence and its parameters.
struct Init_command {
    uint8_t command;
    uint8_t count;                   // parameters used
    std::array<uint8_t, 14> params;
};

// An entry whose parameter count is the length of its list (a list longer than
// the entry holds does not compile: the table is built at compile time).
constexpr Init_command Command(uint8_t command, std::initializer_list<uint8_t> params = {}) {
    Init_command c{command, static_cast<uint8_t>(params.size()), {}};
    std::size_t i = 0;
    for (const uint8_t p : params) {
        c.params[i++] = p;
    }
    return c;
}

// Power-on initialisation, sent after the hardware reset with no pauses.
constexpr std::array Init_sequence{
    Command(ST7789_MADCTL, {0x00}),                   // normal scan order, RGB
    Command(ST7789_COLMOD, {0x05}),                   // 16 bits per pixel
    Command(ST7789_INVON),                            // this panel shows true colours inverted
    Command(ST7789_CASET, {0x00, 0x00, 0x01, 0x3F}),  // columns 0 to 319
    Command(ST7789_RASET, {0x00, 0x00, 0x00, 0xEF}),  // rows 0 to 239
    Command(ST7789_PORCTRL, {0x0C, 0x0C, 0x00, 0x33, 0x33}),
    Command(ST7789_GCTRL, {0x35}),
    Command(ST7789_VCOMS, {0x1F}),
    Command(ST7789_LCMCTRL, {0x2C}),
    Command(ST7789_VDVVRHEN, {0x01}),
    Command(ST7789_VRHS, {0x12}),
    Command(ST7789_VDVS, {0x20}),
    Command(ST7789_FRCTRL2, {0x0F}),
    Command(ST7789_PWCTRL1, {0xA4, 0xA1}),
    Command(ST7789_PVGAMCTRL, {0xD0, 0x08, 0x11, 0x08, 0x0C, 0x15, 0x39, 0x33, 0x50, 0x36, 0x13, 0x14, 0x29, 0x2D}),
    Command(ST7789_NVGAMCTRL, {0xD0, 0x08, 0x10, 0x08, 0x06, 0x06, 0x39, 0x44, 0x51, 0x0B, 0x16, 0x14, 0x2F, 0x31}),
    // Inversion on a second time, on purpose: this module is brought up with it
    // here, after the gamma tables; the controller holds the mode, so it is harmless.
    Command(ST7789_INVON),
    Command(ST7789_SLPOUT),
    Command(ST7789_DISPON),
};

void Lcd_Reset() {
    delay(100);
    Lgpio_write_pin(Lcd_reset_pin, 0);
    delay(100);
    Lgpio_write_pin(Lcd_reset_pin, 1);
    delay(100);
}

void Spi_write_cmd(uint8_t byte) {
    Lgpio_write_pin(Lcd_dc_pin, 0);
    LG_SPI_writebyte(byte);
}

void Spi_write_data(uint8_t byte) {
    Lgpio_write_pin(Lcd_dc_pin, 1);
    LG_SPI_writebyte(byte);
}

uint8_t high_byte(uint16_t v) { return static_cast<uint8_t>(v >> 8); }
uint8_t low_byte(uint16_t v) { return static_cast<uint8_t>(v & 0xFF); }

// One command and its parameters as the controller takes them: the command byte
// with the data/command line low, then each parameter with it high, one transfer
// per byte.
void Lcd_command(uint8_t command, const uint8_t *params, std::size_t count) {
    Spi_write_cmd(command);
    for (std::size_t i = 0; i < count; ++i) {
        Spi_write_data(params[i]);
    }
}

// One address set command: first and last (inclusive) address, high bytes first.
void Send_address_range(uint8_t command, uint16_t first, uint16_t last) {
    const std::array<uint8_t, 4> range = {high_byte(first), low_byte(first), high_byte(last), low_byte(last)};
    Lcd_command(command, range.data(), range.size());
}

}  // namespace

void Lcd_Gpio_Init() {
    std::puts("Init gpio for lgpio\r");
    Lgpio_set_pinmode(Lcd_reset_pin, 1);
    Lgpio_set_pinmode(Lcd_dc_pin, 1);
    LG_SPI_Init(Lcd_spi_device, Lcd_spi_channel, Lcd_spi_speed);
    LG_PWM(Lcd_backlight_pin, Lcd_backlight_hz, Lcd_backlight_duty);
}

void Lcd_Init() {
    Lcd_Gpio_Init();
    Lcd_Reset();
    for (const Init_command &c : Init_sequence) {
        Lcd_command(c.command, c.params.data(), c.count);
    }
}

void Set_Window(uint16_t xs, uint16_t ys, uint16_t xe, uint16_t ye) {
    // Ends are exclusive; an end of 0 wraps to 0xFFFF.
    Send_address_range(ST7789_CASET, xs, static_cast<uint16_t>(xe - 1));
    Send_address_range(ST7789_RASET, ys, static_cast<uint16_t>(ye - 1));
    Lcd_command(ST7789_RAMWR, nullptr, 0);
}

void Set_Cursor(uint16_t x, uint16_t y) {
    Send_address_range(ST7789_CASET, x, x);
    Send_address_range(ST7789_RASET, y, y);
    Lcd_command(ST7789_RAMWR, nullptr, 0);
}

void Spi_write_word(uint16_t word) {
    Lgpio_write_pin(Lcd_dc_pin, 1);
    LG_SPI_writebyte(high_byte(word));
    LG_SPI_writebyte(low_byte(word));
}

void Lcd_Clear(uint16_t colour) {
    std::array<uint8_t, Lcd_row_bytes> row;
    for (int i = 0; i < Lcd_row_bytes; i += 2) {
        row[i] = high_byte(colour);
        row[i + 1] = low_byte(colour);
    }
    Set_Window(0, 0, Lcd_width, Lcd_height);
    Lgpio_write_pin(Lcd_dc_pin, 1);
    for (int r = 0; r < Lcd_height; ++r) {
        LG_SPI_write_bytes(row.data(), Lcd_row_bytes);
    }
}

void Display(const uint16_t *frame) {
    // The canvas stores every pixel high byte first, so memory order is wire order.
    const auto *bytes = reinterpret_cast<const uint8_t *>(frame);
    Set_Window(0, 0, Lcd_width, Lcd_height);
    Lgpio_write_pin(Lcd_dc_pin, 1);
    for (int r = 0; r < Lcd_height; ++r) {
        LG_SPI_write_bytes(bytes + r * Lcd_row_bytes, Lcd_row_bytes);
    }
}

void Draw_Point(uint16_t x, uint16_t y, uint16_t colour) {
    Set_Cursor(x, y);
    Spi_write_word(colour);
}
