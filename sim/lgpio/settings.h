#pragma once
// The stand-in's settings, taken from KVSIM_* environment variables (see sim/sim.h).
//
// One table (Setting_table) names every setting with its kind, its limits and its
// meaning; the reader, its messages, the usage text (setting_usage(), copied into
// sim/sim.h) and the tests' list of variables to clear all come from it. Each kind
// has one reader. A variable that is unset or empty leaves the value at its
// default; a value the stand-in cannot use gets one line on standard error,
// "kvsim: NAME="VALUE" ignored: <what it takes>", and also leaves the default.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sim {

struct Settings {
    std::string png_path;          // empty: no PNG
    int png_rotate = 0;            // clockwise degrees
    uint64_t exit_after_frames = 0;  // 0: never
    double exit_after_seconds = 0;   // 0: never
    bool virtual_time = false;
    std::string trace_path;        // empty: no trace file
    std::string usage_path;        // empty: no usage report
    std::vector<std::string> missing;  // absent devices
    std::string vcd_path;          // empty: no VCD of the wires
    uint64_t vcd_frames = 1;       // the VCD ends when this many frames have been pushed
    // What a person watches (sim/watch/watch.h).
    bool window = false;           // the live window
    int zoom = 2;                  // the window's pixels per panel pixel
    std::string term_path;         // empty: no terminal drawing
    std::string gif_path;          // empty: no GIF
};

// The largest KVSIM_ZOOM taken: 16 already makes the landscape panel 5120 wide.
inline constexpr int Max_zoom = 16;

/// The kinds of value a setting takes, each read by one reader.
enum class Setting_kind {
    path,     ///< any non-empty path shorter than the system's path limit
    choice,   ///< one of a few whole numbers, written in decimal
    count,    ///< a whole number from 1 to a largest one
    seconds,  ///< a positive, finite decimal number
    on_off,   ///< 1/0, yes/no, true/false, on/off, in any letter case
    devices,  ///< comma-separated names of devices the stand-in models
};

/// Where a setting's value goes.
using Setting_field = std::variant<std::string Settings::*, int Settings::*, uint64_t Settings::*,
                                   double Settings::*, bool Settings::*, std::vector<std::string> Settings::*>;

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
inline constexpr std::array<Setting, 14> Setting_table = {{
    {"KVSIM_PNG", Setting_kind::path, &Settings::png_path,
     "path of the PNG written after every frame (\"{frame}\" in it: the frame number, from 1)"},
    {"KVSIM_PNG_ROTATE", Setting_kind::choice, &Settings::png_rotate,
     "the PNG, window, terminal drawing and GIF turned clockwise by that many degrees", UINT64_MAX,
     {0, 90, 180, 270}},
    {"KVSIM_FRAMES", Setting_kind::count, &Settings::exit_after_frames,
     "the process ends with status 0 after frame N"},
    {"KVSIM_SECONDS", Setting_kind::seconds, &Settings::exit_after_seconds,
     "the process ends with status 0 at the first pause that brings the clock to T s"},
    {"KVSIM_VIRTUAL_TIME", Setting_kind::on_off, &Settings::virtual_time, "on: pauses take no wall time"},
    {"KVSIM_TRACE", Setting_kind::path, &Settings::trace_path,
     "path of a text file receiving the call record, a line a call (\"-\": standard error)"},
    {"KVSIM_USAGE", Setting_kind::path, &Settings::usage_path,
     "path of a report, a line at every pause: clock, frames, picture hash, memory, open files"},
    {"KVSIM_MISSING", Setting_kind::devices, &Settings::missing,
     "devices that are absent: gpiochip0, gpiochip4, spidev0.0, spidev0.1, i2c-1"},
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

// Reads the environment once; first names every KVSIM_ variable it does not know.
Settings read_settings();

// `pattern` with every "{frame}" replaced by the frame number.
std::string frame_path(const std::string &pattern, uint64_t frame);

// Parsers of one value's text; nullopt when the text is not of that kind.
// On/off: 1/0, yes/no, true/false, on/off, in any letter case.
std::optional<bool> parse_switch(const std::string &text);
// A positive whole number in decimal digits only (no sign, no spaces), up to 2^64 - 1.
std::optional<uint64_t> parse_count(const std::string &text);
// A positive, finite decimal number (no spaces, no "inf" or "nan").
std::optional<double> parse_seconds(const std::string &text);

// The setting's text, or nullopt when the variable is unset or empty.
std::optional<std::string> setting_text(const char *name);

// The one line for an unusable value: kvsim: NAME="VALUE" ignored: `takes`.
// Bytes that are not printable show as \xNN, and a value longer than 64 bytes
// is shortened: kvsim: NAME="first 64 bytes..." (N bytes) ignored: `takes`.
void report_ignored(const char *name, const std::string &value, const char *takes);
/// The same for `row`, saying what its kind and limits take (setting_takes), or
/// `takes` when given.
void report_ignored(const Setting &row, const std::string &value, const char *takes = nullptr);

/// `value` in double quotes as a message shows it: bytes that are not printable
/// (and `"` and `\`) as \xNN; past 64 bytes cut, as `"first 64 bytes..." (N bytes)`.
std::string shown_value(const std::string &value);

/// The known setting nearest to `name` by edit distance (single-byte insertions,
/// deletions, substitutions); the first in read order on a tie.
std::string nearest_setting(const std::string &name);

/// One line for each KVSIM_ variable of `environment` (a null-terminated
/// NAME=VALUE list, as `environ`) that is not a setting of the stand-in:
/// kvsim: "NAME" ignored: not a setting of the stand-in; the nearest one is KNOWN
void report_unknown_settings(const char *const *environment);

}  // namespace sim
