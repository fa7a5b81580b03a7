#pragma once
// The stand-in's settings as one table: a row a setting, with its variable, its
// kind, where its value goes, its limits and a one-line meaning. The reader, its
// messages, the list of known names (for the misspelling check), the usage text
// (setting_usage(), copied into sim/sim.h) and the tests' list of variables to
// clear all come from it; each kind has one reader.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sim/lgpio/settings.h"

namespace sim {

/// The kinds of value a setting takes, each read by one reader.
enum class Setting_kind {
    path,     ///< any non-empty path shorter than the system's path limit
    choice,   ///< one of a few whole numbers, written in decimal
    count,    ///< a whole number from 1 to a largest one
    seconds,  ///< a positive, finite decimal number
    on_off,   ///< 1/0, yes/no, true/false, on/off, in any letter case
    devices,  ///< comma-separated names of devices the stand-in models
    buttons,  ///< comma-separated header lines, each ":high" when wired to 3.3 V
    i2c,      ///< comma-separated BUS:ADDRESS=FILE register files
    serial,   ///< comma-separated DEVICE=pty or DEVICE=FILE
    keys,     ///< comma-separated KEY=LINE
    panel,    ///< a built-in panel descriptor's name or a descriptor file
};

/// Where a setting's value goes.
using Setting_field =
    std::variant<std::string Settings::*, int Settings::*, uint64_t Settings::*, double Settings::*, bool Settings::*,
                 std::vector<std::string> Settings::*, std::vector<Button_line> Settings::*,
                 std::vector<I2c_file> Settings::*, std::vector<Serial_port> Settings::*,
                 std::vector<Key_binding> Settings::*>;

/// One setting: its variable, kind, place, limits and a one-line meaning.
struct Setting {
    std::string_view name;
    Setting_kind kind;
    Setting_field field;
    std::string_view meaning;
    uint64_t most = UINT64_MAX;        ///< count: the largest value taken
    std::array<int, 4> choices = {};  ///< choice: the values taken
};

/// Every setting, in the order they are read, named in messages and in the usage.
inline constexpr std::array<Setting, 22> Setting_table = {{
    {"KVSIM_PNG", Setting_kind::path, &Settings::png_path,
     "path of the PNG written after every frame (\"{frame}\" in it: the frame number, from 1)"},
    // The views' turn had only this name at first; scripts still use it.
    {"KVSIM_PNG_ROTATE", Setting_kind::choice, &Settings::png_rotate,
     "the older name of KVSIM_VIEW_ROTATE, which wins when both are set", UINT64_MAX, {0, 90, 180, 270}},
    {"KVSIM_VIEW_ROTATE", Setting_kind::choice, &Settings::png_rotate,
     "every view (PNG, window, terminal, GIF) turned clockwise by that much: upright for canvas rotation 3 at 90",
     UINT64_MAX, {0, 90, 180, 270}},
    {"KVSIM_FRAMES", Setting_kind::count, &Settings::exit_after_frames,
     "the process ends with status 0 after the Nth frame sent, reaching the panel or not"},
    {"KVSIM_SECONDS", Setting_kind::seconds, &Settings::exit_after_seconds,
     "the process ends with status 0 when the clock reaches T s, the last pause cut there"},
    {"KVSIM_VIRTUAL_TIME", Setting_kind::on_off, &Settings::virtual_time, "on: pauses take no wall time"},
    {"KVSIM_TRACE", Setting_kind::path, &Settings::trace_path,
     "path of a text file receiving the call record, a line a call (\"-\": standard error)"},
    {"KVSIM_USAGE", Setting_kind::path, &Settings::usage_path,
     "path of a report, a line at every pause: clock, frames, picture hash, memory, open files"},
    {"KVSIM_MISSING", Setting_kind::devices, &Settings::missing,
     "devices that are absent: gpiochip0, gpiochip4, spidev0.0, spidev0.1 (one chip select: GPIO 7 free), "
     "spidev0.1-node (chip select 1 still spi0's: GPIO 7 held), i2c-1"},
    {"KVSIM_VCD", Setting_kind::path, &Settings::vcd_path,
     "path of a Value Change Dump of the panel's wires on the stand-in's clock"},
    {"KVSIM_VCD_FRAMES", Setting_kind::count, &Settings::vcd_frames,
     "the VCD ends when N frames have been pushed (default 1)"},
    {"KVSIM_WINDOW", Setting_kind::on_off, &Settings::window, "on: the live window"},
    {"KVSIM_ZOOM", Setting_kind::count, &Settings::zoom, "the window's pixels per panel pixel (default 2)",
     Max_zoom},
    {"KVSIM_TERM", Setting_kind::path, &Settings::term_path,
     "a terminal device or a FIFO (nothing else): each frame drawn there in 24-bit colour"},
    {"KVSIM_GIF", Setting_kind::path, &Settings::gif_path, "path of an animated GIF of the run"},
    {"KVSIM_BUTTONS", Setting_kind::buttons, &Settings::buttons,
     "buttons on header lines, e.g. 21,20,16:high (to ground, pulled up; :high to 3.3 V)"},
    {"KVSIM_I2C", Setting_kind::i2c, &Settings::i2c_files,
     "I2C devices, e.g. 1:0x68=rtc.bin (bus:address=file of its registers; writes kept for the run)"},
    {"KVSIM_SERIAL", Setting_kind::serial, &Settings::serial_ports,
     "serial ports, e.g. /dev/ttyS0=pty (a pseudo-terminal, named at the open) or /dev/ttyS0=FILE"},
    {"KVSIM_SPI1_REPLY", Setting_kind::path, &Settings::spi1_reply_path,
     "file whose bytes SPI device 0.1 answers transfers with, in turn (a touch controller's)"},
    {"KVSIM_KEYS", Setting_kind::keys, &Settings::keys,
     "keys of the window pressing button lines, e.g. space=21,a=20,left=5"},
    {"KVSIM_SCENARIO", Setting_kind::path, &Settings::scenario_path,
     "file of steps run on the clock (press, release, wait, expect, exit): status 3 when one fails"},
    {"KVSIM_PANEL", Setting_kind::panel, &Settings::panel,
     "the module on the wires: a built-in panel name (st7789-240x320, the default) or a descriptor file"},
}};

/// What a setting of `row`'s kind and limits takes, as its message says it:
/// "use 1 or 0, yes or no, true or false, on or off", "use 0, 90, 180, 270", ...
std::string setting_takes(const Setting &row);

/// The usage text: a line a setting, "NAME  meaning", the names padded to one
/// column, in the table's order. sim/sim.h holds it as a comment.
std::string setting_usage();

/// Reads the one setting `row` into `settings` (the reader of its kind): true
/// when the variable held a usable value, else false, with one line for a value
/// it cannot use.
bool read_setting(const Setting &row, Settings &settings);

/// The one line for an unusable value of `row` (report_ignored), saying what its
/// kind and limits take (setting_takes), or `takes` when given.
void report_ignored(const Setting &row, const std::string &value, const char *takes = nullptr);

}  // namespace sim
