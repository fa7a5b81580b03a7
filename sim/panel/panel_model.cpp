// The controller model: command decoding, address window, memory write and the
// image the panel shows.
#include "panel_model.h"

#include <algorithm>

namespace sim {
namespace {

constexpr int Stream = -1;  // takes data until the next command (memory write)

struct Command_info {
    uint8_t code;
    int params;
};

// Parameter counts of every command the ST7789 model accepts.
constexpr std::array<Command_info, 29> St7789_commands = {{
    {ST7789_NOP, 0},       {ST7789_SWRESET, 0},    {ST7789_SLPIN, 0},      {ST7789_SLPOUT, 0},
    {ST7789_PTLON, 0},     {ST7789_NORON, 0},      {ST7789_INVOFF, 0},     {ST7789_INVON, 0},
    {ST7789_DISPOFF, 0},   {ST7789_DISPON, 0},     {ST7789_CASET, 4},      {ST7789_RASET, 4},
    {ST7789_RAMWR, Stream}, {ST7789_MADCTL, 1},    {ST7789_IDMOFF, 0},     {ST7789_IDMON, 0},
    {ST7789_COLMOD, 1},    {ST7789_RAMWRC, Stream}, {ST7789_PORCTRL, 5},   {ST7789_GCTRL, 1},
    {ST7789_VCOMS, 1},     {ST7789_LCMCTRL, 1},    {ST7789_VDVVRHEN, 1},   {ST7789_VRHS, 1},
    {ST7789_VDVS, 1},      {ST7789_FRCTRL2, 1},    {ST7789_PWCTRL1, 2},    {ST7789_PVGAMCTRL, 14},
    {ST7789_NVGAMCTRL, 14},
}};

// The ST7735S: the shared commands, and its own frame rate, power and gamma
// registers (gamma of 16 parameters).
constexpr std::array<Command_info, 29> St7735s_commands = {{
    {ST7789_NOP, 0},       {ST7789_SWRESET, 0},    {ST7789_SLPIN, 0},      {ST7789_SLPOUT, 0},
    {ST7789_PTLON, 0},     {ST7789_NORON, 0},      {ST7789_INVOFF, 0},     {ST7789_INVON, 0},
    {ST7789_DISPOFF, 0},   {ST7789_DISPON, 0},     {ST7789_CASET, 4},      {ST7789_RASET, 4},
    {ST7789_RAMWR, Stream}, {ST7789_MADCTL, 1},    {ST7789_IDMOFF, 0},     {ST7789_IDMON, 0},
    {ST7789_COLMOD, 1},    {0xB1, 3},              {0xB2, 3},              {0xB3, 6},
    {0xB4, 1},             {0xC0, 3},              {0xC1, 1},              {0xC2, 2},
    {0xC3, 2},             {0xC4, 2},              {0xC5, 1},              {0xE0, 16},
    {0xE1, 16},
}};

// The ILI9341: the shared commands, its power, VCOM, frame rate, display
// function and gamma registers (gamma of 15 parameters).
constexpr std::array<Command_info, 27> Ili9341_commands = {{
    {ST7789_NOP, 0},       {ST7789_SWRESET, 0},    {ST7789_SLPIN, 0},      {ST7789_SLPOUT, 0},
    {ST7789_PTLON, 0},     {ST7789_NORON, 0},      {ST7789_INVOFF, 0},     {ST7789_INVON, 0},
    {ST7789_DISPOFF, 0},   {ST7789_DISPON, 0},     {ST7789_CASET, 4},      {ST7789_RASET, 4},
    {ST7789_RAMWR, Stream}, {ST7789_MADCTL, 1},    {ST7789_IDMOFF, 0},     {ST7789_IDMON, 0},
    {ST7789_COLMOD, 1},    {ST7789_RAMWRC, Stream}, {0x26, 1},             {0xB1, 2},
    {0xB6, 3},             {0xC0, 1},              {0xC1, 1},              {0xC5, 2},
    {0xC7, 1},             {0xE0, 15},             {0xE1, 15},
}};

template <std::size_t N>
const Command_info *find_in(const std::array<Command_info, N> &table, uint8_t code) {
    const auto it = std::find_if(table.begin(), table.end(), [code](const Command_info &c) { return c.code == code; });
    return it == table.end() ? nullptr : &*it;
}

const Command_info *find_command(Panel_chip chip, uint8_t code) {
    switch (chip) {
    case Panel_chip::st7735s: return find_in(St7735s_commands, code);
    case Panel_chip::ili9341: return find_in(Ili9341_commands, code);
    case Panel_chip::st7789: break;
    }
    return find_in(St7789_commands, code);
}

Panel_module &wired() {
    static Panel_module m;
    return m;
}

// Bytes per pixel of the interface pixel formats taken a byte at a time, 0 for
// the others.
int bytes_per_pixel(uint8_t format) {
    switch (format & 0x07) {
    case 0x05: return 2;  // 16 bits, RGB565
    case 0x06:            // 18 bits, one byte per channel, top six bits used
    case 0x07: return 3;  // 24 bits, truncated to 18: the same bytes
    default: return 0;
    }
}

constexpr uint8_t Format_12_bits = 0x03;  // 4-4-4: two pixels in three bytes

// A 4-bit channel widened by repeating its top bits.
uint16_t widen_4_to_5(uint8_t n) { return static_cast<uint16_t>((n << 1) | (n >> 3)); }
uint16_t widen_4_to_6(uint8_t n) { return static_cast<uint16_t>((n << 2) | (n >> 2)); }

// Idle mode: each channel shown fully on or off by its top bit.
uint16_t eight_colours(uint16_t c) {
    return static_cast<uint16_t>(((c & 0x8000) ? 0xF800 : 0) | ((c & 0x0400) ? 0x07E0 : 0) | ((c & 0x0010) ? 0x001F : 0));
}

uint16_t invert(uint16_t c) { return static_cast<uint16_t>(~c); }

uint16_t swap_red_blue(uint16_t c) {
    return static_cast<uint16_t>(((c & 0x001F) << 11) | (c & 0x07E0) | (c >> 11));
}

}  // namespace

const Panel_module &wired_module() { return wired(); }

void set_wired_module(const Panel_module &module) { wired() = module; }

bool Observed_wait::short_of_minimum() const {
    // A nanosecond of slack: the clock adds up pauses and wire time in floating point.
    return seconds + 1e-9 < Start_up_wait_table[static_cast<std::size_t>(wait)].minimum_seconds;
}

void Panel_model::power_on() {
    memory_.fill(0);
    windows_filled_ = 0;
    unknown_commands_.clear();
    in_reset_ = !reset_line_high_;
    reset_registers();
    reset_low_since_ = now_;
    awaiting_first_command_ = awaiting_sleep_out_ = awaiting_after_sleep_out_ = false;
    observed_.clear();
    last_waits_.fill(-1);
}

std::vector<Observed_wait> Panel_model::take_observed_waits() {
    std::vector<Observed_wait> out;
    out.swap(observed_);
    return out;
}

void Panel_model::observe(Start_up_wait wait, double since) {
    const double seconds = now_ - since;
    observed_.push_back({wait, seconds});
    last_waits_[static_cast<std::size_t>(wait)] = seconds;
}

void Panel_model::observe_command(uint8_t code) {
    if (awaiting_after_sleep_out_) {
        observe(Start_up_wait::sleep_out_to_command, sleep_out_at_);
        awaiting_after_sleep_out_ = false;
    }
    if (awaiting_first_command_) {
        observe(Start_up_wait::release_to_command, released_at_);
        awaiting_first_command_ = false;
    }
    if (code == ST7789_SLPOUT) {
        if (awaiting_sleep_out_) {
            observe(Start_up_wait::release_to_sleep_out, released_at_);
            awaiting_sleep_out_ = false;
        }
        sleep_out_at_ = now_;
        awaiting_after_sleep_out_ = true;
    }
}

void Panel_model::reset_registers() {
    sleeping_ = true;
    display_on_ = false;
    inverted_ = false;
    idle_ = false;
    pixel_format_ = 0x66;
    access_control_ = 0;
    column_start_ = 0;
    column_end_ = static_cast<uint16_t>(module_.memory_columns - 1);
    row_start_ = 0;
    row_end_ = static_cast<uint16_t>(module_.memory_rows - 1);
    current_ = ST7789_NOP;
    expected_ = 0;
    received_ = 0;
    writing_ = false;
    pixel_fill_ = 0;
}

void Panel_model::set_reset_line(bool high) {
    if (high && !reset_line_high_) {
        reset_registers();
        observe(Start_up_wait::reset_low, reset_low_since_);
        released_at_ = now_;
        awaiting_first_command_ = awaiting_sleep_out_ = true;
        awaiting_after_sleep_out_ = false;
    } else if (!high && reset_line_high_) {
        reset_low_since_ = now_;
    }
    reset_line_high_ = high;
    in_reset_ = !high;
}

void Panel_model::receive(bool data, const uint8_t *bytes, std::size_t count) {
    if (in_reset_) {
        return;
    }
    if (!data) {
        for (std::size_t i = 0; i < count; ++i) {
            observe_command(bytes[i]);
            command(bytes[i]);
        }
        return;
    }
    if (writing_) {
        for (std::size_t i = 0; i < count; ++i) {
            pixel_byte(bytes[i]);
        }
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        parameter(bytes[i]);
    }
}

void Panel_model::command(uint8_t code) {
    writing_ = false;
    pixel_fill_ = 0;
    current_ = code;
    received_ = 0;
    const Command_info *info = find_command(module_.chip, code);
    if (info == nullptr) {
        unknown_commands_.push_back(code);
        expected_ = 0;
        return;
    }
    expected_ = info->params;
    switch (code) {
    case ST7789_SWRESET: reset_registers(); break;
    case ST7789_SLPIN: sleeping_ = true; break;
    case ST7789_SLPOUT: sleeping_ = false; break;
    case ST7789_INVOFF: inverted_ = false; break;
    case ST7789_INVON: inverted_ = true; break;
    case ST7789_DISPOFF: display_on_ = false; break;
    case ST7789_DISPON: display_on_ = true; break;
    case ST7789_IDMOFF: idle_ = false; break;
    case ST7789_IDMON: idle_ = true; break;
    case ST7789_RAMWR: start_memory_write(false); break;
    case ST7789_RAMWRC: start_memory_write(true); break;
    default: break;
    }
}

void Panel_model::parameter(uint8_t byte) {
    if (received_ >= expected_) {
        return;  // parameters beyond the command's count are ignored
    }
    params_[received_++] = byte;
    if (received_ < expected_) {
        return;
    }
    const auto word = [this](int i) { return static_cast<uint16_t>((params_[i] << 8) | params_[i + 1]); };
    switch (current_) {
    case ST7789_CASET: column_start_ = word(0); column_end_ = word(2); break;
    case ST7789_RASET: row_start_ = word(0); row_end_ = word(2); break;
    case ST7789_COLMOD: pixel_format_ = params_[0]; break;
    case ST7789_MADCTL: access_control_ = params_[0]; break;
    default: break;  // voltages, timing and gamma do not change what the model shows
    }
}

void Panel_model::start_memory_write(bool continue_at_pointer) {
    writing_ = true;
    pixel_fill_ = 0;
    if (!continue_at_pointer) {
        column_ = column_start_;
        row_ = row_start_;
        written_in_window_ = 0;
    }
}

void Panel_model::pixel_byte(uint8_t byte) {
    if ((pixel_format_ & 0x07) == Format_12_bits) {
        pixel_nibble(byte >> 4);
        pixel_nibble(byte & 0x0F);
        return;
    }
    const int size = bytes_per_pixel(pixel_format_);
    if (size == 0) {
        return;
    }
    pixel_bytes_[pixel_fill_++] = byte;
    if (pixel_fill_ < size) {
        return;
    }
    pixel_fill_ = 0;
    if (size == 2) {
        store_pixel(static_cast<uint16_t>((pixel_bytes_[0] << 8) | pixel_bytes_[1]));
    } else {
        store_pixel(static_cast<uint16_t>(((pixel_bytes_[0] >> 3) << 11) | ((pixel_bytes_[1] >> 2) << 5) |
                                          (pixel_bytes_[2] >> 3)));
    }
}

// 12-bit pixels: red, green and blue four bits each, high nibble first.
void Panel_model::pixel_nibble(uint8_t nibble) {
    pixel_bytes_[pixel_fill_++] = nibble;
    if (pixel_fill_ < 3) {
        return;
    }
    pixel_fill_ = 0;
    store_pixel(static_cast<uint16_t>((widen_4_to_5(pixel_bytes_[0]) << 11) | (widen_4_to_6(pixel_bytes_[1]) << 5) |
                                      widen_4_to_5(pixel_bytes_[2])));
}

void Panel_model::store_pixel(uint16_t rgb565) {
    if (column_start_ > column_end_ || row_start_ > row_end_) {
        return;  // an empty window takes no pixels
    }
    // The address counters run in the controller's view; access control maps
    // them onto the memory as the controller's write-direction table does: the
    // exchange first, then MX and MY mirror the physical column and row.
    const bool exchange = (access_control_ & MADCTL_MV) != 0;
    const int columns = module_.memory_columns;
    const int rows = module_.memory_rows;
    const int last_column = exchange ? rows - 1 : columns - 1;
    const int last_row = exchange ? columns - 1 : rows - 1;
    if (column_ <= last_column && row_ <= last_row) {
        const int across = exchange ? row_ : column_;
        const int down = exchange ? column_ : row_;
        const int x = (access_control_ & MADCTL_MX) ? columns - 1 - across : across;
        const int y = (access_control_ & MADCTL_MY) ? rows - 1 - down : down;
        memory_[static_cast<std::size_t>(y) * columns + x] = rgb565;
    }
    // Advance: along the row to the window's last column, then the next row; past
    // the last row the pointer returns to the window's first row.
    if (column_ < column_end_) {
        ++column_;
    } else {
        column_ = column_start_;
        row_ = row_ < row_end_ ? static_cast<uint16_t>(row_ + 1) : row_start_;
    }
    const uint64_t area = uint64_t{column_end_ - column_start_ + 1u} * (row_end_ - row_start_ + 1u);
    if (++written_in_window_ == area) {
        written_in_window_ = 0;
        ++windows_filled_;
    }
}

void Panel_model::shown(bool backlight, std::vector<uint16_t> &out) const {
    const Panel_module &g = module_;
    out.assign(static_cast<std::size_t>(g.glass_pixels()), 0);
    if (!backlight || in_reset_ || sleeping_ || !display_on_) {
        return;
    }
    const bool swapped = ((access_control_ & MADCTL_BGR) != 0) != g.bgr_glass;
    const bool true_colours = inverted_ == g.needs_inversion;
    std::size_t i = 0;
    for (int y = 0; y < g.glass_height; ++y) {
        const uint16_t *row = memory_.data() + static_cast<std::size_t>(g.glass_row + y) * g.memory_columns + g.glass_column;
        for (int x = 0; x < g.glass_width; ++x, ++i) {
            const uint16_t m = idle_ ? eight_colours(row[x]) : row[x];
            const uint16_t c = true_colours ? m : invert(m);
            out[i] = swapped ? swap_red_blue(c) : c;
        }
    }
}

}  // namespace sim
