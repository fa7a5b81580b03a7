// The library's timed outputs on a line: PWM queues, run on the clock.
#include "sim/lgpio/state.h"

#include <algorithm>
#include <cmath>
#include <vector>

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
    settle_waves();
    deliver_alerts();
    run_scheduled();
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

// A kind-0 request (PWM, pulses, servo pulses) on `gpio` after its own checks: a
// line that is not an output of this handle is claimed by the library itself,
// open drain, low, also for a stop that finds nothing running. Frequency 0
// stops it. The entries left free, or an error.
int tx_request(int handle, int gpio, double frequency, double duty, int offset, int cycles,
               Claimed_by_library &claimed) {
    int result = line_refusal(handle, gpio, LG_GPIO_NOT_AN_OUTPUT);
    if (result != 0) {
        return result;
    }
    if (!held_as(handle, gpio, Line::Mode::output)) {
        take_line(handle, gpio, Line::Mode::output, LG_SET_OPEN_DRAIN, 0);
        claimed = {gpio, true, LG_SET_OPEN_DRAIN};
    }
    if (frequency == 0) {
        result = stop_pwm(gpio) ? 0 : LG_BAD_PWM_MICROS;
    } else {
        result = queue_pwm(gpio, {frequency, duty, offset > 0 ? offset : 0, cycles > 0 ? cycles : 0});
    }
    // The backlight may have gone dark or lit.
    tell([](Listener &l, const Moment &m) { l.lines(m); });
    return result;
}

// Runs the waves on to the clock: each step sets the lines of its mask, then
// waits its delay; a wave done leaves its queue and the next starts.
void settle_waves() {
    State &s = state();
    for (int gpio = 0; gpio < Header_lines; ++gpio) {
        Line &l = s.lines[gpio];
        bool changed = false;
        while (!l.waves.empty() && l.wave_next <= s.clock) {
            const std::vector<lgPulse_t> &wave = l.waves.front();
            if (l.wave_step >= wave.size()) {
                l.waves.erase(l.waves.begin());
                l.wave_step = 0;
                continue;
            }
            const lgPulse_t &step = wave[l.wave_step++];
            const std::vector<int> lines = l.leader == gpio ? l.group : std::vector<int>{gpio};
            for (std::size_t i = 0; i < lines.size() && i < 64; ++i) {
                if ((step.mask >> i) & 1) {
                    stop_pwm(lines[i]);
                    s.lines[lines[i]].level = static_cast<int>((step.bits >> i) & 1);
                    note_asked_level(lines[i], s.lines[lines[i]].level);
                }
            }
            l.wave_next += static_cast<double>(std::max<int64_t>(step.delay, 0)) / 1e6;
            changed = true;
        }
        if (changed) {
            panel_lines_changed();
        }
    }
}

}  // namespace sim

using sim::Op;

extern "C" {

// Frequency and duty are checked before the handle; a stop checks no duty.
int lgTxPwm(int handle, int gpio, float pwmFrequency, float pwmDutyCycle, int pwmOffset, int pwmCycles) {
    int result = 0;
    sim::Claimed_by_library claimed;
    sim::catch_up();
    if (pwmFrequency != 0 && !(pwmFrequency >= sim::Pwm_lowest && pwmFrequency <= sim::Pwm_highest)) {
        result = LG_BAD_PWM_FREQ;
    } else if (pwmFrequency != 0 && !(pwmDutyCycle >= 0 && pwmDutyCycle <= 100)) {
        result = LG_BAD_PWM_DUTY;
    } else {
        result = sim::tx_request(handle, gpio, pwmFrequency, pwmDutyCycle, pwmOffset, pwmCycles, claimed);
    }
    return sim::log_call_claimed(Op::tx_pwm, result, claimed, handle, gpio, pwmFrequency, pwmDutyCycle, pwmOffset,
                                 pwmCycles);
}

// Pulses of `pulseOn` us high and `pulseOff` us low: PWM by another name, in the
// same queue; both 0 stop it. Nothing is checked before the handle.
int lgTxPulse(int handle, int gpio, int pulseOn, int pulseOff, int pulseOffset, int pulseCycles) {
    sim::Claimed_by_library claimed;
    sim::catch_up();
    const double on = std::max(pulseOn, 0), off = std::max(pulseOff, 0);
    const bool stop = pulseOn == 0 && pulseOff == 0;
    const double period = std::max(on + off, 1.0);
    const int result = sim::tx_request(handle, gpio, stop ? 0 : 1e6 / period, stop ? 0 : 100 * on / period, pulseOffset,
                                       pulseCycles, claimed);
    return sim::log_named("lgTxPulse", result, handle, gpio, pulseOn, pulseOff, pulseOffset, pulseCycles);
}

// Servo pulses of 500 to 2,500 us (0 stops them) at 40 to 500 Hz, both checked
// before the handle.
int lgTxServo(int handle, int gpio, int pulseWidth, int servoFrequency, int servoOffset, int servoCycles) {
    sim::Claimed_by_library claimed;
    sim::catch_up();
    int result = 0;
    if (pulseWidth != 0 && (pulseWidth < 500 || pulseWidth > 2500)) {
        result = LG_BAD_SERVO_WIDTH;
    } else if (servoFrequency < 40 || servoFrequency > 500) {
        result = LG_BAD_SERVO_FREQ;
    } else {
        result = sim::tx_request(handle, gpio, pulseWidth == 0 ? 0 : servoFrequency,
                                 pulseWidth * static_cast<double>(servoFrequency) / 1e4, servoOffset, servoCycles,
                                 claimed);
    }
    return sim::log_named("lgTxServo", result, handle, gpio, pulseWidth, servoFrequency, servoOffset, servoCycles);
}

// A wave on the group `gpio` leads (a line claimed alone is a group of one; an
// unclaimed one is claimed by the library): queued behind the waves before it.
int lgTxWave(int handle, int gpio, int count, lgPulse_p pulses) {
    sim::catch_up();
    int result = sim::bad_line(handle, gpio);
    if (result == 0 && count < 0) {
        result = LG_NO_MEMORY;
    } else if (result == 0 && count > 0 && pulses == nullptr) {
        result = sim::bad_pointer("lgTxWave", "pulses");
    } else if (result == 0 && (result = sim::line_refusal(handle, gpio, LG_GPIO_NOT_AN_OUTPUT)) == 0) {
        sim::Line &l = sim::state().lines[gpio];
        if (l.leader >= 0 && l.leader != gpio) {
            result = LG_NOT_GROUP_LEADER;
        } else if (static_cast<int>(l.waves.size()) >= sim::Tx_queue_entries) {
            result = LG_TX_QUEUE_FULL;
        } else {
            if (!sim::held_as(handle, gpio, sim::Line::Mode::output) && l.leader < 0) {
                sim::take_line(handle, gpio, sim::Line::Mode::output, LG_SET_OPEN_DRAIN, 0);
            }
            if (l.waves.empty()) {
                l.wave_next = sim::state().clock;
                l.wave_step = 0;
            }
            l.waves.emplace_back(pulses, pulses + count);
            result = sim::Tx_queue_entries - static_cast<int>(l.waves.size());
            sim::settle_waves();
        }
    }
    return sim::log_named("lgTxWave", result, handle, gpio, count);
}

// Kind 0 is the PWM, pulse and servo queue, kind 1 the waves'.
int lgTxBusy(int handle, int gpio, int kind) {
    sim::catch_up();
    int result = kind != LG_TX_PWM && kind != LG_TX_WAVE ? LG_BAD_TX_TYPE : sim::bad_line(handle, gpio);
    if (result == 0) {
        const sim::Line &l = sim::state().lines[gpio];
        double started = 0;
        result = kind == LG_TX_WAVE ? !l.waves.empty() : sim::running_pwm(l, started) != nullptr;
    }
    return sim::log_named("lgTxBusy", result, handle, gpio, kind);
}

int lgTxRoom(int handle, int gpio, int kind) {
    sim::catch_up();
    int result = kind != LG_TX_PWM && kind != LG_TX_WAVE ? LG_BAD_TX_TYPE : sim::bad_line(handle, gpio);
    if (result == 0) {
        const sim::Line &l = sim::state().lines[gpio];
        result = sim::Tx_queue_entries - static_cast<int>(kind == LG_TX_WAVE ? l.waves.size() : l.pwm.size());
    }
    return sim::log_named("lgTxRoom", result, handle, gpio, kind);
}

}  // extern "C"
