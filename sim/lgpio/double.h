#pragma once
// The library double's own state as tests see it: the ordered record of every
// library call, faults, virtual time, the clock, the panel behind the lines and
// SPI device, and the lines' levels. Its observers (sim/watch/) never read it:
// they are handed the moment with each event (sim/lgpio/listener.h).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/lgpio/fnv1a.h"
#include "sim/lgpio/settings.h"
#include "sim/panel/panel_model.h"

namespace sim {

enum class Op {
    chip_open, claim_input, claim_output, gpio_read, gpio_write, spi_open, spi_write, i2c_open, tx_pwm, sleep,
    chip_close, gpio_free, get_mode, spi_close, i2c_close,
    other  // any other call of the header, named by Call::function
};

// One library call: its numeric arguments in call order (integers held exactly),
// the bytes of an SPI write, and what it returned.
struct Call {
    Op op;
    std::vector<double> args;
    std::vector<uint8_t> bytes;
    int result = 0;
    bool data_line = false;  // SPI writes: the data/command line was high
    std::string note;        // what the library did by itself, e.g. a line it claimed
    const char *function = nullptr;  // Op::other: the call's name
};

// One SPI write as the panel receives it: the data/command level and the bytes.
struct Transfer {
    bool data;
    std::vector<uint8_t> bytes;
    bool operator==(const Transfer &o) const { return data == o.data && bytes == o.bytes; }
};

// Back to power-on: every device present, no handle open, nothing claimed, the
// panel's memory black, the record empty and the clock at 0. Recording and
// virtual time keep their settings.
void reset();

// Keeps the call record in memory (off by default, so a long run does not grow).
void set_recording(bool on);
const std::vector<Call> &calls();
void clear_calls();

// The SPI writes of the record that sent bytes, with the level the data/command
// line had at each.
std::vector<Transfer> transfers();

// One record entry as text, as the trace file holds it.
std::string describe(const Call &call);

// Fault injection: "gpiochip0", "gpiochip4", "spidev0.0", "spidev0.1" or "i2c-1"
// present or absent.
void set_device_present(const std::string &device, bool present);

// A device outside the library (a button) drives the wire of input `gpio` to
// `level` (0 or 1), or lets it go (-1: back to its pull). A line claimed for
// alerts sees the edge on the clock: its reports go to its callback (from the
// library's own thread), its notification and the samples callback.
void drive_input(int gpio, int level);

// A device at `address` on I2C bus `bus` (1 is the one present), its registers
// from `registers` (up to 256 bytes, the rest 0): reads return them, writes are
// kept until reset. One already there is replaced.
void add_i2c_device(int bus, int address, const std::vector<uint8_t> &registers);
// The registers of the device at `address` on `bus` now, or empty without one.
std::vector<uint8_t> i2c_registers(int bus, int address);

// The devices of `settings` (KVSIM_BUTTONS, KVSIM_I2C, KVSIM_SERIAL,
// KVSIM_SPI1_REPLY) in place of those the environment gave, then reset(): as if
// the run had started with them.
void set_device_settings(const Settings &settings);

// Presses (or releases) the button KVSIM_BUTTONS puts on `gpio`: its line goes
// to its pressed level (or back to its released one), an edge on the clock. False
// when no button is on that line.
bool press_button(int gpio, bool pressed);

// Writes `byte` into register `reg` of the I2C device at `address` on `bus`:
// false when there is none.
bool set_i2c_register(int bus, int address, int reg, int byte);

// Runs `action` when the clock reaches `at` seconds: a pause stops there (in
// wall or virtual time), or the next library call runs it when a transfer took
// the clock past it; at once when the clock is there already.
void schedule(double at, std::function<void()> action);

// Ends the run now with `status`, every output finished as at KVSIM_FRAMES.
[[noreturn]] void end_run(int status);
// Every output finished (the listeners told of the end, the trace and standard
// output flushed), the process left running: for an end of its own.
void finish_outputs();

// Pauses add to the clock without taking wall time.
void set_virtual_time(bool on);
// Seconds of pauses and of SPI traffic on the wire since reset.
double clock();

// The panel and what it shows now (RGB565, 240 x 320 row-major).
const Panel_model &panel();
bool backlight_lit();
std::vector<uint16_t> shown();
// Frames completed since reset.
uint64_t frames();

// Level the header line's wire has now (what the panel sees): an output's level
// or its PWM waveform on the clock, inverted when active low; the pull-up of an
// input; the level a freed line kept; low for a line never claimed.
int line_level(int gpio);

}  // namespace sim
