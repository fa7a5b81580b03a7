// The wires' Value Change Dump, written as the stand-in's calls happen.
#include "sim/watch/vcd_file.h"

#include "sim/lgpio/listener.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

namespace sim {
namespace {

struct Wire_name {
    char id;           // the VCD's one-character identifier
    const char *name;  // the analyser channel's name
};

// In the order of the header's declarations, which is the order of the channels
// a viewer shows.
constexpr std::array<Wire_name, 6> Wire_names = {{
    {'!', "RST"}, {'"', "DC"}, {'#', "BL"}, {'$', "CS"}, {'%', "SCLK"}, {'&', "MOSI"},
}};

// The nearest step to a time in steps, which is never negative.
int64_t nearest(double steps) { return static_cast<int64_t>(steps + 0.5); }

// "00" to "99", for writing timestamps two digits at a time.
constexpr std::array<char, 200> Digit_pairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// Time units offered, coarsest first: the coarsest that still gives an eighth of
// an SPI bit one step keeps files and a viewer's sample count small.
constexpr std::array<int, 3> Units_ns = {100, 10, 1};

}  // namespace

Vcd_file::Vcd_file(Output_stream out, std::string path, uint64_t frames)
    : out_(std::move(out)), path_(std::move(path)), frames_wanted_(frames) {
    level_[CS] = 1;  // chip select idles high; every other wire starts low
    open_ = out_ != nullptr;
}

Vcd_file::~Vcd_file() { finish(last_clock_); }

int64_t Vcd_file::ticks(double seconds) const { return nearest(seconds * ticks_per_second_); }

void Vcd_file::start() {
    // A PWM requested before the time unit was chosen is timed again in it, and
    // its edges due at time 0 are starting levels.
    if (pwm_.running) {
        schedule_pwm();
    }
    run_pwm_to(0);
    started_ = true;
    char line[160];
    put("$version kavrendol, the stand-in of the GPIO library $end\n");
    put("$comment The panel's wires on the Raspberry Pi header, on the stand-in's clock:"
        " RST GPIO 22 (pin 15), DC GPIO 25 (pin 22), BL GPIO 24 (pin 18; the library claims it"
        " open drain, so its high phase is the module's pull-up), CS CE0 GPIO 8 (pin 24, active low),"
        " SCLK GPIO 11 (pin 23), MOSI GPIO 10 (pin 19); SPI most significant bit first $end\n");
    std::snprintf(line, sizeof line, "$timescale %d ns $end\n", unit_ns_);
    put(line);
    put("$scope module header $end\n");
    for (const Wire_name &w : Wire_names) {
        std::snprintf(line, sizeof line, "$var wire 1 %c %s $end\n", w.id, w.name);
        put(line);
    }
    put("$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n");
    for (std::size_t w = 0; w < Wire_names.size(); ++w) {
        const char change[] = {static_cast<char>('0' + level_[w]), Wire_names[w].id, '\n', '\0'};
        put(change);
    }
    put("$end\n");
    last_tick_ = 0;
}

// An event at `clock`: false when the file is closed; otherwise the clock is noted
// and, once time has moved, the header is written.
bool Vcd_file::at_event(double clock) {
    if (!open_) {
        return false;
    }
    last_clock_ = clock;
    if (!started_ && clock > 0) {
        start();
    }
    return true;
}

void Vcd_file::spi_opened(double clock, int baud, int mode) {
    if (baud <= 0 || !at_event(clock)) {
        return;
    }
    const double eighth_ns = 1e9 / baud / 8;
    if (!started_ && !unit_chosen_ && clock == 0) {
        unit_chosen_ = true;
        for (const int unit : Units_ns) {
            unit_ns_ = unit;
            if (unit <= eighth_ns) {
                break;
            }
        }
        ticks_per_second_ = 1e9 / unit_ns_;
    }
    if (eighth_ns < unit_ns_ && !warned_clock_) {
        warned_clock_ = true;
        std::fprintf(stderr, "kvsim: the VCD %s shows time in %d ns steps, too coarse for the SPI clock of %d Hz: "
                     "some of its edges fall together\n", printable(path_).c_str(), unit_ns_, baud);
    }
    set(ticks(clock), SCLK, (mode >> 1) & 1);
}

void Vcd_file::put(const char *text) {
    const std::size_t n = std::strlen(text);
    if (used_ + n > buffer_.size()) {
        flush_buffer();
    }
    if (n > buffer_.size()) {
        if (out_ && std::fwrite(text, 1, n, out_.get()) != n) {
            fail();
        }
        return;
    }
    std::memcpy(buffer_.data() + used_, text, n);
    used_ += n;
}

void Vcd_file::put_timestamp(int64_t tick) {
    // Written straight into the buffer from its last digit back, two at a time;
    // timestamps only grow, so their digit count only grows too.
    auto value = static_cast<uint64_t>(tick);
    while (value >= stamp_limit_ && stamp_digits_ < 19) {
        ++stamp_digits_;
        stamp_limit_ *= 10;
    }
    buffer_[used_++] = '#';
    char *digit = buffer_.data() + used_ + stamp_digits_;
    while (value >= 100) {
        const auto pair = static_cast<std::size_t>(value % 100) * 2;
        value /= 100;
        *--digit = Digit_pairs[pair + 1];
        *--digit = Digit_pairs[pair];
    }
    if (value >= 10) {
        *--digit = Digit_pairs[value * 2 + 1];
        *--digit = Digit_pairs[value * 2];
    } else {
        *--digit = static_cast<char>('0' + value);
    }
    used_ += stamp_digits_;
    buffer_[used_++] = '\n';
    last_tick_ = tick;
}

void Vcd_file::flush_buffer() {
    if (used_ != 0 && out_ && std::fwrite(buffer_.data(), 1, used_, out_.get()) != used_) {
        fail();
    }
    used_ = 0;
}

void Vcd_file::fail() {
    const int error = errno;
    std::fprintf(stderr, "kvsim: cannot write the VCD %s: %s\n", printable(path_).c_str(), write_reason(error).c_str());
    out_.reset();
    open_ = false;
}

void Vcd_file::write_change(int64_t tick, Wire wire, int level) {
    level_[wire] = level;
    if (!started_) {
        return;
    }
    // Room for a timestamp and one change.
    if (used_ + 32 > buffer_.size()) {
        flush_buffer();
    }
    if (tick > last_tick_) {
        put_timestamp(tick);
    }
    buffer_[used_++] = static_cast<char>('0' + level);
    buffer_[used_++] = Wire_names[wire].id;
    buffer_[used_++] = '\n';
}

void Vcd_file::set(int64_t tick, Wire wire, int level) {
    if (pwm_.running && pwm_.next_tick <= tick) {
        run_pwm_to(tick);
    }
    if (level_[wire] != level) {
        write_change(tick, wire, level);
    }
}

void Vcd_file::schedule_pwm() {
    if (pwm_.cycles != 0 && pwm_.cycle >= pwm_.cycles) {
        pwm_.running = false;
        return;
    }
    const double cycle_start = pwm_.start + static_cast<double>(pwm_.cycle) * pwm_.period;
    pwm_.next_tick = ticks(pwm_.next_high ? cycle_start : cycle_start + pwm_.high);
}

void Vcd_file::run_pwm_to(int64_t tick) {
    while (pwm_.running && pwm_.next_tick <= tick) {
        const int64_t due = pwm_.next_tick;
        int level = 0;
        if (pwm_.next_high) {
            level = pwm_.high > 0 ? 1 : 0;  // duty 0 never rises
            pwm_.next_high = false;
        } else {
            level = pwm_.high >= pwm_.period ? 1 : 0;  // duty 100 never falls
            pwm_.next_high = true;
            ++pwm_.cycle;
        }
        if (level_[BL] != level) {
            write_change(due, BL, level);
        }
        schedule_pwm();
        if (!pwm_.running && level_[BL] != 0) {
            // After its last cycle the library leaves the line low.
            write_change(due, BL, 0);
        }
    }
}

void Vcd_file::lines(double clock, int reset, int data_command, int backlight) {
    if (!at_event(clock)) {
        return;
    }
    const int64_t t = ticks(clock);
    set(t, RST, reset != 0);
    set(t, DC, data_command != 0);
    backlight_line_ = backlight != 0;
    if (!pwm_.running) {
        set(t, BL, backlight_line_);
    }
}

void Vcd_file::pwm(double clock, double frequency, double duty_percent, int offset_us, int cycles) {
    if (!at_event(clock)) {
        return;
    }
    const int64_t t = ticks(clock);
    run_pwm_to(t);
    pwm_ = Pwm{};
    if (frequency <= 0) {
        set(t, BL, backlight_line_);
        return;
    }
    pwm_.running = true;
    pwm_.start = clock + (offset_us > 0 ? offset_us * 1e-6 : 0);
    pwm_.period = 1 / frequency;
    pwm_.high = pwm_.period * std::fmin(std::fmax(duty_percent, 0.0), 100.0) / 100;
    pwm_.cycles = cycles > 0 ? static_cast<uint64_t>(cycles) : 0;
    schedule_pwm();
    if (started_) {
        run_pwm_to(t);
    }
}

void Vcd_file::transfer(double clock, int baud, int mode, const uint8_t *bytes, std::size_t count) {
    if (!open_ || baud <= 0 || count == 0) {
        return;
    }
    last_clock_ = clock;
    if (!started_) {
        start();
    }
    // Positions in the time unit, kept fractional so that the clock does not drift.
    const double t0 = clock * ticks_per_second_;
    const double bit = ticks_per_second_ / baud;
    const int idle = (mode >> 1) & 1;  // clock polarity
    const bool sample_on_lead = (mode & 1) == 0;  // clock phase 0: data ready before the leading edge
    set(nearest(t0), SCLK, idle);
    set(nearest(t0), CS, 0);
    const std::size_t bits = count * 8;
    for (std::size_t i = 0; i < bits; ++i) {
        const int level = (bytes[i >> 3] >> (7 - (i & 7))) & 1;
        const double lead = t0 + static_cast<double>(i) * bit + bit / 4;
        const int64_t lead_tick = nearest(lead);
        if (sample_on_lead) {
            if (i == 0) {
                set(nearest(t0), MOSI, level);
            }
        } else {
            set(lead_tick, MOSI, level);
        }
        set(lead_tick, SCLK, !idle);
        const int64_t trail_tick = nearest(lead + bit / 2);
        set(trail_tick, SCLK, idle);
        if (sample_on_lead && i + 1 < bits) {
            set(trail_tick, MOSI, (bytes[(i + 1) >> 3] >> (7 - ((i + 1) & 7))) & 1);
        }
    }
    set(nearest(t0 + static_cast<double>(bits) * bit - bit / 8), CS, 1);
    last_clock_ = clock + static_cast<double>(bits) / baud;
}

void Vcd_file::advance(double clock) {
    if (!open_) {
        return;
    }
    last_clock_ = clock;
    if (!started_) {
        start();
    }
    run_pwm_to(ticks(clock));
    flush_buffer();
    if (out_ && std::fflush(out_.get()) != 0) {
        fail();
    }
}

void Vcd_file::frame_pushed(double clock) {
    if (open_ && ++frames_ >= frames_wanted_) {
        finish(clock);
    }
}

void Vcd_file::finish(double clock) {
    if (!open_) {
        return;
    }
    if (!started_) {
        start();
    }
    const int64_t end = ticks(clock);
    run_pwm_to(end);
    if (used_ + 32 > buffer_.size()) {
        flush_buffer();
    }
    if (end > last_tick_) {
        put_timestamp(end);
    }
    flush_buffer();
    if (out_ && close_output_stream(out_.release()) != 0) {
        fail();
    }
    open_ = false;
}

std::unique_ptr<Vcd_file> open_vcd(const std::string &path, uint64_t frames) {
    Output_stream out = open_output_stream(path, "the VCD");
    if (!out) {
        return nullptr;
    }
    try {
        return std::make_unique<Vcd_file>(std::move(out), path, frames);
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "kvsim: out of memory: no VCD %s\n", path.c_str());
        return nullptr;
    }
}

namespace {

// The wires' VCD as a listener of the double: one at a time, KVSIM_VCD's or the
// one a test starts.
class Vcd_recording : public Listener {
public:
    std::unique_ptr<Vcd_file> file;

    void wires(const Moment &m) override {
        if (Vcd_file *v = open_file()) {
            v->lines(m.clock, m.reset_line, m.data_command_line, m.backlight_line);
        }
    }
    void backlight_pwm(const Moment &, double start, const Pwm_request &r) override {
        if (Vcd_file *v = open_file()) {
            v->pwm(start, r.frequency, r.duty_percent, r.offset_us, r.cycles);
        }
    }
    void spi_opened(const Moment &m, int baud, int mode) override {
        if (Vcd_file *v = open_file()) {
            v->spi_opened(m.clock, baud, mode);
        }
    }
    void transfer(const Moment &, const Wire_transfer &t) override {
        if (Vcd_file *v = open_file()) {
            v->transfer(t.start, t.baud, t.mode, t.bytes, t.count);
        }
    }
    void frame(const Moment &m) override {
        if (Vcd_file *v = open_file()) {
            v->frame_pushed(m.clock);
        }
    }
    void clock_ran(const Moment &m, bool) override {
        if (Vcd_file *v = open_file()) {
            v->advance(m.clock);
        }
    }
    void reset() override { file.reset(); }  // its clock has restarted

private:
    Vcd_file *open_file() const { return file && file->open() ? file.get() : nullptr; }
};

Vcd_recording &recording() {
    static Vcd_recording r;
    return r;
}

}  // namespace

bool start_vcd(const std::string &path, uint64_t frames) {
    Vcd_recording &r = recording();
    r.file.reset();  // ended first: a new VCD may take the same file
    r.file = open_vcd(path, frames);
    if (r.file) {
        add_listener(r);
        tell_wires(r);
    }
    return r.file != nullptr;
}

void end_vcd() { recording().file.reset(); }

Listener *vcd_start(const Settings &settings) {
    if (settings.vcd_path.empty()) {
        return nullptr;
    }
    Vcd_recording &r = recording();
    r.file = open_vcd(settings.vcd_path, settings.vcd_frames);
    return r.file ? &r : nullptr;
}

}  // namespace sim
