// The library's timed outputs on a line: PWM queues, run on the clock.
#include "sim/lgpio/state.h"

#include <algorithm>
#include <cmath>

namespace sim {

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

// A request that replaces a running one: it starts after the library's delay.
Pwm_entry delayed(const Pwm_entry &e) {
    Pwm_entry d = e;
    d.offset_us = static_cast<int>(std::min(e.offset_us + Pwm_replaced_delay_us, 2e9));
    d.replacing = true;
    return d;
}

// Adds a request to the PWM queue of `gpio`: the entries left free, or
// LG_TX_QUEUE_FULL. A request that runs for ever is replaced: a running one at the
// end of its present cycle, the new one's first period then waiting the library's
// start-up delay; one still in its offset at once.
int queue_pwm(int gpio, const Pwm_entry &e) {
    Line &l = state().lines[gpio];
    const double now = state().clock;
    const auto free_entries = [&] { return Pwm_queue_entries - static_cast<int>(l.pwm.size()); };
    if (l.pwm.size() == 1 && l.pwm.front().cycles == 0) {
        Pwm_entry &running = l.pwm.front();
        const double in = now - l.pwm_started - running.offset_us * 1e-6;
        if (in > 0) {
            // Its cycles up to the end of the present one, then the new request.
            running.cycles = static_cast<int>(std::min(std::floor(in * running.frequency) + 1, 2e9));
            l.pwm.push_back(delayed(e));
            return Pwm_replaced_free;
        }
    }
    if (l.pwm.empty() || (l.pwm.size() == 1 && l.pwm.front().cycles == 0)) {
        const bool replaced = !l.pwm.empty();
        l.level = output_level(l);
        l.pwm.assign(1, e);
        l.pwm_started = now;
        if (gpio == Backlight_line) {
            tell_backlight_pwm(l.pwm_started, e);
        }
        return replaced ? Pwm_replaced_free : free_entries();
    }
    if (l.pwm.back().cycles == 0) {
        l.pwm.back() = l.pwm.back().replacing ? delayed(e) : e;
        return free_entries();
    }
    if (free_entries() == 0) {
        return LG_TX_QUEUE_FULL;
    }
    l.pwm.push_back(e);
    return free_entries();
}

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

}  // namespace sim

using sim::Op;

extern "C" {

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

}  // extern "C"
