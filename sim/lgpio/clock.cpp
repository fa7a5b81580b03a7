// The stand-in's clock (pauses and wire time, in wall or virtual time) and the
// end of the run the settings ask for.
#include "sim/lgpio/state.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace sim {

// Ends the run the settings ask to end, with the trace and standard output flushed.
[[noreturn]] void end_process() { end_run(0); }

void finish_outputs() {
    tell([](Listener &l, const Moment &m) { l.end(m); });
    state().finish_streams();
    std::fflush(nullptr);
}

[[noreturn]] void end_run(int status) {
    finish_outputs();
    std::exit(status);
}

void schedule(double at, std::function<void()> action) {
    state().scheduled.emplace_back(at, std::move(action));
    run_scheduled();
}

double next_scheduled() {
    double due = Never;
    for (const auto &s : state().scheduled) {
        due = std::min(due, s.first);
    }
    return due;
}

void run_scheduled() {
    State &s = state();
    for (double at = next_scheduled(); at <= s.clock; at = next_scheduled()) {
        for (std::size_t i = 0; i < s.scheduled.size(); ++i) {
            if (s.scheduled[i].first == at) {
                std::function<void()> action = std::move(s.scheduled[i].second);
                s.scheduled.erase(s.scheduled.begin() + static_cast<std::ptrdiff_t>(i));
                action();
                break;
            }
        }
    }
}

// KVSIM_SECONDS reached by the clock in a transfer or a wait inside the library:
// a program that never pauses ends there too, its outputs whole.
void end_at_seconds_limit() {
    const State &s = state();
    if (s.settings.exit_after_seconds > 0 && s.clock >= s.settings.exit_after_seconds) {
        end_process();
    }
}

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
    // The clock stops at each alert report due inside the pause (a debounced
    // level, a watchdog's timeout), delivered then, at each scheduled action, and
    // with a view following the backlight at each change of its PWM.
    const bool follow = followed_backlight();
    for (;;) {
        const double alert = std::min(next_alert_due(), next_scheduled());
        const double backlight = follow ? pwm_change_due(Backlight_line) : Never;
        const double at = std::min(alert, backlight);
        if (!(at <= until)) {
            break;
        }
        const double step = at - s.clock;
        s.clock = at;
        settle_pwm();
        if (backlight <= at) {
            tell([](Listener &l, const Moment &m) { l.clock_ran(m, false); });
            if (s.virtual_time) {
                s.skipped += step;
            }
            tell_wait(step);
            tell([](Listener &l, const Moment &m) { l.lines(m); });
        } else {
            wait_for(step);
        }
        deliver_alerts();
        run_scheduled();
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
    if (pause) {
        end_at_seconds_limit();
    }
    wait_for(rest);
}

// The wall time of `rest` seconds the clock just ran on: the views' own wait while
// one listens, else a sleep (none in virtual time).
void wait_for(double rest) {
    if (state().virtual_time) {
        state().skipped += rest;
    }
    if (!tell_wait(rest) && !state().virtual_time) {
        timespec ts{};
        ts.tv_sec = static_cast<time_t>(rest);
        ts.tv_nsec = static_cast<long>((rest - std::floor(rest)) * 1e9);
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
    }
}

void set_virtual_time(bool on) { state().virtual_time = on; }

double clock() { return state().clock; }

}  // namespace sim

using sim::Op;

extern "C" {

void lguSleep(double sleepSecs) {
    sim::catch_up();
    sim::log_call(Op::sleep, 0, sleepSecs);
    if (sleepSecs > 0) {
        sim::run_clock(sleepSecs, true);
    }
}

}  // extern "C"
