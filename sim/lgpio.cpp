// The stand-in's GPIO library calls over one modelled Raspberry Pi header, SPI
// device 0.0 and I2C bus 1, with the panel wired to the header and the SPI device.
#include <lgpio.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "sim/output_file.h"
#include "sim/panel_model.h"
#include "sim/settings.h"
#include "sim/vcd_file.h"
#include "sim/sim.h"
#include "sim/watch.h"

namespace sim {
namespace {

constexpr int Header_lines = 54;
constexpr int Reset_line = 22;
constexpr int Data_command_line = 25;
constexpr int Backlight_line = 24;

// The library's PWM limits, in Hz.
constexpr double Pwm_lowest = 0.1;
constexpr double Pwm_highest = 10000;
// PWM queue entries left after a first request on a line, and after a second
// one replaced the pending request.
constexpr int Pwm_first_free = 9;
constexpr int Pwm_replaced_free = 8;
// lgSpiWrite's own limit, and the largest transfer spidev takes with the buffer
// size Raspberry Pi OS gives it.
constexpr int Spi_most_bytes = 65536;
constexpr int Spidev_buffer = 4096;
constexpr int I2c_highest_address = 0x7F;

struct Line {
    enum class Mode { unclaimed, input, output } mode = Mode::unclaimed;
    int owner = -1;  // the chip handle that holds the claim
    int level = 0;
    int flags = 0;
    float pwm_frequency = 0;  // 0: no PWM
    float pwm_duty = 0;
};

struct Spi_device {
    int device, channel, baud, flags;
};

// One entry of the library's handle pool: chips, SPI and I2C devices share it.
struct Handle {
    enum class Kind { chip, spi, i2c } kind;
    bool open = true;  // a closed entry's number is free for the next open
    int chip = 0;
    Spi_device spi{};
    bool clock_noted = false;  // SPI: a clock above the controller's limit is noted once
    int i2c_address = 0;
};

struct State {
    Settings settings = read_settings();
    bool chip0 = true, chip4 = true, spidev00 = true, i2c1 = true;
    std::vector<Handle> handles;
    std::vector<Line> lines = std::vector<Line>(Header_lines);
    Panel_model panel;
    bool recording = false;
    bool virtual_time = settings.virtual_time;
    std::vector<Call> record;
    double clock = 0;
    uint64_t frames = 0;
    std::vector<uint16_t> image;  // scratch for the shown image
    Output_stream trace_file;
    std::FILE *trace = nullptr;  // the trace file, or standard error
    Output_stream usage;
    uint64_t pauses = 0;
    std::unique_ptr<Vcd_file> vcd;  // the wires' VCD, while it is written

    State() {
        watch_start(settings);
        apply_missing();
        open_usage();
        if (settings.trace_path == "-") {
            trace = stderr;
        } else if (!settings.trace_path.empty()) {
            trace_file = open_output_stream(settings.trace_path, "the trace");
            trace = trace_file.get();
        }
        if (!settings.vcd_path.empty()) {
            vcd = open_vcd(settings.vcd_path, settings.vcd_frames);
        }
    }

    void open_usage() {
        if (!settings.usage_path.empty()) {
            usage = open_output_stream(settings.usage_path, "the usage report");
        }
    }

    void apply_missing() {
        for (const std::string &d : settings.missing) {
            set_present(d, false);
        }
    }

    bool set_present(const std::string &device, bool present) {
        if (device == "gpiochip0") chip0 = present;
        else if (device == "gpiochip4") chip4 = present;
        else if (device == "spidev0.0") spidev00 = present;
        else if (device == "i2c-1") i2c1 = present;
        else return false;
        return true;
    }
};

State &state() {
    static State s;
    return s;
}

// The panel's start-up waits observed during the last call, in the trace after it.
void trace_panel_waits() {
    State &s = state();
    if (!s.panel.has_observed_waits()) {
        return;
    }
    for (const Observed_wait &w : s.panel.take_observed_waits()) {
        if (s.trace) {
            const Start_up_wait_info &info = Start_up_wait_table[static_cast<std::size_t>(w.wait)];
            std::fprintf(s.trace, "panel: %s %.3f ms (minimum %.3f ms)%s\n", info.name, w.seconds * 1e3,
                         info.minimum_seconds * 1e3, w.short_of_minimum() ? ", shorter" : "");
        }
    }
}

// A device's first transfer at a clock above what the controller's writes are
// specified for, in the trace after the call: the panel still takes the bytes.
void note_clock_limit(int handle) {
    State &s = state();
    Handle &h = s.handles[handle];
    if (h.clock_noted || h.spi.baud <= Write_clock_limit) {
        return;
    }
    h.clock_noted = true;
    if (s.trace) {
        std::fprintf(s.trace, "panel: SPI clock %.3f MHz above the controller's %.3f MHz write limit\n", h.spi.baud / 1e6,
                     Write_clock_limit / 1e6);
    }
}

// What the library did by itself in a call (a line it claimed), for the record.
struct Claimed_by_library {
    int gpio = -1;
    bool output = false;
    int flags = 0;
};

std::string library_claim_note(const Claimed_by_library &claimed) {
    if (claimed.gpio < 0) {
        return {};
    }
    char text[96];
    std::snprintf(text, sizeof text, "the library claimed GPIO %d as an %s%s", claimed.gpio,
                  claimed.output ? "output" : "input", (claimed.flags & LG_SET_OPEN_DRAIN) ? ", open drain (flags 8)" : "");
    return text;
}

int record_call(Op op, int result, std::initializer_list<double> args, const char *bytes, int count,
                const Claimed_by_library &claimed = {}) {
    State &s = state();
    if (s.recording || s.trace) {
        Call call{op, std::vector<double>(args), {}, result, line_level(Data_command_line) != 0,
                  library_claim_note(claimed)};
        if (bytes != nullptr && count > 0) {
            call.bytes.assign(reinterpret_cast<const uint8_t *>(bytes),
                              reinterpret_cast<const uint8_t *>(bytes) + count);
        }
        if (s.trace) {
            std::fprintf(s.trace, "%s\n", describe(call).c_str());
        }
        if (s.recording) {
            s.record.push_back(std::move(call));
        }
    }
    trace_panel_waits();
    return result;
}

// Records a call without data bytes; every argument is held as a double.
template <class... Args>
int log_call(Op op, int result, Args... args) {
    return record_call(op, result, {static_cast<double>(args)...}, nullptr, 0);
}

template <class... Args>
int log_call_claimed(Op op, int result, const Claimed_by_library &claimed, Args... args) {
    return record_call(op, result, {static_cast<double>(args)...}, nullptr, 0, claimed);
}

const Handle *find_handle(int handle, Handle::Kind kind) {
    const std::vector<Handle> &pool = state().handles;
    if (handle < 0 || handle >= static_cast<int>(pool.size()) || !pool[handle].open || pool[handle].kind != kind) {
        return nullptr;
    }
    return &pool[handle];
}

bool valid_chip(int handle) { return find_handle(handle, Handle::Kind::chip) != nullptr; }

// The lowest free number, whatever kind of device had it before.
int new_handle(const Handle &h) {
    std::vector<Handle> &pool = state().handles;
    for (std::size_t i = 0; i < pool.size(); ++i) {
        if (!pool[i].open) {
            pool[i] = h;
            return static_cast<int>(i);
        }
    }
    pool.push_back(h);
    return static_cast<int>(pool.size()) - 1;
}

bool valid_line(int gpio) { return gpio >= 0 && gpio < Header_lines; }

// The wires' VCD while it is being written, else null.
Vcd_file *vcd() {
    const std::unique_ptr<Vcd_file> &v = state().vcd;
    return v && v->open() ? v.get() : nullptr;
}

// Tells the panel the level of its reset line (the data/command line's level goes
// with each SPI write instead) and the VCD the levels of all three lines.
void update_panel_lines() {
    state().panel.set_reset_line(line_level(Reset_line) != 0);
    if (Vcd_file *v = vcd()) {
        v->lines(state().clock, line_level(Reset_line), line_level(Data_command_line), line_level(Backlight_line));
    }
}

// Resident memory in KiB, from /proc/self/statm (pages), read without allocating
// so that measuring does not itself change what is measured.
long resident_kib() {
    const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    char text[128] = {};
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    long size = 0, resident = 0;
    if (n <= 0 || std::sscanf(text, "%ld %ld", &size, &resident) != 2) {
        return -1;
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Open file descriptors: the entries of /proc/self/fd, less "." and ".." and the
// one this count opens, read with getdents64 into a stack buffer (no allocation).
long open_descriptors() {
    const int dir = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return -1;
    }
    alignas(8) char buffer[4096];
    long entries = 0;
    for (;;) {
        const long n = syscall(SYS_getdents64, dir, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        for (long at = 0; at < n;) {
            // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
            uint16_t length = 0;
            std::memcpy(&length, buffer + at + 16, sizeof length);
            ++entries;
            at += length;
        }
    }
    close(dir);
    return entries - 3;
}

void report_usage() {
    State &s = state();
    ++s.pauses;
    if (s.usage) {
        try {
            s.panel.shown(backlight_lit(), s.image);
        } catch (const std::bad_alloc &) {
            std::fprintf(stderr, "kvsim: out of memory: no usage line for pause %llu\n",
                         static_cast<unsigned long long>(s.pauses));
            return;
        }
        const uint32_t shown_hash = fnv1a(s.image.data(), s.image.size() * sizeof s.image[0]);
        std::fprintf(s.usage.get(), "pause %llu clock %.6f frames %llu shown %08X rss_kb %ld fds %ld\n",
                     static_cast<unsigned long long>(s.pauses), s.clock, static_cast<unsigned long long>(s.frames),
                     shown_hash, resident_kib(), open_descriptors());
        std::fflush(s.usage.get());
    }
}

// Ends the run the settings ask to end, with the trace and standard output flushed.
[[noreturn]] void end_process() {
    if (watching()) {
        watch_finish();
    }
    std::fflush(nullptr);
    std::exit(0);
}

void frame_done() {
    State &s = state();
    ++s.frames;
    if (Vcd_file *v = vcd()) {
        v->frame_pushed(s.clock);
    }
    if (!s.settings.png_path.empty()) {
        // Out of memory costs this frame its PNG, not the run.
        try {
            s.panel.shown(backlight_lit(), s.image);
            write_png(frame_path(s.settings.png_path, s.frames), s.image, s.settings.png_rotate);
        } catch (const std::bad_alloc &) {
            std::fprintf(stderr, "kvsim: out of memory: no PNG for frame %llu\n",
                         static_cast<unsigned long long>(s.frames));
        }
    }
    if (s.trace) {
        std::fprintf(s.trace, "frame %llu\n", static_cast<unsigned long long>(s.frames));
    }
    if (watching()) {
        watch_frame();
    }
    if (s.settings.exit_after_frames != 0 && s.frames >= s.settings.exit_after_frames) {
        end_process();
    }
}

// Tells the panel the clock, then the levels of its lines.
void panel_lines_changed() {
    state().panel.set_time(state().clock);
    update_panel_lines();
    if (watching()) {
        watch_lines();
    }
}

// Why a call cannot use `gpio` through `handle`, or 0 when it can.
int line_refusal(int handle, int gpio) {
    if (!valid_chip(handle)) {
        return LG_BAD_HANDLE;
    }
    if (!valid_line(gpio)) {
        return LG_BAD_GPIO_NUMBER;
    }
    const Line &l = state().lines[gpio];
    if (l.owner >= 0 && l.owner != handle) {
        return LG_GPIO_BUSY;
    }
    return 0;
}

bool held_as(int handle, int gpio, Line::Mode mode) {
    const Line &l = state().lines[gpio];
    return l.owner == handle && l.mode == mode;
}

// Claims `gpio` through `handle` in a direction: an output starts at `level`, an
// input stops any PWM on the line.
void take_line(int handle, int gpio, Line::Mode mode, int flags, int level) {
    Line &l = state().lines[gpio];
    l.owner = handle;
    l.mode = mode;
    l.flags = flags;
    l.level = mode == Line::Mode::output && level != 0 ? 1 : 0;
    if (mode == Line::Mode::input) {
        l.pwm_frequency = l.pwm_duty = 0;
    }
    panel_lines_changed();
}

// A claim in the line's present direction through the same handle changes
// nothing; one in the other direction claims it again.
int claim(Op op, int handle, int lFlags, int gpio, int level) {
    const Line::Mode mode = op == Op::claim_output ? Line::Mode::output : Line::Mode::input;
    const int result = line_refusal(handle, gpio);
    if (result == 0 && !held_as(handle, gpio, mode)) {
        take_line(handle, gpio, mode, lFlags, level);
    }
    if (op == Op::claim_output) {
        return log_call(op, result, handle, lFlags, gpio, level);
    }
    return log_call(op, result, handle, lFlags, gpio);
}

}  // namespace

void reset() {
    State &s = state();
    s.chip0 = s.chip4 = s.spidev00 = s.i2c1 = true;
    s.apply_missing();
    s.handles.clear();
    s.lines.assign(Header_lines, Line{});
    s.clock = 0;
    s.panel.set_time(0);
    s.panel.set_reset_line(false);
    s.panel.power_on();
    s.record.clear();
    s.frames = 0;
    s.vcd.reset();  // its clock has restarted
}

void set_recording(bool on) { state().recording = on; }

bool start_vcd(const std::string &path, uint64_t frames) {
    State &s = state();
    s.vcd = open_vcd(path, frames);
    if (s.vcd) {
        s.vcd->lines(s.clock, line_level(Reset_line), line_level(Data_command_line), line_level(Backlight_line));
    }
    return s.vcd != nullptr;
}

void end_vcd() { state().vcd.reset(); }
const std::vector<Call> &calls() { return state().record; }
void clear_calls() { state().record.clear(); }

std::vector<Transfer> transfers() {
    std::vector<Transfer> out;
    for (const Call &c : state().record) {
        if (c.op == Op::spi_write && c.result >= 0) {
            out.push_back({c.data_line, c.bytes});
        }
    }
    return out;
}

void set_device_present(const std::string &device, bool present) {
    if (!state().set_present(device, present)) {
        std::fprintf(stderr, "kvsim: unknown device %s\n", device.c_str());
    }
}

void set_virtual_time(bool on) { state().virtual_time = on; }
double clock() { return state().clock; }
const Panel_model &panel() { return state().panel; }

// Lit while the line is an output whose high phase reaches the module: PWM with
// some duty, or a steady high. On an open-drain line (as the library claims a
// PWM line by itself) the high phase is the module's pull-up.
bool backlight_lit() {
    const Line &l = state().lines[Backlight_line];
    if (l.mode != Line::Mode::output) {
        return false;
    }
    const bool pwm = l.pwm_frequency > 0 && l.pwm_duty > 0;
    return pwm || l.level != 0;
}

std::vector<uint16_t> shown() {
    std::vector<uint16_t> out;
    state().panel.shown(backlight_lit(), out);
    return out;
}

uint64_t frames() { return state().frames; }

int line_level(int gpio) {
    if (!valid_line(gpio)) {
        return 0;
    }
    const Line &l = state().lines[gpio];
    switch (l.mode) {
    case Line::Mode::output: return l.level;
    case Line::Mode::input: return (l.flags & LG_SET_PULL_UP) ? 1 : 0;
    default: return 0;
    }
}

}  // namespace sim

using sim::Op;

extern "C" {

int lgGpiochipOpen(int gpioDev) {
    sim::State &s = sim::state();
    int result = LG_CANNOT_OPEN_CHIP;
    if (gpioDev < 0) {
        result = LG_BAD_GPIOCHIP;
    } else if ((gpioDev == 0 && s.chip0) || (gpioDev == 4 && s.chip4)) {
        sim::Handle h{sim::Handle::Kind::chip};
        h.chip = gpioDev;
        result = sim::new_handle(h);
    }
    return sim::log_call(Op::chip_open, result, gpioDev);
}

int lgGpioClaimInput(int handle, int lFlags, int gpio) { return sim::claim(Op::claim_input, handle, lFlags, gpio, 0); }

int lgGpioClaimOutput(int handle, int lFlags, int gpio, int level) {
    return sim::claim(Op::claim_output, handle, lFlags, gpio, level);
}

// An unclaimed line is claimed as an input by the read itself.
int lgGpioRead(int handle, int gpio) {
    int result = sim::line_refusal(handle, gpio);
    sim::Claimed_by_library claimed;
    if (result == 0) {
        if (sim::state().lines[gpio].owner != handle) {
            sim::take_line(handle, gpio, sim::Line::Mode::input, 0, 0);
            claimed = {gpio, false, 0};
        }
        result = sim::line_level(gpio);
    }
    return sim::log_call_claimed(Op::gpio_read, result, claimed, handle, gpio);
}

// An unclaimed or input line is claimed as an output at that level by the write.
int lgGpioWrite(int handle, int gpio, int level) {
    const int result = sim::line_refusal(handle, gpio);
    sim::Claimed_by_library claimed;
    if (result == 0) {
        if (!sim::held_as(handle, gpio, sim::Line::Mode::output)) {
            sim::take_line(handle, gpio, sim::Line::Mode::output, 0, level);
            claimed = {gpio, true, 0};
        } else {
            sim::state().lines[gpio].level = level != 0 ? 1 : 0;
            sim::panel_lines_changed();
        }
    }
    return sim::log_call_claimed(Op::gpio_write, result, claimed, handle, gpio, level);
}

int lgSpiOpen(int spiDev, int spiChan, int spiBaud, int spiFlags) {
    sim::State &s = sim::state();
    int result = LG_SPI_OPEN_FAILED;
    if (spiDev == 0 && spiChan == 0 && s.spidev00) {
        if (spiBaud <= 0) {
            result = LG_SPI_IOCTL_FAILED;  // spidev refuses a speed of 0
        } else {
            sim::Handle h{sim::Handle::Kind::spi};
            h.spi = {spiDev, spiChan, spiBaud, spiFlags};
            result = sim::new_handle(h);
            if (sim::Vcd_file *v = sim::vcd()) {
                v->spi_opened(s.clock, spiBaud, spiFlags & 3);
            }
        }
    }
    return sim::log_call(Op::spi_open, result, spiDev, spiChan, spiBaud, spiFlags);
}

int lgSpiWrite(int handle, const char *txBuf, int count) {
    sim::State &s = sim::state();
    int result = count;
    const sim::Handle *h = nullptr;
    if (count <= 0 || count > sim::Spi_most_bytes) {
        result = LG_BAD_SPI_COUNT;
    } else if ((h = sim::find_handle(handle, sim::Handle::Kind::spi)) == nullptr) {
        result = LG_BAD_HANDLE;
    } else if (txBuf == nullptr || count > sim::Spidev_buffer) {
        result = LG_SPI_XFER_FAILED;  // the kernel refuses it; nothing goes out
    } else {
        const sim::Spi_device &d = h->spi;
        s.panel.set_time(s.clock);
        if (sim::Vcd_file *v = sim::vcd()) {
            v->transfer(s.clock, d.baud, d.flags & 3, reinterpret_cast<const uint8_t *>(txBuf), static_cast<std::size_t>(count));
        }
        s.clock += count * 8.0 / d.baud;
        // The controller samples in SPI mode 0 (mode 3 works too); other modes
        // shift every bit and the panel sees noise, modelled as nothing received.
        const int mode = d.flags & 3;
        if (mode == 0 || mode == 3) {
            const uint64_t before = s.panel.windows_filled();
            s.panel.receive(sim::line_level(sim::Data_command_line) != 0,
                            reinterpret_cast<const uint8_t *>(txBuf), static_cast<std::size_t>(count));
            const uint64_t filled = s.panel.windows_filled() - before;
            if (sim::watching()) {
                sim::watch_transfer();
            }
            sim::record_call(Op::spi_write, result, {double(handle), double(count)}, txBuf, count);
            sim::note_clock_limit(handle);
            for (uint64_t i = 0; i < filled; ++i) {
                sim::frame_done();
            }
            return result;
        }
    }
    return sim::record_call(Op::spi_write, result, {double(handle), double(count)}, txBuf, result > 0 ? count : 0);
}

int lgSpiClose(int handle) {
    sim::State &s = sim::state();
    int result = LG_BAD_HANDLE;
    if (sim::find_handle(handle, sim::Handle::Kind::spi) != nullptr) {
        s.handles[handle].open = false;
        result = 0;
    }
    return sim::log_call(Op::spi_close, result, handle);
}

int lgI2cOpen(int i2cDev, int i2cAddr, int i2cFlags) {
    sim::State &s = sim::state();
    int result = 0;
    if (i2cAddr < 0 || i2cAddr > sim::I2c_highest_address) {
        result = LG_BAD_I2C_ADDR;
    } else if (i2cFlags != 0) {
        result = LG_BAD_I2C_FLAGS;
    } else if (i2cDev != 1 || !s.i2c1) {
        result = LG_BAD_I2C_BUS;
    } else {
        sim::Handle h{sim::Handle::Kind::i2c};
        h.i2c_address = i2cAddr;
        result = sim::new_handle(h);
    }
    return sim::log_call(Op::i2c_open, result, i2cDev, i2cAddr, i2cFlags);
}

// Frequency and duty are checked before the handle. A line that is not an output
// of this handle is claimed by the library itself, open drain.
int lgTxPwm(int handle, int gpio, float pwmFrequency, float pwmDutyCycle, int pwmOffset, int pwmCycles) {
    int result = 0;
    sim::Claimed_by_library claimed;
    if (pwmFrequency != 0 && !(pwmFrequency >= sim::Pwm_lowest && pwmFrequency <= sim::Pwm_highest)) {
        result = LG_BAD_PWM_FREQ;
    } else if (!(pwmDutyCycle >= 0 && pwmDutyCycle <= 100)) {
        result = LG_BAD_PWM_DUTY;
    } else if ((result = sim::line_refusal(handle, gpio)) == 0) {
        if (!sim::held_as(handle, gpio, sim::Line::Mode::output)) {
            sim::take_line(handle, gpio, sim::Line::Mode::output, LG_SET_OPEN_DRAIN, 0);
            claimed = {gpio, true, LG_SET_OPEN_DRAIN};
        }
        sim::Line &l = sim::state().lines[gpio];
        if (pwmFrequency == 0) {
            l.pwm_frequency = l.pwm_duty = 0;
        } else {
            result = l.pwm_frequency > 0 ? sim::Pwm_replaced_free : sim::Pwm_first_free;
            l.pwm_frequency = pwmFrequency;
            l.pwm_duty = pwmDutyCycle;
        }
        if (sim::Vcd_file *v = sim::vcd(); v && gpio == sim::Backlight_line) {
            v->pwm(sim::state().clock, pwmFrequency, pwmDutyCycle, pwmOffset, pwmCycles);
        }
        if (sim::watching()) {
            sim::watch_lines();  // the backlight may have gone dark or lit
        }
    }
    return sim::log_call_claimed(Op::tx_pwm, result, claimed, handle, gpio, pwmFrequency, pwmDutyCycle, pwmOffset,
                                 pwmCycles);
}

void lguSleep(double sleepSecs) {
    sim::State &s = sim::state();
    sim::log_call(Op::sleep, 0, sleepSecs);
    if (!(sleepSecs > 0)) {
        return;
    }
    s.clock += sleepSecs;
    if (sim::Vcd_file *v = sim::vcd()) {
        v->advance(s.clock);
    }
    sim::report_usage();
    if (s.settings.exit_after_seconds > 0 && s.clock >= s.settings.exit_after_seconds) {
        sim::end_process();
    }
    if (sim::watching()) {
        sim::watch_pause(sleepSecs, s.virtual_time);
    } else if (!s.virtual_time) {
        timespec ts{};
        ts.tv_sec = static_cast<time_t>(sleepSecs);
        ts.tv_nsec = static_cast<long>((sleepSecs - std::floor(sleepSecs)) * 1e9);
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
    }
}

}  // extern "C"
