// The stand-in's GPIO library calls over one modelled Raspberry Pi header, SPI
// devices 0.0 and 0.1 and I2C bus 1, with the panel wired to the header and SPI
// device 0.0.
#include <lgpio.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <signal.h>
#include <algorithm>
#include <array>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "sim/lgpio/double.h"
#include "sim/lgpio/wired_panel.h"
#include "sim/lgpio/listener.h"
#include "sim/lgpio/output_file.h"
#include "sim/lgpio/settings.h"
#include "sim/panel/panel_model.h"

namespace sim {
namespace {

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
constexpr int Pwm_replaced_free = 8;
// lgSpiWrite's own limit, and the largest transfer spidev takes with the buffer
// size Raspberry Pi OS gives it.
constexpr int Spi_most_bytes = 65536;
constexpr int Spidev_buffer = 4096;
// The fastest clock spidev's devices allow on Raspberry Pi OS, in Hz.
constexpr int Spi_fastest = 125000000;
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
};

struct Spi_device {
    int device, channel, baud, flags;
};

// One slot of the library's handle pool: chips, SPI and I2C devices share it.
struct Handle {
    enum class Kind { free, chip, spi, i2c } kind = Kind::free;
    int chip = 0;
    Spi_device spi{};
    bool clock_noted = false;  // SPI: a clock above the controller's limit is noted once
    int i2c_address = 0;
};

// The library's pool: a handle is the number of its slot, the lowest free one.
constexpr int Handle_slots = 1024;

// A file passing the process's size limit (ulimit -f) fails its write with EFBIG,
// as any write error, instead of ending the run by SIGXFSZ: each output then
// tells it in its own line. A handler the program set, or an ignored signal, is
// kept.
bool ignore_file_size_signal() {
    struct sigaction now {};
    if (sigaction(SIGXFSZ, nullptr, &now) == 0 && now.sa_handler == SIG_DFL && !(now.sa_flags & SA_SIGINFO)) {
        signal(SIGXFSZ, SIG_IGN);
    }
    return true;
}

struct State {
    bool file_size_signal_ignored = ignore_file_size_signal();  // before any output is written
    Settings settings = read_settings();
    bool panel_wired = wire_panel_setting(settings.panel);  // before the panel is built
    bool chip0 = true, chip4 = true, spidev00 = true, spidev01 = true, i2c1 = true;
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

    State() {
        apply_missing();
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
        else if (device == "spidev0.1") spidev01 = present;
        else if (device == "i2c-1") i2c1 = present;
        else return false;
        return true;
    }
};

State &state() {
    static State s;
    return s;
}

// The double's observers, in the order each event reaches them. Apart from the
// state: the observers join it while the state is being made. A listener taken
// off leaves a null slot, so that a list being walked stays whole.
std::vector<Listener *> &listeners() {
    static std::vector<Listener *> list;
    return list;
}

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
bool tell_wait(double seconds) {
    bool taken = false;
    const bool virtual_time = state().virtual_time;
    tell([&](Listener &l, const Moment &m) { taken = l.wait(m, seconds, virtual_time) || taken; });
    return taken;
}

bool followed_backlight() {
    for (const Listener *l : listeners()) {
        if (l != nullptr && l->follows_backlight()) {
            return true;
        }
    }
    return false;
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
            s.check_trace();
        }
    }
}

// A device's first transfer at a clock above what the controller's writes are
// specified for, in the trace after the call: the panel still takes the bytes.
void note_clock_limit(int handle) {
    State &s = state();
    Handle &h = s.handles[handle];
    const double limit = s.panel.module().write_clock_limit;
    if (h.clock_noted || h.spi.baud <= limit) {
        return;
    }
    h.clock_noted = true;
    if (s.trace) {
        std::fprintf(s.trace, "panel: SPI clock %.3f MHz above the controller's %.3f MHz write limit\n", h.spi.baud / 1e6,
                     limit / 1e6);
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
                const std::string &note = {}) {
    State &s = state();
    if (s.recording || s.trace) {
        Call call{op, std::vector<double>(args), {}, result, line_level(Data_command_line) != 0, note};
        if (bytes != nullptr && count > 0) {
            call.bytes.assign(reinterpret_cast<const uint8_t *>(bytes),
                              reinterpret_cast<const uint8_t *>(bytes) + count);
        }
        if (s.trace) {
            std::fprintf(s.trace, "%s\n", describe(call).c_str());
            s.check_trace();
        }
        if (s.recording) {
            s.record.push_back(std::move(call));
        }
    }
    trace_panel_waits();
    return result;
}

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

const Handle *find_handle(int handle, Handle::Kind kind) {
    const std::array<Handle, Handle_slots> &pool = state().handles;
    if (handle < 0 || handle >= Handle_slots || pool[handle].kind != kind) {
        return nullptr;
    }
    return &pool[handle];
}

bool valid_chip(int handle) { return find_handle(handle, Handle::Kind::chip) != nullptr; }

// The lowest free slot, or -1 when all are in use.
int free_handle() {
    const std::array<Handle, Handle_slots> &pool = state().handles;
    for (int i = 0; i < Handle_slots; ++i) {
        if (pool[i].kind == Handle::Kind::free) {
            return i;
        }
    }
    return -1;
}

int new_handle(const Handle &h) {
    const int slot = free_handle();
    state().handles[slot] = h;
    return slot;
}

// Closes `handle` if it is open as `kind`: 0, else LG_BAD_HANDLE.
int close_handle(int handle, Handle::Kind kind) {
    if (find_handle(handle, kind) == nullptr) {
        return LG_BAD_HANDLE;
    }
    state().handles[handle] = Handle{};
    return 0;
}

bool valid_line(int gpio) { return gpio >= 0 && gpio < Header_lines; }

// Tells the panel the level of its reset line (the data/command line's level goes
// with each SPI write instead) and the listeners the levels of all three wires.
void update_panel_lines() {
    state().panel.set_reset_line(line_level(Reset_line) != 0);
    tell([](Listener &l, const Moment &m) { l.wires(m); });
}

// Ends the run the settings ask to end, with the trace and standard output flushed.
[[noreturn]] void end_process() {
    tell([](Listener &l, const Moment &m) { l.end(m); });
    state().finish_streams();
    std::fflush(nullptr);
    std::exit(0);
}

void frame_done() {
    State &s = state();
    ++s.frames;
    ++s.sent_frames;
    if (s.trace) {
        std::fprintf(s.trace, "frame %llu\n", static_cast<unsigned long long>(s.frames));
        s.check_trace();
    }
    tell([](Listener &l, const Moment &m) { l.frame(m); });
    if (s.settings.exit_after_frames != 0 && s.sent_frames >= s.settings.exit_after_frames) {
        end_process();
    }
}

// Only KVSIM_FRAMES and the trace tell frames that did not reach the panel.
bool counting_sent() {
    const State &s = state();
    return s.settings.exit_after_frames != 0 || s.trace != nullptr;
}

// The bytes of a transfer as the program sent them, into `sent`; the windows they
// fill are frames that did not reach the panel (`why`), told in the trace and
// counted for KVSIM_FRAMES. With `reached`, the panel took them as sent and has
// counted them itself: `sent` only keeps in step.
void sent_transfer(const char *bytes, int count, bool reached, const char *why) {
    State &s = state();
    if (bytes == nullptr || count <= 0 || (reached && !s.sent) || !counting_sent() || s.sent_out_of_memory) {
        return;
    }
    if (!s.sent) {
        try {
            s.sent = std::make_unique<Panel_model>(s.panel);
        } catch (const std::bad_alloc &) {
            std::fprintf(stderr, "kvsim: out of memory: frames that do not reach the panel are not counted\n");
            s.sent_out_of_memory = true;
            return;
        }
        s.sent->set_reset_line(true);  // what was sent counts, reset or not
    }
    const uint64_t before = s.sent->windows_filled();
    s.sent->receive(s.asked_data_command != 0, reinterpret_cast<const uint8_t *>(bytes),
                    static_cast<std::size_t>(count));
    if (s.sent->has_observed_waits()) {
        s.sent->take_observed_waits();  // the panel's own waits are those traced
    }
    for (uint64_t i = before; !reached && i < s.sent->windows_filled(); ++i) {
        ++s.sent_frames;
        if (s.trace) {
            std::fprintf(s.trace, "panel: frame %llu sent did not reach the panel: %s\n",
                         static_cast<unsigned long long>(s.sent_frames), why);
            s.check_trace();
        }
        if (s.settings.exit_after_frames != 0 && s.sent_frames >= s.settings.exit_after_frames) {
            end_process();
        }
    }
}

// A level the program asked of the reset or data/command line, whether or not
// the call could drive it: a reset asked restarts what `sent` models.
void note_asked_level(int gpio, int level) {
    State &s = state();
    if (gpio == Data_command_line) {
        s.asked_data_command = level != 0;
    } else if (gpio == Reset_line) {
        const int high = level != 0;
        if (s.sent && high && !s.asked_reset) {
            s.sent->set_reset_line(false);
            s.sent->set_reset_line(true);
        }
        s.asked_reset = high;
    }
}

// Tells the panel the clock, then the levels of its lines.
void panel_lines_changed() {
    state().panel.set_time(state().clock);
    update_panel_lines();
    tell([](Listener &l, const Moment &m) { l.lines(m); });
}

// An unknown chip handle or a line number beyond the chip, or 0.
int bad_line(int handle, int gpio) {
    if (!valid_chip(handle)) {
        return LG_BAD_HANDLE;
    }
    return valid_line(gpio) ? 0 : LG_BAD_GPIO_NUMBER;
}

// The chip selects of the SPI devices present: spidev holds them.
bool kernel_holds(int gpio) {
    const State &s = state();
    return (gpio == Chip_select_0_line && s.spidev00) || (gpio == Chip_select_1_line && s.spidev01);
}

// Why a call cannot use `gpio` through `handle`, or 0 when it can; `held` is the
// call's result for a line that another handle holds.
int line_refusal(int handle, int gpio, int held = LG_GPIO_BUSY) {
    if (const int bad = bad_line(handle, gpio)) {
        return bad;
    }
    const Line &l = state().lines[gpio];
    if ((l.owner >= 0 && l.owner != handle) || kernel_holds(gpio)) {
        return held;
    }
    return 0;
}

bool held_as(int handle, int gpio, Line::Mode mode) {
    const Line &l = state().lines[gpio];
    return l.owner == handle && l.mode == mode;
}

// The PWM request running on `l` at the clock and when it started, or null when
// there is none (the queue is empty or has run out).
const Pwm_entry *running_pwm(const Line &l, double &started) {
    started = l.pwm_started;
    for (const Pwm_entry &e : l.pwm) {
        if (started + e.length() > state().clock) {
            return &e;
        }
        started += e.length();
    }
    return nullptr;
}

// An output's level at the clock, PWM's waveform included: once its queue has run
// out the library has driven the line low.
int output_level(const Line &l) {
    if (l.pwm.empty()) {
        return l.level;
    }
    double started = 0;
    const Pwm_entry *e = running_pwm(l, started);
    if (e == nullptr) {
        return 0;
    }
    return e->level(state().clock - started, e == &l.pwm.front() ? l.level : 0);
}

// When the request running on `gpio` ends, or infinity.
double pwm_change_due(int gpio) {
    double started = 0;
    const Pwm_entry *e = running_pwm(state().lines[gpio], started);
    return e == nullptr ? Never : started + e->length();
}

// A PWM request starting on the backlight's line at `at`, told to the listeners.
void tell_backlight_pwm(double at, const Pwm_request &r) {
    tell([&](Listener &l, const Moment &m) { l.backlight_pwm(m, at, r); });
}

void tell_backlight_pwm(double at, const Pwm_entry &e) {
    tell_backlight_pwm(at, Pwm_request{e.frequency, e.duty, e.offset_us, e.cycles});
}

// Runs the PWM queues on to the clock: a request whose cycles are done leaves its
// queue and the next starts where it ended; when none is left the library drives
// the line low. True when the backlight's queue moved on.
bool settle_pwm() {
    State &s = state();
    bool moved = false, backlight = false;
    for (int gpio = 0; gpio < Header_lines; ++gpio) {
        Line &l = s.lines[gpio];
        while (!l.pwm.empty() && l.pwm_started + l.pwm.front().length() <= s.clock) {
            l.pwm_started += l.pwm.front().length();
            l.pwm.erase(l.pwm.begin());
            l.level = 0;
            moved = true;
            if (gpio == Backlight_line) {
                backlight = true;
                if (!l.pwm.empty()) {
                    tell_backlight_pwm(l.pwm_started, l.pwm.front());
                }
            }
        }
    }
    if (moved) {
        update_panel_lines();
    }
    return backlight;
}

// At the start of a call: the PWM run on to the clock, the listeners told of the
// backlight's change.
void catch_up() {
    if (settle_pwm()) {
        tell([](Listener &l, const Moment &m) { l.lines(m); });
    }
}

// Stops PWM on `gpio`: true when it was running. The line keeps the level of
// the phase it was in.
bool stop_pwm(int gpio) {
    Line &l = state().lines[gpio];
    if (l.pwm.empty()) {
        return false;
    }
    l.level = output_level(l);
    l.pwm.clear();
    if (gpio == Backlight_line) {
        update_panel_lines();
        tell_backlight_pwm(state().clock, Pwm_request{0, 0, 0, 0});
    }
    return true;
}

// Adds a request to the PWM queue of `gpio`: the entries left free, or
// LG_TX_QUEUE_FULL. A request that runs for ever is replaced, a running one at once.
int queue_pwm(int gpio, const Pwm_entry &e) {
    Line &l = state().lines[gpio];
    const auto free_entries = [&] { return Pwm_queue_entries - static_cast<int>(l.pwm.size()); };
    if (l.pwm.empty() || (l.pwm.size() == 1 && l.pwm.front().cycles == 0)) {
        const bool replaced = !l.pwm.empty();
        l.level = output_level(l);
        l.pwm.assign(1, e);
        l.pwm_started = state().clock;
        if (gpio == Backlight_line) {
            tell_backlight_pwm(l.pwm_started, e);
        }
        return replaced ? Pwm_replaced_free : free_entries();
    }
    if (l.pwm.back().cycles == 0) {
        l.pwm.back() = e;
        return free_entries();
    }
    if (free_entries() == 0) {
        return LG_TX_QUEUE_FULL;
    }
    l.pwm.push_back(e);
    return free_entries();
}

void wait_for(double rest);

// The clock runs on by `seconds`, as in a pause of the program's (`pause`: then
// with the usage report's line and the settings' end) or a wait inside the library; in
// wall time unless time is virtual. With a view listening (follows_backlight) the
// clock stops at each end of a PWM request on the backlight inside it, so that
// the view shows the change when it happens.
void run_clock(double seconds, bool pause) {
    State &s = state();
    const double end = s.clock + seconds;
    // A pause that brings the clock to KVSIM_SECONDS is waited only until the clock
    // reaches it; the clock still counts the whole pause, as at any end of the run.
    const double limit = s.settings.exit_after_seconds;
    const bool last = pause && limit > 0 && end >= limit;
    const double until = last ? std::max(s.clock, limit) : end;
    if (followed_backlight()) {
        for (double at = pwm_change_due(Backlight_line); at <= until; at = pwm_change_due(Backlight_line)) {
            const double step = at - s.clock;
            s.clock = at;
            settle_pwm();
            tell([](Listener &l, const Moment &m) { l.clock_ran(m, false); });
            tell_wait(step);
            tell([](Listener &l, const Moment &m) { l.lines(m); });
        }
    }
    if (last) {
        const double rest = until - s.clock;
        s.clock = until;
        settle_pwm();
        wait_for(rest);
        s.clock = end;
        settle_pwm();
        tell([](Listener &l, const Moment &m) { l.clock_ran(m, true); });
        end_process();
    }
    const double rest = end - s.clock;
    s.clock = end;
    settle_pwm();  // a queued request starts before the VCD runs on
    tell([pause](Listener &l, const Moment &m) { l.clock_ran(m, pause); });
    if (pause && s.settings.exit_after_seconds > 0 && s.clock >= s.settings.exit_after_seconds) {
        end_process();
    }
    wait_for(rest);
}

// The wall time of `rest` seconds the clock just ran on: the views' own wait while
// one listens, else a sleep (none in virtual time).
void wait_for(double rest) {
    if (!tell_wait(rest) && !state().virtual_time) {
        timespec ts{};
        ts.tv_sec = static_cast<time_t>(rest);
        ts.tv_nsec = static_cast<long>((rest - std::floor(rest)) * 1e9);
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
    }
}

// Claims `gpio` through `handle` in a direction: an output starts at `level`, an
// input stops any PWM on the line.
void take_line(int handle, int gpio, Line::Mode mode, int flags, int level) {
    Line &l = state().lines[gpio];
    l.owner = handle;
    l.mode = mode;
    l.flags = flags;
    if (mode == Line::Mode::input) {
        stop_pwm(gpio);
    }
    l.level = mode == Line::Mode::output && level != 0 ? 1 : 0;
    panel_lines_changed();
}

// Flags the kernel refuses in a claim: open drain or source on an input, both on
// an output, more than one pull setting, an edge on an output.
bool kernel_refuses(Line::Mode mode, int flags) {
    const int drive = flags & (LG_SET_OPEN_DRAIN | LG_SET_OPEN_SOURCE);
    const int pulls = flags & (LG_SET_PULL_UP | LG_SET_PULL_DOWN | LG_SET_PULL_NONE);
    if (mode == Line::Mode::input) {
        return drive != 0 || (pulls & (pulls - 1)) != 0;
    }
    return drive == (LG_SET_OPEN_DRAIN | LG_SET_OPEN_SOURCE) || (pulls & (pulls - 1)) != 0 ||
           (flags & LG_BOTH_EDGES) != 0;
}

// The library's line on standard error when the kernel refuses a claim, after
// its timestamp (local date and time).
int refused_by_kernel() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char stamp[32] = "";
    if (localtime_r(&now, &local) != nullptr) {
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    }
    std::fprintf(stderr, "%s xGpioHandleRequest: Invalid argument\n", stamp);
    return LG_UNEGPECTED_ERROR;
}

// A claim in the line's present direction through the same handle changes
// nothing; one in the other direction claims it again. The kernel refuses a line
// at the chip's line count and flags it cannot combine; the library a line past it.
int claim(Op op, int handle, int lFlags, int gpio, int level) {
    catch_up();
    const Line::Mode mode = op == Op::claim_output ? Line::Mode::output : Line::Mode::input;
    int result = 0;
    if (!valid_chip(handle)) {
        result = LG_BAD_HANDLE;
    } else if (gpio == Header_lines) {
        result = refused_by_kernel();
    } else if (!valid_line(gpio)) {
        result = LG_NOT_PERMITTED;
    } else if (held_as(handle, gpio, mode)) {
        result = 0;
    } else if (kernel_refuses(mode, lFlags)) {
        result = refused_by_kernel();
    } else if ((result = line_refusal(handle, gpio)) == 0) {
        take_line(handle, gpio, mode, lFlags, level);
    }
    if (op == Op::claim_output) {
        note_asked_level(gpio, level);
        return log_call(op, result, handle, lFlags, gpio, level);
    }
    return log_call(op, result, handle, lFlags, gpio);
}

// Ends the claim on `gpio`: PWM on it stops, and the line stays as it is (the
// kernel leaves a freed output driving its level and an input with its pull).
void release_line(int gpio) {
    Line &l = state().lines[gpio];
    stop_pwm(gpio);
    if (l.mode == Line::Mode::output) {
        l.level = line_level(gpio);
        l.flags = 0;
    } else {
        l.flags &= LG_SET_PULL_UP | LG_SET_PULL_DOWN | LG_SET_PULL_NONE;
    }
    l.owner = -1;
    panel_lines_changed();
}

// The kernel's mode bits of a line and the library's own for a line this process
// holds.
constexpr int Mode_used = 1, Mode_output = 2, Mode_input = 65536;
constexpr int Mode_library_input = 256, Mode_library_output = 512;
constexpr int Mode_claim_flags =
    LG_SET_ACTIVE_LOW | LG_SET_OPEN_DRAIN | LG_SET_OPEN_SOURCE | LG_SET_PULL_UP | LG_SET_PULL_DOWN | LG_SET_PULL_NONE;

int line_mode(int gpio) {
    if (kernel_holds(gpio)) {
        return Mode_used | Mode_output | LG_SET_ACTIVE_LOW;  // a chip select, active low
    }
    const Line &l = state().lines[gpio];
    int mode = l.mode == Line::Mode::output ? Mode_output : Mode_input;
    if (l.owner >= 0) {
        mode |= Mode_used | (l.flags & Mode_claim_flags) |
                (l.mode == Line::Mode::output ? Mode_library_output : Mode_library_input);
    }
    return mode;
}

// What a read returns: the level of an output as written or as its PWM runs, the
// wire's of an input; both inverted on an active-low line.
int logical_level(int gpio) {
    const Line &l = state().lines[gpio];
    if (l.mode == Line::Mode::output) {
        return output_level(l);
    }
    return line_level(gpio) ^ ((l.flags & LG_SET_ACTIVE_LOW) ? 1 : 0);
}

// A note naming the lines a chip's close freed, or empty.
std::string freed_note(const std::vector<int> &freed) {
    std::string note;
    for (const int gpio : freed) {
        note += (note.empty() ? "the library freed GPIO " : ", ") + std::to_string(gpio);
    }
    return note;
}

Moment moment() {
    const State &s = state();
    return {s.clock, s.frames, s.panel, backlight_lit(), line_level(Reset_line), line_level(Data_command_line),
            line_level(Backlight_line)};
}

}  // namespace

void add_listener(Listener &listener) {
    std::vector<Listener *> &list = listeners();
    if (std::find(list.begin(), list.end(), &listener) == list.end()) {
        list.push_back(&listener);
    }
}

void remove_listener(Listener &listener) {
    for (Listener *&l : listeners()) {
        if (l == &listener) {
            l = nullptr;
        }
    }
}

void tell_wires(Listener &listener) { listener.wires(moment()); }

void reset() {
    State &s = state();
    s.chip0 = s.chip4 = s.spidev00 = s.spidev01 = s.i2c1 = true;
    s.apply_missing();
    s.handles.fill(Handle{});
    s.lines.assign(Header_lines, Line{});
    s.clock = 0;
    s.panel = Panel_model(wired_module());  // the module wired now (wire_panel)
    s.panel.set_time(0);
    s.panel.set_reset_line(false);
    s.panel.power_on();
    s.record.clear();
    s.frames = 0;
    s.sent_frames = 0;
    s.sent.reset();
    s.asked_reset = s.asked_data_command = 0;
    tell([](Listener &l, const Moment &) { l.reset(); });  // their clock has restarted
}

void set_recording(bool on) { state().recording = on; }

const std::vector<Call> &calls() { return state().record; }
void clear_calls() { state().record.clear(); }

std::vector<Transfer> transfers() {
    std::vector<Transfer> out;
    for (const Call &c : state().record) {
        if (c.op == Op::spi_write && c.result >= 0 && !c.bytes.empty()) {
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
// some duty running on the clock, or a steady high. On an open-drain line (as
// the library claims a PWM line by itself) the high phase is the module's pull-up.
bool backlight_lit() {
    const Line &l = state().lines[Backlight_line];
    if (l.mode != Line::Mode::output) {
        return false;
    }
    double started = 0;
    if (const Pwm_entry *e = running_pwm(l, started)) {
        return (l.flags & LG_SET_ACTIVE_LOW) ? e->duty < 100 : e->duty > 0;
    }
    return line_level(Backlight_line) != 0;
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
    case Line::Mode::output: return output_level(l) ^ ((l.flags & LG_SET_ACTIVE_LOW) ? 1 : 0);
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
    } else if (sim::free_handle() < 0) {
        result = LG_NOT_ENOUGH_MEMORY;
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

// An unclaimed line is claimed as an input by the read itself; where that claim
// fails as busy, the library reports the line as not allocated.
int lgGpioRead(int handle, int gpio) {
    sim::catch_up();
    int result = sim::line_refusal(handle, gpio, LG_GPIO_NOT_ALLOCATED);
    sim::Claimed_by_library claimed;
    if (result == 0) {
        if (sim::state().lines[gpio].owner != handle) {
            sim::take_line(handle, gpio, sim::Line::Mode::input, 0, 0);
            claimed = {gpio, false, 0};
        }
        result = sim::logical_level(gpio);
    }
    return sim::log_call_claimed(Op::gpio_read, result, claimed, handle, gpio);
}

// An unclaimed or input line is claimed as an output at that level by the write.
int lgGpioWrite(int handle, int gpio, int level) {
    sim::catch_up();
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
    sim::note_asked_level(gpio, level);
    return sim::log_call_claimed(Op::gpio_write, result, claimed, handle, gpio, level);
}

int lgSpiOpen(int spiDev, int spiChan, int spiBaud, int spiFlags) {
    sim::State &s = sim::state();
    int result = LG_SPI_OPEN_FAILED;
    if (sim::free_handle() < 0) {
        result = LG_NO_HANDLE;
    } else if (spiDev == 0 && ((spiChan == 0 && s.spidev00) || (spiChan == 1 && s.spidev01))) {
        if (spiBaud == 0) {
            result = LG_SPI_IOCTL_FAILED;  // spidev refuses a speed of 0
        } else {
            // A negative speed reaches the kernel as a huge unsigned one, which it
            // clamps to the device's fastest.
            const int baud = spiBaud < 0 ? sim::Spi_fastest : spiBaud;
            sim::Handle h{sim::Handle::Kind::spi};
            h.spi = {spiDev, spiChan, baud, spiFlags};
            result = sim::new_handle(h);
            if (spiChan == sim::Panel_chip_select) {
                sim::tell([&](sim::Listener &l, const sim::Moment &m) { l.spi_opened(m, baud, spiFlags & 3); });
            }
        }
    }
    return sim::log_call(Op::spi_open, result, spiDev, spiChan, spiBaud, spiFlags);
}

int lgSpiWrite(int handle, const char *txBuf, int count) {
    sim::catch_up();
    sim::State &s = sim::state();
    int result = count;
    const sim::Handle *h = nullptr;
    if (count <= 0 || count > sim::Spi_most_bytes) {
        result = LG_BAD_SPI_COUNT;
    } else if ((h = sim::find_handle(handle, sim::Handle::Kind::spi)) == nullptr) {
        result = LG_BAD_HANDLE;
    } else if (txBuf == nullptr) {
        // The library returns the count and sends nothing.
        return sim::record_call(Op::spi_write, result, {double(handle), double(count)}, nullptr, 0,
                                "no buffer: nothing sent");
    } else if (count > sim::Spidev_buffer) {
        result = LG_SPI_XFER_FAILED;  // the kernel refuses it; nothing goes out
    } else {
        const sim::Spi_device &d = h->spi;
        const bool to_panel = d.channel == sim::Panel_chip_select;
        s.panel.set_time(s.clock);
        const double start = s.clock;
        s.clock += count * 8.0 / d.baud;
        // The controller samples in SPI mode 0 (mode 3 works too); other modes
        // shift every bit and the panel sees noise, modelled as nothing received.
        // Chip select 1 leaves the panel deselected.
        const int mode = d.flags & 3;
        const bool received = to_panel && (mode == 0 || mode == 3);
        const auto *bytes = reinterpret_cast<const uint8_t *>(txBuf);
        // Whether the panel takes the bytes as the program sent them: not in reset,
        // the data/command line at the level the program last asked of it.
        const bool in_reset = s.panel.in_reset();
        const bool reached = !in_reset && sim::line_level(sim::Data_command_line) == s.asked_data_command;
        uint64_t filled = 0;
        if (received) {
            const uint64_t before = s.panel.windows_filled();
            s.panel.receive(sim::line_level(sim::Data_command_line) != 0, bytes, static_cast<std::size_t>(count));
            filled = s.panel.windows_filled() - before;
        }
        if (to_panel) {
            const sim::Wire_transfer sent{start, d.baud, mode, bytes, static_cast<std::size_t>(count), received};
            sim::tell([&](sim::Listener &l, const sim::Moment &m) { l.transfer(m, sent); });
        }
        if (received) {
            sim::record_call(Op::spi_write, result, {double(handle), double(count)}, txBuf, count);
            sim::note_clock_limit(handle);
            for (uint64_t i = 0; i < filled; ++i) {
                sim::frame_done();
            }
            sim::sent_transfer(txBuf, count, reached,
                               in_reset ? "the panel was held in reset (GPIO 22 low)"
                                        : "the data/command line (GPIO 25) was not at the level asked");
            return result;
        }
    }
    sim::record_call(Op::spi_write, result, {double(handle), double(count)}, txBuf, result > 0 ? count : 0);
    const char *why = result == LG_BAD_HANDLE       ? "no SPI device is open at that handle"
                      : result == LG_BAD_SPI_COUNT   ? "lgSpiWrite takes 1 to 65536 bytes"
                      : result == LG_SPI_XFER_FAILED ? "spidev takes at most 4096 bytes a transfer"
                      : h->spi.channel != sim::Panel_chip_select ? "it went to chip select 1, not the panel's 0"
                                                      : "sent in SPI mode 1 or 2, which the panel does not read";
    sim::sent_transfer(txBuf, count, false, why);
    return result;
}

int lgI2cOpen(int i2cDev, int i2cAddr, int i2cFlags) {
    sim::State &s = sim::state();
    int result = 0;
    if (i2cAddr < 0 || i2cAddr > sim::I2c_highest_address) {
        result = LG_BAD_I2C_ADDR;
    } else if (i2cFlags != 0) {
        result = LG_BAD_I2C_FLAGS;
    } else if (sim::free_handle() < 0) {
        result = LG_NO_MEMORY;
    } else if (i2cDev != 1 || !s.i2c1) {
        result = LG_BAD_I2C_BUS;
    } else {
        sim::Handle h{sim::Handle::Kind::i2c};
        h.i2c_address = i2cAddr;
        result = sim::new_handle(h);
    }
    return sim::log_call(Op::i2c_open, result, i2cDev, i2cAddr, i2cFlags);
}

// Frequency and duty are checked before the handle; a stop checks no duty. A line
// that is not an output of this handle is claimed by the library itself, open
// drain, low, also for a stop that finds no PWM running.
int lgTxPwm(int handle, int gpio, float pwmFrequency, float pwmDutyCycle, int pwmOffset, int pwmCycles) {
    int result = 0;
    sim::Claimed_by_library claimed;
    sim::catch_up();
    if (pwmFrequency != 0 && !(pwmFrequency >= sim::Pwm_lowest && pwmFrequency <= sim::Pwm_highest)) {
        result = LG_BAD_PWM_FREQ;
    } else if (pwmFrequency != 0 && !(pwmDutyCycle >= 0 && pwmDutyCycle <= 100)) {
        result = LG_BAD_PWM_DUTY;
    } else if ((result = sim::line_refusal(handle, gpio, LG_GPIO_NOT_AN_OUTPUT)) == 0) {
        if (!sim::held_as(handle, gpio, sim::Line::Mode::output)) {
            sim::take_line(handle, gpio, sim::Line::Mode::output, LG_SET_OPEN_DRAIN, 0);
            claimed = {gpio, true, LG_SET_OPEN_DRAIN};
        }
        if (pwmFrequency == 0) {
            result = sim::stop_pwm(gpio) ? 0 : LG_BAD_PWM_MICROS;
        } else {
            result = sim::queue_pwm(gpio, {pwmFrequency, pwmDutyCycle, pwmOffset > 0 ? pwmOffset : 0,
                                           pwmCycles > 0 ? pwmCycles : 0});
        }
        // The backlight may have gone dark or lit.
        sim::tell([](sim::Listener &l, const sim::Moment &m) { l.lines(m); });
    }
    return sim::log_call_claimed(Op::tx_pwm, result, claimed, handle, gpio, pwmFrequency, pwmDutyCycle, pwmOffset,
                                 pwmCycles);
}

// The library waits 100 ms before it closes the chip; the clock runs on meanwhile.
int lgGpiochipClose(int handle) {
    sim::catch_up();
    int result = LG_BAD_HANDLE;
    std::vector<int> freed;
    if (sim::valid_chip(handle)) {
        for (int gpio = 0; gpio < sim::Header_lines; ++gpio) {
            if (sim::state().lines[gpio].owner == handle) {
                sim::release_line(gpio);
                freed.push_back(gpio);
            }
        }
        result = sim::close_handle(handle, sim::Handle::Kind::chip);
        sim::run_clock(sim::Chip_close_wait, false);
    }
    return sim::log_call_noted(Op::chip_close, result, sim::freed_note(freed), handle);
}

int lgGpioFree(int handle, int gpio) {
    sim::catch_up();
    int result = sim::bad_line(handle, gpio);
    if (result == 0 && sim::state().lines[gpio].owner != handle) {
        result = LG_GPIO_NOT_ALLOCATED;
    } else if (result == 0) {
        sim::release_line(gpio);
    }
    return sim::log_call(Op::gpio_free, result, handle, gpio);
}

int lgGpioGetMode(int handle, int gpio) {
    sim::catch_up();
    int result = sim::bad_line(handle, gpio);
    if (result == 0) {
        result = sim::line_mode(gpio);
    }
    return sim::log_call(Op::get_mode, result, handle, gpio);
}

int lgSpiClose(int handle) {
    return sim::log_call(Op::spi_close, sim::close_handle(handle, sim::Handle::Kind::spi), handle);
}

int lgI2cClose(int handle) {
    return sim::log_call(Op::i2c_close, sim::close_handle(handle, sim::Handle::Kind::i2c), handle);
}

void lguSleep(double sleepSecs) {
    sim::catch_up();
    sim::log_call(Op::sleep, 0, sleepSecs);
    if (sleepSecs > 0) {
        sim::run_clock(sleepSecs, true);
    }
}

}  // extern "C"
