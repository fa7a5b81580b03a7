// Panel driver: reset, command/data framing, the initialisation sequence, the
// address window and whole-frame transfers.
#include "board/lcd_2inch.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <cstdlib>
#include <memory>

#include "board/kv_lgpio.h"
#include "board/lcd_allocate.h"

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

// The fast path's state: the clock the device was opened at, what the panel was
// last sent (allocated on first use) and whether it still holds, and the buffer
// where the rows of a rectangle narrower than the panel are gathered.
int Lcd_speed = 0;
struct Lcd_free {
    void operator()(uint16_t *p) const { std::free(p); }
};
std::unique_ptr<uint16_t[], Lcd_free> Lcd_sent;
bool Lcd_sent_valid = false;
bool Lcd_sent_failure_told = false;
std::array<uint8_t, Lcd_transfer_bytes> Lcd_staging;

// A rectangle of the panel, ends exclusive.
struct Lcd_area {
    uint16_t xs, ys, xe, ye;
    std::size_t pixels() const { return std::size_t{static_cast<uint16_t>(xe - xs)} * static_cast<uint16_t>(ye - ys); }
};

// What another address window costs, in pixel bytes: its 11 command bytes and
// the setup of its 5 transfers and 6 data/command line writes, each worth
// several bytes on the wire at a high clock.
constexpr std::size_t Lcd_window_cost = 64;

// A command in two transfers: the command byte (data/command low), then all its
// parameters in one transfer (high).
void Lcd_command_framed(uint8_t command, const uint8_t *params, int count) {
    Spi_write_cmd(command);
    if (count > 0) {
        Lgpio_write_pin(Lcd_dc_pin, 1);
        LG_SPI_write_bytes(params, count);
    }
}

void Lcd_range_framed(uint8_t command, uint16_t first, uint16_t last) {
    const std::array<uint8_t, 4> range = {high_byte(first), low_byte(first), high_byte(last), low_byte(last)};
    Lcd_command_framed(command, range.data(), static_cast<int>(range.size()));
}

// One address window, then the rectangle's pixels in transfers of up to
// Lcd_transfer_bytes: full rows straight from the frame, where they lie one
// after the other; narrower rows gathered into the staging buffer.
void Lcd_send_area(const uint16_t *frame, const Lcd_area &a) {
    Lcd_range_framed(ST7789_CASET, a.xs, static_cast<uint16_t>(a.xe - 1));
    Lcd_range_framed(ST7789_RASET, a.ys, static_cast<uint16_t>(a.ye - 1));
    Lcd_command_framed(ST7789_RAMWR, nullptr, 0);
    Lgpio_write_pin(Lcd_dc_pin, 1);
    const auto *bytes = reinterpret_cast<const uint8_t *>(frame);
    if (a.xs == 0 && a.xe == Lcd_width) {
        const uint8_t *at = bytes + std::size_t{a.ys} * Lcd_row_bytes;
        std::size_t left = a.pixels() * 2;
        while (left > 0) {
            const std::size_t n = left < Lcd_staging.size() ? left : Lcd_staging.size();
            LG_SPI_write_bytes(at, static_cast<int>(n));
            at += n;
            left -= n;
        }
        return;
    }
    const std::size_t row_bytes = std::size_t{static_cast<uint16_t>(a.xe - a.xs)} * 2;
    std::size_t filled = 0;
    for (uint16_t y = a.ys; y < a.ye; ++y) {
        const uint8_t *row = bytes + std::size_t{y} * Lcd_row_bytes + std::size_t{a.xs} * 2;
        std::size_t done = 0;
        while (done < row_bytes) {
            const std::size_t room = Lcd_staging.size() - filled;
            const std::size_t n = row_bytes - done < room ? row_bytes - done : room;
            std::memcpy(Lcd_staging.data() + filled, row + done, n);
            filled += n;
            done += n;
            if (filled == Lcd_staging.size()) {
                LG_SPI_write_bytes(Lcd_staging.data(), static_cast<int>(filled));
                filled = 0;
            }
        }
    }
    if (filled > 0) {
        LG_SPI_write_bytes(Lcd_staging.data(), static_cast<int>(filled));
    }
}

// Sends a rectangle and keeps the copy of what the panel was sent up to date.
void Lcd_push_area(const uint16_t *frame, const Lcd_area &a) {
    Lcd_send_area(frame, a);
    if (Lcd_sent_valid) {
        const std::size_t count = std::size_t{static_cast<uint16_t>(a.xe - a.xs)} * sizeof(uint16_t);
        for (uint16_t y = a.ys; y < a.ye; ++y) {
            const std::size_t at = std::size_t{y} * Lcd_width + a.xs;
            std::memcpy(Lcd_sent.get() + at, frame + at, count);
        }
    }
}

// The columns from the first to the last pixel of row `y` that differ from what
// was sent, ends exclusive; false when the row is unchanged.
bool Lcd_changed_columns(const uint16_t *frame, uint16_t y, uint16_t &first, uint16_t &end) {
    const uint16_t *now = frame + std::size_t{y} * Lcd_width;
    const uint16_t *sent = Lcd_sent.get() + std::size_t{y} * Lcd_width;
    if (std::memcmp(now, sent, Lcd_row_bytes) == 0) {
        return false;
    }
    uint16_t x = 0;
    while (now[x] == sent[x]) {
        ++x;
    }
    uint16_t last = Lcd_width - 1;
    while (now[last] == sent[last]) {
        --last;
    }
    first = x;
    end = static_cast<uint16_t>(last + 1);
    return true;
}

void Lcd_frame_missing() { std::printf("ERR:no frame to display!\r\n"); }

// Whether Lcd_Init has opened the SPI device; says so when not. Before it,
// SPI_handle is 0, which on a board may be another device the program opened.
bool Lcd_spi_open() {
    if (Lcd_speed == 0) {
        std::printf("ERR:SPI not open, call Lcd_Init first!\r\n");
        return false;
    }
    return true;
}

}  // namespace

void Lcd_Gpio_Init() {
    std::puts("Init gpio for lgpio\r");
    Lgpio_set_pinmode(Lcd_reset_pin, 1);
    Lgpio_set_pinmode(Lcd_dc_pin, 1);
    LG_SPI_Init(Lcd_spi_device, Lcd_spi_channel, Lcd_spi_speed);
    Lcd_speed = Lcd_spi_speed;
    LG_PWM(Lcd_backlight_pin, Lcd_backlight_hz, Lcd_backlight_duty);
}

void Lcd_Init() {
    Lcd_sent_valid = false;
    Lcd_Gpio_Init();
    Lcd_Reset();
    for (const Init_command &c : Init_sequence) {
        Lcd_command(c.command, c.params.data(), c.count);
    }
}

void Set_Window(uint16_t xs, uint16_t ys, uint16_t xe, uint16_t ye) {
    // Ends are exclusive; an end of 0 wraps to 0xFFFF.
    Lcd_sent_valid = false;
    Send_address_range(ST7789_CASET, xs, static_cast<uint16_t>(xe - 1));
    Send_address_range(ST7789_RASET, ys, static_cast<uint16_t>(ye - 1));
    Lcd_command(ST7789_RAMWR, nullptr, 0);
}

void Set_Cursor(uint16_t x, uint16_t y) {
    Lcd_sent_valid = false;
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

void Display_area(const uint16_t *frame, uint16_t xs, uint16_t ys, uint16_t xe, uint16_t ye) {
    if (frame == nullptr) {
        Lcd_frame_missing();
        return;
    }
    if (xs > xe || ys > ye || xe > Lcd_width || ye > Lcd_height) {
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
    constexpr std::size_t frame_pixels = std::size_t{Lcd_width} * Lcd_height;
    if (!Lcd_sent) {
        Lcd_sent.reset(static_cast<uint16_t *>(Lcd_allocate(frame_pixels * sizeof(uint16_t))));
    }
    if (!Lcd_sent) {
        if (!Lcd_sent_failure_told) {
            std::printf("Display_changed: no memory to keep what the panel shows, sending whole frames\r\n");
            Lcd_sent_failure_told = true;
        }
        Lcd_send_area(frame, {0, 0, Lcd_width, Lcd_height});
        return;
    }
    if (!Lcd_sent_valid) {
        Lcd_send_area(frame, {0, 0, Lcd_width, Lcd_height});
        std::memcpy(Lcd_sent.get(), frame, frame_pixels * sizeof(uint16_t));
        Lcd_sent_valid = true;
        return;
    }
    // Changed rows gathered into bands top to bottom: a row joins the band above
    // when the pixels the wider or taller band adds cost no more than a window.
    Lcd_area band{};
    bool open = false;
    for (uint16_t y = 0; y < Lcd_height; ++y) {
        uint16_t first = 0;
        uint16_t end = 0;
        if (!Lcd_changed_columns(frame, y, first, end)) {
            continue;
        }
        const Lcd_area row{first, y, end, static_cast<uint16_t>(y + 1)};
        if (!open) {
            band = row;
            open = true;
            continue;
        }
        const Lcd_area joined{band.xs < first ? band.xs : first, band.ys, band.xe > end ? band.xe : end, row.ye};
        if (joined.pixels() * 2 <= (band.pixels() + row.pixels()) * 2 + Lcd_window_cost) {
            band = joined;
        } else {
            Lcd_push_area(frame, band);
            band = row;
        }
    }
    if (open) {
        Lcd_push_area(frame, band);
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
    const int result = LG_SPI_Reopen(Lcd_spi_device, Lcd_spi_channel, speed);
    if (result < 0) {
        std::printf("ERR:SPI open at %d bit/s failed: %d\r\n", speed, result);
        LG_SPI_Init(Lcd_spi_device, Lcd_spi_channel, Lcd_speed);
        return;
    }
    Lcd_speed = speed;
}

int Lcd_Get_speed() { return Lcd_speed; }
