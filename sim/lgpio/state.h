#pragma once
// The library double's state and the helpers its parts share: the modelled
// board (the header's lines, the handle pool, the devices), the record of calls,
// the list of listeners, the clock. Each part of the double (handles; lines,
// claims and alerts; tx; SPI; I2C; serial; the clock and the run's end; the
// utilities) implements its calls of lgpio.h over it in a file of its own;
// nothing outside sim/lgpio/ includes it.
#include <lgpio.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <utility>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "sim/lgpio/double.h"
#include "sim/lgpio/listener.h"
#include "sim/lgpio/output_file.h"
#include "sim/lgpio/settings.h"
#include "sim/lgpio/wired_panel.h"
#include "sim/panel/panel_model.h"

namespace sim {

constexpr int Header_lines = 54;
constexpr int Reset_line = 22;
constexpr int Data_command_line = 25;
constexpr int Backlight_line = 24;
// spidev's chip selects 0 and 1, which the kernel holds while their device exists.
constexpr int Chip_select_0_line = 8;
constexpr int Chip_select_1_line = 7;
constexpr int Panel_chip_select = 0;  // the panel's chip select: SPI device 0.0

// The library's PWM limits, in Hz.
constexpr double Pwm_lowest = 0.1;
constexpr double Pwm_highest = 10000;
// A line's PWM queue: the running request and those waiting behind it. A
// request that runs for ever is replaced by the next; the library counts it
// until its period ends, so a replacement leaves 8 entries free.
constexpr int Pwm_queue_entries = 10;
// Each line's queues: one for PWM, pulses and servo pulses (kind 0), one for
// waves (kind 1).
constexpr int Tx_queue_entries = Pwm_queue_entries;
constexpr int Pwm_replaced_free = 8;
// The library's tx thread starts a request that replaces a running one about
// 20 ms after the running one's cycle ends, in microseconds.
constexpr double Pwm_replaced_delay_us = 20000;
// lgSpiWrite's own limit, and the largest transfer spidev takes with the buffer
// size Raspberry Pi OS gives it.
constexpr int Spi_most_bytes = 65536;
constexpr int Spidev_buffer = 4096;
// The controller's fastest clock, where the kernel clamps a speed asked above it
// (a negative one reaches it as a huge unsigned speed), in Hz: half the board's
// core clock, so it depends on the board; the stand-in's is a Pi 3's (400 MHz
// core clock) as measured over a real kernel.
constexpr int Spi_fastest = 200000000;
constexpr int I2c_highest_address = 0x7F;
// The library's wait before it closes a GPIO chip, in seconds.
constexpr double Chip_close_wait = 0.1;
constexpr double Never = std::numeric_limits<double>::infinity();

// One PWM request: each period starts with its high phase, the first one
// `offset_us` after the request starts.
struct Pwm_entry {
    double frequency;  // Hz
    double duty;       // percent
    int offset_us;
    int cycles;  // 0: for ever
    bool replacing = false;  // it replaced a running request: its offset holds the start-up delay

    // Seconds from its start to the end of its last cycle.
    double length() const { return cycles > 0 ? offset_us * 1e-6 + cycles / frequency : Never; }
    // The level `since` seconds after its start; `before` until the first period.
    int level(double since, int before) const {
        const double in = since - offset_us * 1e-6;
        if (in < 0) {
            return before;
        }
        const double period = 1 / frequency;
        const double phase = in - std::floor(in / period) * period;
        return phase < period * duty / 100 ? 1 : 0;
    }
};

struct Line {
    // The direction the line has; a freed line keeps it.
    enum class Mode { unclaimed, input, output } mode = Mode::unclaimed;
    int owner = -1;  // the chip handle that holds the claim, or -1
    int level = 0;   // an output's level when no PWM drives it
    int flags = 0;
    std::vector<Pwm_entry> pwm;  // its PWM queue, the running request first
    double pwm_started = 0;      // when the running request started
    int driven = -1;             // an input's wire as a device outside drives it (a button), or -1
    bool banned = false;         // lgGpioSetBannedState: no claim is allowed
    std::string user;            // the consumer label of its claim

    // A claim for alerts: its edges (LG_RISING_EDGE, LG_FALLING_EDGE), the
    // notification its reports go to, the callback, and the timers.
    bool alert = false;
    int edges = 0;
    int notification = -1;
    lgGpioAlertsFunc_t callback = nullptr;
    void *userdata = nullptr;
    int debounce_us = 0, watchdog_us = 0;
    int reported = -1;               // the level the line settled at last (reported or not)
    double debounce_due = Never;     // a level waiting to be stable for the debounce time
    int debounce_level = 0;
    double watchdog_due = Never;     // a timeout report due after a quiet spell

    // A group: every member knows its leader; the leader its members in order.
    int leader = -1;
    std::vector<int> group;

    // Waves (lgTxWave): queued one after another, each a list of steps.
    std::vector<std::vector<lgPulse_t>> waves;
    double wave_next = 0;       // when the running wave's next step is due
    std::size_t wave_step = 0;  // the next step of the running wave
};

struct Spi_device {
    int device, channel, baud, flags;
};

// One slot of the library's handle pool: chips, SPI, I2C and serial devices and
// notifications share it.
struct Handle {
    enum class Kind { free, chip, spi, i2c, serial, notify } kind = Kind::free;
    int chip = 0;
    std::string user = "lg";  // chips: the consumer label of later claims
    Spi_device spi{};
    bool clock_noted = false;  // SPI: a clock above the controller's limit is noted once
    int i2c_bus = 0, i2c_address = 0;
    int fd = -1;            // serial: the device; notifications: where reports go
    int out_fd = -1;        // serial over a file (KVSIM_SERIAL): where writes go
    bool owns_fd = true;    // false for a notification's descriptor given in band
    bool paused = false;    // notifications
};

// A device on an I2C bus: a register file of 256 bytes and its register pointer,
// which a read or write of the device alone moves on.
struct I2c_device {
    int bus = 1, address = 0;
    std::array<uint8_t, 256> registers{};
    uint8_t pointer = 0;
};

// The library's pool: a handle is the number of its slot, the lowest free one.
constexpr int Handle_slots = 1024;

struct State;
// The devices the settings put on the wires (buttons released, I2C register
// files, SPI 0.1's answers), as at power-on (devices.cpp).
void load_devices(State &s);

// A file passing the process's size limit (ulimit -f) fails its write with EFBIG,
// as any write error, instead of ending the run by SIGXFSZ (state.cpp).
bool ignore_file_size_signal();

struct State {
    bool file_size_signal_ignored = ignore_file_size_signal();  // before any output is written
    Settings settings = read_settings();
    bool panel_wired = wire_panel_setting(settings.panel);  // before the panel is built
    bool chip0 = true, chip4 = true, spidev00 = true, spidev01 = true, i2c1 = true;
    // Chip select 1 is spi0's (GPIO 7 held by the kernel): with spidev0.1 absent,
    // only when the device tree still has two chip selects (its node removed alone).
    bool chip_select_1 = true;
    std::array<Handle, Handle_slots> handles{};
    std::vector<Line> lines = std::vector<Line>(Header_lines);
    Panel_model panel;
    bool recording = false;
    bool virtual_time = settings.virtual_time;
    std::vector<Call> record;
    double clock = 0;
    uint64_t frames = 0;
    // Frames the program sent, those the panel did not take included: what
    // KVSIM_FRAMES counts. Once a transfer does not reach the panel as sent (no SPI
    // device, another chip select or mode, the panel held in reset, the
    // data/command line not at the level asked), `sent` takes the bytes as the
    // panel would have; until then it is null and costs nothing.
    uint64_t sent_frames = 0;
    int asked_reset = 0, asked_data_command = 0;  // the levels the program last asked
    std::unique_ptr<Panel_model> sent;
    bool sent_out_of_memory = false;
    Output_stream trace_file;
    std::FILE *trace = nullptr;  // the trace file, or standard error
    // Seconds of pauses not waited in wall time (virtual time): the wall-clock
    // utilities (lguTimestamp, lguTime) count them, so that time a program
    // measures runs on as its pauses say.
    double skipped = 0;
    std::vector<I2c_device> i2c_devices;  // the devices on the I2C buses
    // Actions due on the clock (schedule()), in no order.
    std::vector<std::pair<double, std::function<void()>>> scheduled;
    std::vector<uint8_t> spi1_reply;      // KVSIM_SPI1_REPLY's bytes
    std::size_t spi1_replied = 0;         // those SPI 0.1 has answered with

    State() {
        apply_missing();
        load_devices(*this);
        if (settings.trace_path == "-") {
            trace = stderr;
        } else if (!settings.trace_path.empty()) {
            trace_file = open_output_stream(settings.trace_path, "the trace");
            trace = trace_file.get();
            if (trace != nullptr) {
                // A line at a time: a run ended by any signal leaves the trace whole
                // up to its last call, never cut mid-line.
                std::setvbuf(trace, nullptr, _IOLBF, 0);
            }
        }
        // After the trace, which keeps a file that another output also names.
        start_observers(settings);
    }

    ~State() { finish_streams(); }

    // A write error of the trace: told, and the trace off.
    void check_trace() {
        if (trace == trace_file.get() && output_stream_failed(trace_file, settings.trace_path, "the trace")) {
            trace = nullptr;
        }
    }

    // The trace written out, an error told, as the run ends.
    void finish_streams() {
        if (trace_file) {
            std::fflush(trace_file.get());
            check_trace();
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
        else if (device == "spidev0.1") spidev01 = chip_select_1 = present;
        else if (device == "spidev0.1-node") spidev01 = present;
        else if (device == "i2c-1") i2c1 = present;
        else return false;
        return true;
    }
};

// The one state of the double, made at the first library call.
State &state();

// The double's observers, in the order each event reaches them (listeners.cpp).
std::vector<Listener *> &listeners();
// The double as an observer sees it now.
Moment moment();

// Hands every listener the event `tell_one(listener, moment)`.
template <class Event>
void tell(Event tell_one) {
    const std::vector<Listener *> &list = listeners();
    if (list.empty()) {
        return;
    }
    const Moment m = moment();
    for (std::size_t i = 0; i < list.size(); ++i) {  // by index: a listener may join meanwhile
        if (list[i] != nullptr) {
            tell_one(*list[i], m);
        }
    }
}

// The wall-time part of a pause told; false when no listener took the wait.
bool tell_wait(double seconds);
// True when a listener shows each change of the backlight's PWM when it happens.
bool followed_backlight();

// What the library did by itself in a call (a line it claimed), for the record.
struct Claimed_by_library {
    int gpio = -1;
    bool output = false;
    int flags = 0;
};

std::string library_claim_note(const Claimed_by_library &claimed);
// Records a call (its arguments, the bytes of a transfer, a note) in the record
// and the trace: the result, for a call to return.
int record_call(Op op, int result, std::initializer_list<double> args, const char *bytes, int count,
                const std::string &note = {}, const char *function = nullptr);
// The panel's start-up waits observed during the last call, in the trace after it.
void trace_panel_waits();

// Records a call without data bytes, with a note of what the library did by
// itself; every argument is held as a double.
template <class... Args>
int log_call_noted(Op op, int result, const std::string &note, Args... args) {
    return record_call(op, result, {static_cast<double>(args)...}, nullptr, 0, note);
}

template <class... Args>
int log_call(Op op, int result, Args... args) {
    return log_call_noted(op, result, {}, args...);
}

template <class... Args>
int log_call_claimed(Op op, int result, const Claimed_by_library &claimed, Args... args) {
    return log_call_noted(op, result, library_claim_note(claimed), args...);
}

// Records a call of the header's other functions under its name.
void record_named(Call &call);
template <class... Args>
int log_named(const char *function, int result, Args... args) {
    if (state().recording || state().trace) {
        Call call{Op::other, {static_cast<double>(args)...}, {}, result, false, {}, function};
        record_named(call);
    }
    return result;
}

// A NULL pointer where the real library would crash: told on standard error,
// and LG_BAD_POINTER returned.
int bad_pointer(const char *function, const char *argument);

// handles.cpp: the pool.
const Handle *find_handle(int handle, Handle::Kind kind);
bool valid_chip(int handle);
// The lowest free slot, or -1 when all are in use.
int free_handle();
int new_handle(const Handle &h);
// Closes `handle` if it is open as `kind`: 0, else LG_BAD_HANDLE.
int close_handle(int handle, Handle::Kind kind);
// What a serial device or a notification holds of the system, let go.
void close_device(Handle &h);

// lines.cpp: the header's lines and their claims.
bool valid_line(int gpio);
// Tells the panel its reset line's level and the listeners the three wires'.
void update_panel_lines();
// Tells the panel the clock, then the levels of its lines.
void panel_lines_changed();
// An unknown chip handle or a line number beyond the chip, or 0.
int bad_line(int handle, int gpio);
// The chip selects of the SPI devices present: spidev holds them.
bool kernel_holds(int gpio);
// Why a call cannot use `gpio` through `handle`, or 0 when it can; `held` is the
// call's result for a line that another handle holds.
int line_refusal(int handle, int gpio, int held = LG_GPIO_BUSY);
bool held_as(int handle, int gpio, Line::Mode mode);
// Claims `gpio` through `handle` in a direction: an output starts at `level`.
void take_line(int handle, int gpio, Line::Mode mode, int flags, int level);
// Ends the claim on `gpio`: PWM on it stops, the line stays as it is.
void release_line(int gpio);
// What a read of `gpio` returns: the logical level.
int logical_level(int gpio);
// Flags the kernel refuses in a claim in direction `mode`.
bool kernel_refuses(Line::Mode mode, int flags);
// The library's line on standard error for a claim the kernel refused: -85.
int refused_by_kernel();

// alerts.cpp: edges on lines claimed for alerts, reports, callbacks.
// The line's logical level went from `before` to `after` at the clock.
void line_edge(int gpio, int before, int after);
// When the next debounce or watchdog report is due, or infinity.
double next_alert_due();
// The reports due up to the clock made and delivered (callbacks, notifications).
void deliver_alerts();
// Writes reports to the notification `handle` (one notification's pipe).
void notify(int handle, const lgGpioReport_t *reports, int count);
// The library's alert thread, started when a first callback is due.
void start_library_threads();

// tx.cpp: PWM and the library's other timed outputs.
// The PWM request running on `l` at the clock and when it started, or null.
const Pwm_entry *running_pwm(const Line &l, double &started);
// An output's level at the clock, PWM's waveform included.
int output_level(const Line &l);
// When the request running on `gpio` ends, or infinity.
double pwm_change_due(int gpio);
// Runs the PWM queues on to the clock: true when the backlight's moved on.
bool settle_pwm();
// At the start of a call: the PWM run on to the clock, the listeners told.
void catch_up();
// Stops PWM on `gpio`: true when it was running.
bool stop_pwm(int gpio);
// A kind-0 request (PWM, pulses, servo pulses) after its own checks; frequency 0
// stops it. The entries left free, or an error.
int tx_request(int handle, int gpio, double frequency, double duty, int offset, int cycles,
               Claimed_by_library &claimed);
// Runs the waves on to the clock.
void settle_waves();

// spi.cpp: the panel's wire.
// One transfer as lgSpiWrite, lgSpiRead or lgSpiXfer (`function`) makes it.
int spi_transfer(const char *function, int handle, const char *txBuf, char *rxBuf, int count);
// A level the program asked of the reset or data/command line.
void note_asked_level(int gpio, int level);

// clock.cpp: the clock and the run's end.
// Ends the run the settings ask to end, with the trace and standard output flushed.
[[noreturn]] void end_process();
// Ends the run when the clock has reached KVSIM_SECONDS.
void end_at_seconds_limit();
// The clock runs on by `seconds`, in a pause of the program's or a wait inside
// the library.
void run_clock(double seconds, bool pause);
// The wall time of `rest` seconds the clock just ran on.
void wait_for(double rest);
// When the next scheduled action is due, or infinity.
double next_scheduled();
// The scheduled actions due by the clock run, in time order.
void run_scheduled();

}  // namespace sim
