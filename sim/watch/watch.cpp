// The views of the panel and the recording, fed by the stand-in's events.
#include "sim/watch/watch.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

#include "sim/lgpio/listener.h"
#include "sim/watch/gif_file.h"
#include "sim/watch/panel_picture.h"
#include "sim/watch/terminal.h"
#include "sim/watch/window.h"

namespace sim {
namespace {

bool Watch_on = false;  // true while any view or recording is on

using Wall = std::chrono::steady_clock;

// The window is redrawn at most this often while a frame fills it.
constexpr double Redraw_seconds = 1.0 / 60;
// Waits for the wire shorter than this are gathered into the next one.
constexpr double Least_wait = 0.002;
// Slices in which a pause handles the window's events.
constexpr double Event_slice = 0.02;

// What decides whether the panel shows its memory, and in which colours.
struct Shown_state {
    bool backlight, in_reset, sleeping, display_on, inverted, idle;
    uint8_t access_control;
    bool operator!=(const Shown_state &o) const {
        return backlight != o.backlight || in_reset != o.in_reset || sleeping != o.sleeping ||
               display_on != o.display_on || inverted != o.inverted || idle != o.idle ||
               access_control != o.access_control;
    }
};

Shown_state shown_state(const Panel_model &p, bool backlight_lit) {
    return {backlight_lit, p.in_reset(), p.sleeping(), p.display_on(), p.inverted(), p.idle(), p.access_control()};
}

// A signal whose default ends the process, sent by a person or another process
// (Ctrl-C, a closed terminal or ssh connection, kill, a supervisor's SIGTERM or
// SIGUSR1, an alarm, a CPU limit), while a recording or the terminal drawing is
// on: finished at the next event, then the signal is taken as it would have
// been. Faults of the program's own (SIGSEGV, SIGABRT...) are not held: the
// program cannot go on to an event after them; SIGXFSZ is ignored by the double.
volatile sig_atomic_t Stop_signal = 0;
extern "C" void note_stop_signal(int sig) { Stop_signal = sig; }
constexpr std::array<int, 14> Stop_signals = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGUSR1, SIGUSR2, SIGALRM,
                                              SIGPIPE, SIGPROF, SIGVTALRM, SIGIO, SIGPWR, SIGXCPU, SIGSTKFLT};

// Each stop signal noted rather than taken, unless the process does something
// else with it already: one it was started with ignored (nohup, a background
// job's SIGINT) stays ignored, a handler the program set stays its own. The
// real-time signals too, each ending the process by default.
void hold_stop_signals() {
    struct sigaction action{};
    action.sa_handler = note_stop_signal;
    action.sa_flags = SA_RESTART;  // the program's own output is not cut short
    sigemptyset(&action.sa_mask);
    const auto hold = [&](int sig) {
        struct sigaction before{};
        if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_DFL && !(before.sa_flags & SA_SIGINFO)) {
            sigaction(sig, &action, nullptr);
        }
    };
    for (const int sig : Stop_signals) {
        hold(sig);
    }
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
        hold(sig);
    }
}

struct Watch {
    Settings settings;
    Panel_window window;
    Panel_terminal terminal;
    Gif_recording gif;
    bool live = false;     // window or terminal: transfers take their wire time
    bool finished = false;
    Shown_state last{};
    bool have_last = false;
    std::vector<uint16_t> image;
    Wall::time_point last_redraw{};
    // Wall time at which the stand-in clock was 0, moved on whenever the program's
    // own work put the wall ahead of the clock (that time is not caught up).
    Wall::time_point origin = Wall::now();

    // The double's moment at the last event: the end of the process needs its clock.
    double seen_clock = 0;
    uint64_t seen_frames = 0;
    const Panel_model *seen_panel = nullptr;
    bool seen_backlight = false;
    void see(const Moment &m) {
        seen_clock = m.clock;
        seen_frames = m.frames;
        seen_panel = &m.panel;
        seen_backlight = m.backlight_lit;
    }

    // At the process's end the stand-in may be gone already: its last clock is used.
    ~Watch() { finish_at(seen_clock); }

    bool window_on() const { return window.is_open(); }

    // The panel's memory at the last frame completed, kept while the window is
    // on: a picture shown later holds pixels of the next frame where the memory
    // differs from it, which the window's screenshot then says.
    std::vector<uint16_t> frame_memory;
    // The clock when the last frame completed: its title's, also when the frame is
    // drawn later (kept back, then drawn as a pause starts, with the clock past it).
    double frame_clock = 0;
    void note_frame_memory() {
        if (window_on() && seen_panel != nullptr) {
            const auto &memory = seen_panel->memory();
            frame_memory.assign(memory.begin(), memory.end());
        }
    }
    Frames_shown frames_shown() const {
        if (seen_panel == nullptr || frame_memory.size() != seen_panel->memory().size()) {
            return {seen_frames, false};
        }
        return {seen_frames, !std::equal(frame_memory.begin(), frame_memory.end(), seen_panel->memory().begin())};
    }

    const std::vector<uint16_t> &current() {
        seen_panel->shown(seen_backlight, image);
        return image;
    }

    void redraw_window() {
        if (window_on()) {
            window.show(current(), frames_shown());
            last_redraw = Wall::now();
        }
    }

    // Every view and the recording take the picture the panel shows now.
    void picture_changed() { show_picture(current()); }

    void show_picture(const std::vector<uint16_t> &now) {
        if (window_on()) {
            window.show(now, frames_shown());
        }
        terminal.show(now);
        last_redraw = Wall::now();
        picture_pending = false;
    }

    // A completed frame in the views; true when it was drawn now. At the
    // board's pace, frames that come faster than the window is redrawn (small
    // partial updates) are drawn at most once a redraw interval: the newest is
    // drawn at the next redraw, when the program waits for the wire or pauses,
    // or at the end. The picture is still taken for the GIF and for the
    // terminal's last drawing.
    bool picture_pending = false;
    bool frame_picture() {
        if (live && !settings.virtual_time && seconds_since_redraw() < Redraw_seconds) {
            picture_pending = true;
            if (gif.is_open() || terminal.is_open()) {
                current();
            }
            return false;
        }
        show_picture(current());
        return true;
    }

    // The frame kept back, drawn with the panel as it is now.
    void show_pending() {
        if (picture_pending) {
            window.set_frame(seen_frames, frame_clock);
            show_picture(current());
        }
    }

    double seconds_since_redraw() const { return std::chrono::duration<double>(Wall::now() - last_redraw).count(); }

    void finish() { finish_at(seen_clock); }

    void finish_at(double end) {
        if (finished) {
            return;
        }
        finished = true;
        gif.finish(end);
        if (picture_pending) {
            terminal.show(image);  // the last frame stays drawn
        }
        terminal.close();
        window.close();
        Watch_on = false;
    }

    // A stop asked by the window (closed, Esc, q): the run ends as at KVSIM_FRAMES.
    [[noreturn]] void end_run() {
        finish();
        std::fflush(nullptr);
        std::exit(0);
    }

    void check_stop() {
        if (Stop_signal != 0) {
            const int sig = Stop_signal;
            finish();
            signal(sig, SIG_DFL);
            raise(sig);
        }
    }

    void service_window(double seconds) {
        if (window_on() && !window.service(seconds)) {
            end_run();
        }
    }

    // Waits until the wall reaches the clock: the window's events handled meanwhile.
    void keep_pace(double least) {
        if (!live || settings.virtual_time) {
            return;
        }
        const Wall::time_point due = origin + std::chrono::duration_cast<Wall::duration>(
                                                  std::chrono::duration<double>(seen_clock));
        Wall::time_point now = Wall::now();
        if (now >= due) {
            origin += now - due;
            return;
        }
        if (std::chrono::duration<double>(due - now).count() < least) {
            return;
        }
        // A frame kept back is drawn now when the wait is long or its redraw due.
        if (std::chrono::duration<double>(due - now).count() >= Redraw_seconds || seconds_since_redraw() >= Redraw_seconds) {
            show_pending();
        }
        while (now < due) {
            const double left = std::chrono::duration<double>(due - now).count();
            const double slice = left < Event_slice ? left : Event_slice;
            if (window_on()) {
                service_window(slice);
            } else {
                sleep_for(slice);
            }
            terminal.flush();
            check_stop();
            now = Wall::now();
        }
    }

    static void sleep_for(double seconds) {
        timespec ts{};
        ts.tv_sec = static_cast<time_t>(seconds);
        ts.tv_nsec = static_cast<long>((seconds - std::floor(seconds)) * 1e9);
        nanosleep(&ts, nullptr);  // a signal ends it early; the caller looks at it
    }

    void note_shown_state() {
        const Shown_state now = shown_state(*seen_panel, seen_backlight);
        if (have_last && !(now != last)) {
            return;
        }
        const bool first = !have_last;
        last = now;
        have_last = true;
        if (!first) {
            picture_changed();
            if (gif.started()) {
                gif.add(image, seen_clock);
            }
        }
    }
};

Watch *The_watch = nullptr;

// The views' side of each event (below).
void watch_transfer(const Moment &m);
void watch_lines(const Moment &m);
void watch_frame(const Moment &m);
void watch_pause(const Moment &m, double seconds, bool virtual_time);

// The views on the double's list of listeners; off once they are finished.
class Views : public Listener {
public:
    void transfer(const Moment &m, const Wire_transfer &t) override {
        if (Watch_on && t.received) {
            watch_transfer(m);
        }
    }
    void lines(const Moment &m) override {
        if (Watch_on) {
            watch_lines(m);
        }
    }
    void frame(const Moment &m) override {
        if (Watch_on) {
            watch_frame(m);
        }
    }
    bool wait(const Moment &m, double seconds, bool virtual_time) override {
        if (!Watch_on) {
            return false;
        }
        watch_pause(m, seconds, virtual_time);
        return true;
    }
    void end(const Moment &m) override {
        if (Watch_on) {
            The_watch->see(m);
            The_watch->finish();
        }
    }
    bool follows_backlight() const override { return Watch_on; }
};

void turn_on(Watch &w) {
    static Views views;
    The_watch = &w;
    Watch_on = true;
    add_listener(views);
}

}  // namespace

namespace {

// Whether the environment holds no KVSIM_ setting at all (an empty one is none):
// a program of one's own started as it is, to be told where the panel is watched.
bool no_setting_given() {
    for (char **e = environ; e != nullptr && *e != nullptr; ++e) {
        const char *entry = *e;
        const char *equals = std::strchr(entry, '=');
        if (std::strncmp(entry, "KVSIM_", 6) == 0 && equals != nullptr && equals[1] != '\0') {
            return false;
        }
    }
    return true;
}

bool display_named() {
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char *v = std::getenv(name);
        if (v != nullptr && *v != '\0') {
            return true;
        }
    }
    return false;
}

// The one line for a program started with no setting: where the panel is shown.
void tell_where_to_watch(bool in_window) {
    if (in_window) {
        std::fprintf(stderr, "kvsim: no KVSIM_ setting given: the panel is shown in a window (+ and - zoom, s writes a "
                             "screenshot, Esc or q ends the run); KVSIM_WINDOW=0 turns it off, "
                             "KVSIM_TERM=<a terminal's device, see 'tty' there> or KVSIM_GIF=run.gif show it elsewhere, "
                             "KVSIM_VIEW_ROTATE=90 turns every view upright for a landscape canvas (rotation 3; "
                             "270 for rotation 1)\n");
    } else {
        std::fprintf(stderr, "kvsim: no KVSIM_ setting given, so the panel is not shown. To watch it: KVSIM_WINDOW=1 "
                             "(a window), KVSIM_TERM=<a terminal's device, see 'tty' there> (drawn there), "
                             "KVSIM_GIF=run.gif (recorded), KVSIM_PNG=panel.png (a PNG a frame); "
                             "KVSIM_VIEW_ROTATE=90 turns every view upright for a landscape canvas (rotation 3; "
                             "270 for rotation 1)\n");
    }
}

// Opens one output through `open`; short of memory, one line and that output off.
template <class Open>
bool open_output(const char *setting, Open open) {
    try {
        return open();
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "kvsim: %s: out of memory; the run goes on without it\n", setting);
        return false;
    }
}

}  // namespace

namespace {
bool (*Button_action)(int gpio, bool pressed) = nullptr;

// The keys of KVSIM_KEYS in the window: each press and release of a bound key
// presses or releases its button; h (unless bound) lists them on standard error.
void bind_keys(Panel_window &window, const Settings &settings) {
    if (settings.keys.empty() || Button_action == nullptr) {
        return;
    }
    std::vector<Key_binding> keys = settings.keys;
    window.set_key_action([keys](const std::string &key, bool pressed) {
        for (const Key_binding &k : keys) {
            if (k.key == key) {
                if (!Button_action(k.gpio, pressed) && pressed) {
                    std::fprintf(stderr, "kvsim: KVSIM_KEYS: %s: no KVSIM_BUTTONS button on GPIO %d\n", key.c_str(),
                                 k.gpio);
                }
                return true;
            }
        }
        if (key == "h" && pressed) {
            std::string help;
            for (const Key_binding &k : keys) {
                help += (help.empty() ? "" : ", ") + k.key + " presses GPIO " + std::to_string(k.gpio);
            }
            std::fprintf(stderr, "kvsim: KVSIM_KEYS: %s\n", help.c_str());
            return true;
        }
        return false;
    });
}
}  // namespace

void watch_start(const Settings &settings) {
    // Started with no setting, the window opens by itself where it can be seen: a
    // display named and standard output a terminal (a person at it, not a test).
    const bool untold = no_setting_given();
    const bool window_by_itself = untold && display_named() && isatty(STDOUT_FILENO);
    if (!settings.window && !window_by_itself && settings.term_path.empty() && settings.gif_path.empty()) {
        if (untold) {
            tell_where_to_watch(false);
        }
        return;
    }
    Watch *watch = nullptr;
    try {
        static Watch the_watch;
        watch = &the_watch;
        watch->settings = settings;
        watch->image.reserve(static_cast<std::size_t>(shown_pixels()));  // the picture every view takes
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "kvsim: out of memory: nothing is watched (KVSIM_WINDOW, KVSIM_TERM, KVSIM_GIF); "
                             "the run goes on without them\n");
        return;
    }
    Watch &w = *watch;
    const int rotate = settings.png_rotate;
    if (settings.window || window_by_itself) {
        w.window.set_quiet(!settings.window);
        w.window.set_shot_folder(std::filesystem::path(settings.png_path).parent_path().string());
        bind_keys(w.window, settings);
        open_output("KVSIM_WINDOW", [&] {
            w.frame_memory.reserve(Panel_pixels);
            return w.window.open(settings.zoom, rotate);
        });
        if (untold) {
            tell_where_to_watch(w.window.is_open());
        } else if (w.window.is_open() && isatty(STDERR_FILENO)) {
            // For a person at the terminal (make run): that the window opened.
            std::fprintf(stderr, "kvsim: KVSIM_WINDOW: the panel is shown in a window: + and - (or the wheel) zoom, "
                                 "s writes a screenshot, closing it, Esc or q ends the run\n");
        }
    }
    if (!settings.term_path.empty()) {
        open_output("KVSIM_TERM", [&] { return w.terminal.open(settings.term_path, rotate); });
    }
    if (!settings.gif_path.empty()) {
        open_output("KVSIM_GIF", [&] { return w.gif.open(settings.gif_path, rotate); });
    }
    w.live = w.window.is_open() || w.terminal.is_open();
    if (!w.live && !w.gif.is_open()) {
        return;
    }
    if (w.terminal.is_open() || w.gif.is_open()) {
        hold_stop_signals();
    }
    w.origin = Wall::now();
    turn_on(w);
}

bool watching() { return Watch_on; }

void watch_set_button_action(bool (*press)(int gpio, bool pressed)) { Button_action = press; }

namespace {

void watch_transfer(const Moment &m) {
    Watch &w = *The_watch;
    w.see(m);
    w.check_stop();
    w.keep_pace(Least_wait);
    w.note_shown_state();
    if (w.picture_pending && w.seconds_since_redraw() >= Redraw_seconds) {
        w.service_window(0);
        w.show_pending();
    } else if (w.window_on() && w.seconds_since_redraw() >= Redraw_seconds) {
        w.service_window(0);
        w.redraw_window();
    }
}

void watch_lines(const Moment &m) {
    Watch &w = *The_watch;
    w.see(m);
    w.check_stop();
    w.note_shown_state();
}

void watch_frame(const Moment &m) {
    Watch &w = *The_watch;
    w.see(m);
    w.frame_clock = m.clock;
    w.note_frame_memory();
    w.keep_pace(0);
    if (w.frame_picture()) {
        w.window.set_frame(w.seen_frames, w.frame_clock);
        w.service_window(0);
    }
    w.gif.add(w.image, w.seen_clock);
    w.check_stop();
}

void watch_pause(const Moment &m, double seconds, bool virtual_time) {
    Watch &w = *The_watch;
    w.see(m);
    w.show_pending();
    if (virtual_time) {
        w.service_window(0);
        w.terminal.flush();
        w.check_stop();
        return;
    }
    if (w.live) {
        w.keep_pace(0);
        return;
    }
    // Only recording: the pause as it is without one, ended early by a stop signal.
    const Wall::time_point due =
        Wall::now() + std::chrono::duration_cast<Wall::duration>(std::chrono::duration<double>(seconds));
    for (Wall::time_point now = Wall::now(); now < due; now = Wall::now()) {
        Watch::sleep_for(std::chrono::duration<double>(due - now).count());
        w.check_stop();
    }
}

}  // namespace

void watch_finish() {
    if (The_watch != nullptr) {
        The_watch->finish();
    }
}

bool watch_window(bool on, int zoom, int rotate) {
    static Watch bench_watch;
    Watch &w = bench_watch;
    if (!on) {
        w.window.close();
        Watch_on = false;
        return true;
    }
    w.finished = false;
    w.settings.virtual_time = true;
    if (!w.window.is_open() && !w.window.open(zoom, rotate)) {
        return false;
    }
    turn_on(w);
    return true;
}

}  // namespace sim
