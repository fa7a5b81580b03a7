#pragma once
// A model of the panel's controller as it is seen at the wire: the reset line,
// the data/command line and the bytes of each SPI transfer. It keeps the
// controller's memory (ST7789 and ILI9341 240 x 320, ST7735S 132 x 162, RGB565)
// and knows what the module shows: its glass, a window of that memory at the
// glass's place, so pixels written outside the glass are kept and not shown.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

// The largest memory of the controllers modelled (and the 2-inch module's glass):
// the memory's storage, every glass fits in it.
inline constexpr int Panel_columns = 240;
inline constexpr int Panel_rows = 320;
inline constexpr int Panel_pixels = Panel_columns * Panel_rows;

// The fastest SPI clock the ST7789's writes are specified for (a 16 ns write
// cycle), in bit/s. The model takes bytes at any clock; the stand-in notes a
// faster one than the wired controller's in the trace.
inline constexpr double Write_clock_limit = 62.5e6;

// The controllers modelled: the commands each takes, and its memory.
enum class Panel_chip { st7789, st7735s, ili9341 };

// The module on the wires: its controller and memory, and its glass: where it
// lies in memory (at MADCTL 00), whether it needs inversion on to show true
// colours (IPS glass) and whether it is wired blue-green-red.
struct Panel_module {
    Panel_chip chip = Panel_chip::st7789;
    int memory_columns = Panel_columns;
    int memory_rows = Panel_rows;
    int glass_width = Panel_columns;
    int glass_height = Panel_rows;
    int glass_column = 0;
    int glass_row = 0;
    bool needs_inversion = true;
    bool bgr_glass = false;
    double write_clock_limit = Write_clock_limit;  // bit/s
    int glass_pixels() const { return glass_width * glass_height; }
};

// The module every panel model is built with, and that the views show the glass
// of: the 2-inch module until set_wired_module (the KVSIM_PANEL setting).
const Panel_module &wired_module();
void set_wired_module(const Panel_module &module);

// Controller command codes the model acts on or accepts.
enum St7789_command : uint8_t {
    ST7789_NOP = 0x00,
    ST7789_SWRESET = 0x01,
    ST7789_SLPIN = 0x10,
    ST7789_SLPOUT = 0x11,
    ST7789_PTLON = 0x12,
    ST7789_NORON = 0x13,
    ST7789_INVOFF = 0x20,
    ST7789_INVON = 0x21,
    ST7789_DISPOFF = 0x28,
    ST7789_DISPON = 0x29,
    ST7789_CASET = 0x2A,
    ST7789_RASET = 0x2B,
    ST7789_RAMWR = 0x2C,
    ST7789_MADCTL = 0x36,
    ST7789_IDMOFF = 0x38,
    ST7789_IDMON = 0x39,
    ST7789_COLMOD = 0x3A,
    ST7789_RAMWRC = 0x3C,
    ST7789_PORCTRL = 0xB2,
    ST7789_GCTRL = 0xB7,
    ST7789_VCOMS = 0xBB,
    ST7789_LCMCTRL = 0xC0,
    ST7789_VDVVRHEN = 0xC2,
    ST7789_VRHS = 0xC3,
    ST7789_VDVS = 0xC4,
    ST7789_FRCTRL2 = 0xC6,
    ST7789_PWCTRL1 = 0xD0,
    ST7789_PVGAMCTRL = 0xE0,
    ST7789_NVGAMCTRL = 0xE1,
};

// Memory data access control bits.
inline constexpr uint8_t MADCTL_MY = 0x80;   // mirror rows
inline constexpr uint8_t MADCTL_MX = 0x40;   // mirror columns
inline constexpr uint8_t MADCTL_MV = 0x20;   // exchange rows and columns
inline constexpr uint8_t MADCTL_BGR = 0x08;  // panel wired blue-green-red

// The waits of the controller's start-up that the model observes, with the
// minimums the controller's maker publishes for them.
enum class Start_up_wait { reset_low, release_to_command, release_to_sleep_out, sleep_out_to_command };
inline constexpr int Start_up_waits = 4;

struct Start_up_wait_info {
    const char *name;
    double minimum_seconds;
};

inline constexpr std::array<Start_up_wait_info, Start_up_waits> Start_up_wait_table = {{
    {"reset held low", 10e-6},
    {"reset release to first command", 5e-3},
    {"reset release to sleep out", 120e-3},
    {"sleep out to next command", 5e-3},
}};

// One wait as it happened on the stand-in clock.
struct Observed_wait {
    Start_up_wait wait;
    double seconds;
    // Shorter than the published minimum (a board's controller may then miss a
    // command or start up unreliably; the model accepts it and only notes it).
    bool short_of_minimum() const;
};

class Panel_model {
public:
    Panel_model() : module_(wired_module()) { power_on(); }
    explicit Panel_model(const Panel_module &module) : module_(module) { power_on(); }

    const Panel_module &module() const { return module_; }

    // Power applied: registers at their reset values, memory black.
    void power_on();

    // The reset line's level: low holds the controller in reset; the rising edge
    // ends the reset with every register at its reset value (memory is kept).
    void set_reset_line(bool high);

    // One SPI transfer: with the data/command line low every byte is a command,
    // with it high the bytes are parameters of the last command or pixel data.
    void receive(bool data, const uint8_t *bytes, std::size_t count);

    // What the panel shows, as RGB565 glass pixels (row-major, the glass's width a
    // row): black when the backlight is dark, in reset, asleep or with the
    // display off; otherwise the memory under the glass, inverted unless display
    // inversion is on for a glass that needs it (the 2-inch module's does) or
    // inverted when it is on for one that does not, red and blue exchanged when
    // the colour order set differs from the glass's wiring, in eight colours
    // (each channel on or off by its top bit) in idle mode.
    void shown(bool backlight, std::vector<uint16_t> &out) const;

    // Controller memory, RGB565 values, element row * memory_columns + column
    // (row * 240 + column for the 2-inch module).
    const std::array<uint16_t, Panel_pixels> &memory() const { return memory_; }

    // Completed memory writes: each time a memory write fills its whole window.
    uint64_t windows_filled() const { return windows_filled_; }

    bool in_reset() const { return in_reset_; }
    bool sleeping() const { return sleeping_; }
    bool display_on() const { return display_on_; }
    bool inverted() const { return inverted_; }
    bool idle() const { return idle_; }
    uint8_t pixel_format() const { return pixel_format_; }
    uint8_t access_control() const { return access_control_; }
    // The stand-in clock in seconds, given before each change of the reset line
    // and each transfer, so that the start-up waits can be observed.
    void set_time(double seconds) { now_ = seconds; }
    // The waits observed since they were last taken, oldest first; the last one of
    // each kind stays readable through last_wait.
    std::vector<Observed_wait> take_observed_waits();
    bool has_observed_waits() const { return !observed_.empty(); }
    // The last observation of `wait` since power-on, or a negative value.
    double last_wait(Start_up_wait wait) const { return last_waits_[static_cast<std::size_t>(wait)]; }

    // Commands received that the model does not know (in order of arrival).
    const std::vector<uint8_t> &unknown_commands() const { return unknown_commands_; }

private:
    void reset_registers();
    void command(uint8_t code);
    void parameter(uint8_t byte);
    void pixel_byte(uint8_t byte);
    void pixel_nibble(uint8_t nibble);
    void store_pixel(uint16_t rgb565);
    void start_memory_write(bool continue_at_pointer);

    Panel_module module_;
    std::array<uint16_t, Panel_pixels> memory_{};
    bool in_reset_ = false;
    bool reset_line_high_ = false;
    bool sleeping_ = true;
    bool display_on_ = false;
    bool inverted_ = false;
    bool idle_ = false;
    uint8_t pixel_format_ = 0x66;
    uint8_t access_control_ = 0;
    uint16_t column_start_ = 0, column_end_ = Panel_columns - 1;
    uint16_t row_start_ = 0, row_end_ = Panel_rows - 1;

    // The command being received and its parameters so far.
    uint8_t current_ = ST7789_NOP;
    int expected_ = 0;
    std::array<uint8_t, 16> params_{};
    int received_ = 0;

    // Memory write in progress: address pointer and the pixel being assembled
    // (its bytes, or its nibbles in the 12-bit format).
    bool writing_ = false;
    uint16_t column_ = 0, row_ = 0;
    uint64_t written_in_window_ = 0;
    std::array<uint8_t, 3> pixel_bytes_{};
    int pixel_fill_ = 0;
    uint64_t windows_filled_ = 0;

    std::vector<uint8_t> unknown_commands_;

    // Start-up timing: the clock, when the reset line last went low and was
    // released, when sleep out came, and which waits are still to be seen.
    void observe(Start_up_wait wait, double since);
    void observe_command(uint8_t code);
    double now_ = 0;
    double reset_low_since_ = 0;
    double released_at_ = 0;
    double sleep_out_at_ = 0;
    bool awaiting_first_command_ = false;
    bool awaiting_sleep_out_ = false;
    bool awaiting_after_sleep_out_ = false;
    std::vector<Observed_wait> observed_;
    std::array<double, Start_up_waits> last_waits_{-1, -1, -1, -1};
};

}  // namespace sim
