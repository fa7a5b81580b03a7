#pragma once
// The stand-in's settings, taken from KVSIM_* environment variables (see sim/sim.h).
//
// Each setting is a row of one table (sim/lgpio/setting_table.h), read by the one
// reader of its kind. A variable that is unset or empty leaves the value at its
// default; a value the stand-in cannot use gets one line on standard error,
// "kvsim: NAME="VALUE" ignored: <what it takes>", and also leaves the default.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

/// A button on a header line (KVSIM_BUTTONS): wired to ground with the line
/// pulled up (pressed: low), or to 3.3 V with it pulled down (`pressed_high`).
struct Button_line {
    int gpio = 0;
    bool pressed_high = false;
    bool operator==(const Button_line &o) const { return gpio == o.gpio && pressed_high == o.pressed_high; }
};

/// A register-file device on an I2C bus (KVSIM_I2C), its first bytes from a file.
struct I2c_file {
    int bus = 1, address = 0;
    std::string path;
    std::vector<uint8_t> bytes;  ///< up to 256
    bool operator==(const I2c_file &o) const {
        return bus == o.bus && address == o.address && path == o.path && bytes == o.bytes;
    }
};

/// A serial device name (KVSIM_SERIAL) and what is behind it: "pty" (a
/// pseudo-terminal whose other end is named on standard error) or a file.
struct Serial_port {
    std::string device, backing;
    bool operator==(const Serial_port &o) const { return device == o.device && backing == o.backing; }
};

/// A key of the window or the terminal view (KVSIM_KEYS) and the button line it presses.
struct Key_binding {
    std::string key;
    int gpio = 0;
    bool operator==(const Key_binding &o) const { return key == o.key && gpio == o.gpio; }
};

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
    // Devices on the stand-in's wires, inputs while it runs, and a scenario.
    std::vector<Button_line> buttons;
    std::vector<I2c_file> i2c_files;
    std::vector<Serial_port> serial_ports;
    std::string spi1_reply_path;   // empty: SPI 0.1 answers zeros
    std::vector<Key_binding> keys;
    std::string scenario_path;     // empty: no scenario
    std::string panel;             // the module on the wires; empty: the 2-inch module
};

/// The key names KVSIM_KEYS takes beside single letters and digits.
inline constexpr const char *Key_names[] = {"space", "enter", "tab", "left", "right", "up", "down"};

// The largest KVSIM_ZOOM taken: 16 already makes the landscape panel 5120 wide.
inline constexpr int Max_zoom = 16;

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

/// `value` in double quotes as a message shows it: bytes that are not printable
/// (and `"` and `\`) as \xNN; past 64 bytes cut, as `"first 64 bytes..." (N bytes)`.
std::string shown_value(const std::string &value);

/// The known setting nearest to `name` by edit distance (single-byte insertions,
/// deletions, substitutions; bytes added after a whole known name count half);
/// the first in read order on a tie.
std::string nearest_setting(const std::string &name);

/// One line for each KVSIM_ variable of `environment` (a null-terminated
/// NAME=VALUE list, as `environ`) that is not a setting of the stand-in:
/// kvsim: "NAME" ignored: not a setting of the stand-in; the nearest one is KNOWN
void report_unknown_settings(const char *const *environment);

}  // namespace sim
