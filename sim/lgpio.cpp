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
#include <string>
#include <vector>

#include "sim/output_file.h"
#include "sim/panel_model.h"
#include "sim/settings.h"
#include "sim/vcd_file.h"
#include "sim/sim.h"

namespace sim {
namespace {

constexpr int Header_lines = 54;
constexpr int Reset_line = 22;
constexpr int Data_command_line = 25;
constexpr int Backlight_line = 24;

struct Line {
    enum class Mode { unclaimed, input, output } mode = Mode::unclaimed;
    int level = 0;
    int flags = 0;
    float pwm_frequency = 0;
    float pwm_duty = 0;
};

struct Spi_device {
    int device, channel, baud, flags;
};

struct State {
    Settings settings = read_settings();
    bool chip0 = true, chip4 = true, spidev00 = true, i2c1 = true;
    std::vector<int> chips;         // handle -> chip number
    std::vector<Spi_device> spis;   // handle -> device
    std::vector<int> i2cs;          // handle -> address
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

int record_call(Op op, int result, std::initializer_list<double> args, const char *bytes, int count) {
    State &s = state();
    if (!s.recording && !s.trace) {
        return result;
    }
    Call call{op, std::vector<double>(args), {}, result, line_level(Data_command_line) != 0};
    if (bytes != nullptr && count > 0) {
        call.bytes.assign(reinterpret_cast<const uint8_t *>(bytes), reinterpret_cast<const uint8_t *>(bytes) + count);
    }
    if (s.trace) {
        std::fprintf(s.trace, "%s\n", describe(call).c_str());
    }
    if (s.recording) {
        s.record.push_back(std::move(call));
    }
    return result;
}

// Records a call without data bytes; every argument is held as a double.
template <class... Args>
int log_call(Op op, int result, Args... args) {
    return record_call(op, result, {static_cast<double>(args)...}, nullptr, 0);
}

bool valid_chip(int handle) { return handle >= 0 && handle < static_cast<int>(state().chips.size()); }

bool valid_line(int gpio) { return gpio >= 0 && gpio < Header_lines; }

// The wires' VCD while it is being written, else null.
Vcd_file *vcd() {
    const std::unique_ptr<Vcd_file> &v = state().vcd;
    return v && v->open() ? v.get() : nullptr;
}

// Tells the panel the levels of the two lines it listens to.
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
        s.panel.shown(backlight_lit(), s.image);
        const uint32_t shown_hash = fnv1a(s.image.data(), s.image.size() * sizeof s.image[0]);
        std::fprintf(s.usage.get(), "pause %llu clock %.6f frames %llu shown %08X rss_kb %ld fds %ld\n",
                     static_cast<unsigned long long>(s.pauses), s.clock, static_cast<unsigned long long>(s.frames),
                     shown_hash, resident_kib(), open_descriptors());
        std::fflush(s.usage.get());
    }
}

// Ends the run the settings ask to end, with the trace and standard output flushed.
[[noreturn]] void end_process() {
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
        s.panel.shown(backlight_lit(), s.image);
        write_png(frame_path(s.settings.png_path, s.frames), s.image, s.settings.png_rotate);
    }
    if (s.trace) {
        std::fprintf(s.trace, "frame %llu\n", static_cast<unsigned long long>(s.frames));
    }
    if (s.settings.exit_after_frames != 0 && s.frames >= s.settings.exit_after_frames) {
        end_process();
    }
}

int claim(Op op, int handle, int lFlags, int gpio, int level) {
    State &s = state();
    int result = 0;
    if (!valid_chip(handle)) {
        result = LG_BAD_HANDLE;
    } else if (!valid_line(gpio)) {
        result = LG_BAD_PARAMETER;
    } else if (s.lines[gpio].mode != Line::Mode::unclaimed) {
        result = LG_GPIO_IN_USE;
    } else {
        Line &l = s.lines[gpio];
        l.mode = op == Op::claim_output ? Line::Mode::output : Line::Mode::input;
        l.flags = lFlags;
        l.level = level != 0 ? 1 : 0;
        update_panel_lines();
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
    s.chips.clear();
    s.spis.clear();
    s.i2cs.clear();
    s.lines.assign(Header_lines, Line{});
    s.panel.set_reset_line(false);
    s.panel.power_on();
    s.record.clear();
    s.clock = 0;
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

bool backlight_lit() {
    const Line &l = state().lines[Backlight_line];
    const bool pwm = l.pwm_frequency > 0 && l.pwm_duty > 0;
    const bool driven_high = l.mode == Line::Mode::output && l.level != 0;
    return pwm || driven_high;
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
    const bool present = (gpioDev == 0 && s.chip0) || (gpioDev == 4 && s.chip4);
    int result = LG_CANNOT_OPEN_CHIP;
    if (present) {
        result = static_cast<int>(s.chips.size());
        s.chips.push_back(gpioDev);
    }
    return sim::log_call(Op::chip_open, result, gpioDev);
}

int lgGpioClaimInput(int handle, int lFlags, int gpio) { return sim::claim(Op::claim_input, handle, lFlags, gpio, 0); }

int lgGpioClaimOutput(int handle, int lFlags, int gpio, int level) {
    return sim::claim(Op::claim_output, handle, lFlags, gpio, level);
}

int lgGpioRead(int handle, int gpio) {
    sim::State &s = sim::state();
    int result = 0;
    if (!sim::valid_chip(handle)) {
        result = LG_BAD_HANDLE;
    } else if (!sim::valid_line(gpio) || s.lines[gpio].mode == sim::Line::Mode::unclaimed) {
        result = LG_BAD_PARAMETER;
    } else {
        result = sim::line_level(gpio);
    }
    return sim::log_call(Op::gpio_read, result, handle, gpio);
}

int lgGpioWrite(int handle, int gpio, int level) {
    sim::State &s = sim::state();
    int result = 0;
    if (!sim::valid_chip(handle)) {
        result = LG_BAD_HANDLE;
    } else if (!sim::valid_line(gpio) || s.lines[gpio].mode != sim::Line::Mode::output) {
        result = LG_GPIO_NOT_OUTPUT;
    } else {
        s.lines[gpio].level = level != 0 ? 1 : 0;
        sim::update_panel_lines();
    }
    return sim::log_call(Op::gpio_write, result, handle, gpio, level);
}

int lgSpiOpen(int spiDev, int spiChan, int spiBaud, int spiFlags) {
    sim::State &s = sim::state();
    int result = LG_SPI_OPEN_FAILED;
    if (spiDev == 0 && spiChan == 0 && s.spidev00 && spiBaud > 0) {
        result = static_cast<int>(s.spis.size());
        s.spis.push_back({spiDev, spiChan, spiBaud, spiFlags});
        if (sim::Vcd_file *v = sim::vcd()) {
            v->spi_opened(s.clock, spiBaud, spiFlags & 3);
        }
    }
    return sim::log_call(Op::spi_open, result, spiDev, spiChan, spiBaud, spiFlags);
}

int lgSpiWrite(int handle, const char *txBuf, int count) {
    sim::State &s = sim::state();
    int result = count;
    if (handle < 0 || handle >= static_cast<int>(s.spis.size())) {
        result = LG_BAD_HANDLE;
    } else if (txBuf == nullptr || count < 0) {
        result = LG_BAD_PARAMETER;
    } else {
        const sim::Spi_device &d = s.spis[handle];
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
            sim::record_call(Op::spi_write, result, {double(handle), double(count)}, txBuf, count);
            for (uint64_t i = 0; i < filled; ++i) {
                sim::frame_done();
            }
            return result;
        }
    }
    return sim::record_call(Op::spi_write, result, {double(handle), double(count)}, txBuf, result > 0 ? count : 0);
}

int lgI2cOpen(int i2cDev, int i2cAddr, int i2cFlags) {
    sim::State &s = sim::state();
    int result = 0;
    if (i2cFlags != 0) {
        result = LG_BAD_I2C_FLAGS;
    } else if (i2cDev != 1 || !s.i2c1 || i2cAddr < 0 || i2cAddr > 0x7F) {
        result = LG_I2C_OPEN_FAILED;
    } else {
        result = static_cast<int>(s.i2cs.size());
        s.i2cs.push_back(i2cAddr);
    }
    return sim::log_call(Op::i2c_open, result, i2cDev, i2cAddr, i2cFlags);
}

int lgTxPwm(int handle, int gpio, float pwmFrequency, float pwmDutyCycle, int pwmOffset, int pwmCycles) {
    sim::State &s = sim::state();
    int result = 0;
    if (!sim::valid_chip(handle)) {
        result = LG_BAD_HANDLE;
    } else if (!sim::valid_line(gpio) || pwmFrequency < 0 || pwmDutyCycle < 0 || pwmDutyCycle > 100) {
        result = LG_BAD_PARAMETER;
    } else {
        sim::Line &l = s.lines[gpio];
        l.pwm_frequency = pwmFrequency;
        l.pwm_duty = pwmFrequency > 0 ? pwmDutyCycle : 0;
        if (sim::Vcd_file *v = sim::vcd(); v && gpio == sim::Backlight_line) {
            v->pwm(s.clock, pwmFrequency, pwmDutyCycle, pwmOffset, pwmCycles);
        }
    }
    return sim::log_call(Op::tx_pwm, result, handle, gpio, pwmFrequency, pwmDutyCycle, pwmOffset, pwmCycles);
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
    if (!s.virtual_time) {
        timespec ts{};
        ts.tv_sec = static_cast<time_t>(sleepSecs);
        ts.tv_nsec = static_cast<long>((sleepSecs - std::floor(sleepSecs)) * 1e9);
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
    }
}

}  // extern "C"
