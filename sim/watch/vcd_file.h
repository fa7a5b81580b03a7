#pragma once
// A Value Change Dump of the panel's wires on the Raspberry Pi header, as a logic
// analyser clipped to them would record it, on the stand-in's clock (pauses plus
// SPI wire time): reset, data/command and backlight lines, and the SPI chip select,
// clock and data lines at the clock the SPI device was opened with.
//
// One wire per variable, named as analyser channels usually are: RST (GPIO 22),
// DC (GPIO 25), BL (GPIO 24), CS (CE0, GPIO 8, active low), SCLK (GPIO 11) and
// MOSI (GPIO 10). A transfer of n bytes fills exactly its n x 8 bit times: chip
// select falls at its start, each bit's clock pulse sits in the middle of its bit
// time, and chip select rises an eighth of a bit before the end, so transfers
// sent back to back stay apart as they do on a board. The file is written as the
// run goes, through a buffer of fixed size, and is flushed at every pause.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "sim/lgpio/output_file.h"
#include "sim/lgpio/settings.h"

namespace sim {

class Vcd_file {
public:
    // Writes into `out` until `frames` frames have been pushed; `path` names the
    // file in messages.
    Vcd_file(Output_stream out, std::string path, uint64_t frames);
    // Ends the file at the last time it was given.
    ~Vcd_file();
    Vcd_file(const Vcd_file &) = delete;
    Vcd_file &operator=(const Vcd_file &) = delete;

    // False once the file is complete or could not be written.
    bool open() const { return open_; }

    // What happens on the wires, each with the stand-in clock in seconds.
    // The SPI device opened with this clock and mode: the first one picks the
    // time unit, and the clock line idles at the mode's polarity.
    void spi_opened(double clock, int baud, int mode);
    // The levels the reset, data/command and backlight lines have now.
    void lines(double clock, int reset, int data_command, int backlight);
    // A PWM request on the backlight line (frequency 0 stops it).
    void pwm(double clock, double frequency, double duty_percent, int offset_us, int cycles);
    // An SPI transfer starting at `clock`, in SPI mode `mode` (0 to 3).
    void transfer(double clock, int baud, int mode, const uint8_t *bytes, std::size_t count);
    // The clock has run on to `clock` (a pause): the backlight's edges up to it
    // are written and the file flushed.
    void advance(double clock);
    // A frame has been pushed; the last one wanted ends the file.
    void frame_pushed(double clock);
    // Ends the file at `clock`.
    void finish(double clock);

    // The time unit chosen, in nanoseconds (1, 10 or 100).
    int unit_ns() const { return unit_ns_; }

private:
    enum Wire { RST, DC, BL, CS, SCLK, MOSI, Wire_count };

    struct Pwm {
        bool running = false;
        double start = 0;   // seconds: the first high phase begins
        double period = 0;  // seconds
        double high = 0;    // seconds of each period spent high
        uint64_t cycles = 0;  // 0: for ever
        uint64_t cycle = 0;   // the cycle the next edge belongs to
        bool next_high = true;  // the next edge is a rise
        int64_t next_tick = 0;  // when it falls due
    };

    void start();
    bool at_event(double clock);
    int64_t ticks(double seconds) const;
    void set(int64_t tick, Wire wire, int level);
    void write_change(int64_t tick, Wire wire, int level);
    void run_pwm_to(int64_t tick);
    void schedule_pwm();
    void put(const char *text);
    void put_timestamp(int64_t tick);
    void flush_buffer();
    void fail();

    Output_stream out_;
    std::string path_;
    uint64_t frames_wanted_;
    uint64_t frames_ = 0;
    bool open_ = true;
    bool started_ = false;
    int unit_ns_ = 1;
    double ticks_per_second_ = 1e9;
    double last_clock_ = 0;
    int64_t last_tick_ = -1;  // the last timestamp written
    std::size_t stamp_digits_ = 1;  // its decimal digits
    uint64_t stamp_limit_ = 10;     // the first timestamp with more
    std::array<int, Wire_count> level_{};
    int backlight_line_ = 0;  // the backlight line's own level, shown while no PWM runs
    Pwm pwm_;
    bool unit_chosen_ = false;
    bool warned_clock_ = false;
    std::array<char, 1 << 16> buffer_{};
    std::size_t used_ = 0;
};

// Opens `path` as a stream output (any path kind) for a VCD of the first `frames`
// frames; null, with a message, when it cannot be written.
std::unique_ptr<Vcd_file> open_vcd(const std::string &path, uint64_t frames);

// A VCD of the wires written at `path`, as KVSIM_VCD does, from now (its time is
// the clock's) until `frames` frames have been pushed, end_vcd() or reset();
// false when the file cannot be written.
bool start_vcd(const std::string &path, uint64_t frames);
void end_vcd();

class Listener;
// The VCD that KVSIM_VCD and KVSIM_VCD_FRAMES ask for, opened as the double starts:
// its listener, or null when none is asked for or it cannot be written.
Listener *vcd_start(const Settings &settings);

}  // namespace sim
