// The header's lines: chips, claims, reads and writes, modes, and what the
// panel sees on its wires.
#include "sim/lgpio/state.h"

#include <cstdio>
#include <ctime>

namespace sim {

bool valid_line(int gpio) { return gpio >= 0 && gpio < Header_lines; }

// Tells the panel the level of its reset line (the data/command line's level goes
// with each SPI write instead) and the listeners the levels of all three wires.
void update_panel_lines() {
    state().panel.set_reset_line(line_level(Reset_line) != 0);
    tell([](Listener &l, const Moment &m) { l.wires(m); });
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
    return (gpio == Chip_select_0_line && s.spidev00) || (gpio == Chip_select_1_line && s.chip_select_1);
}

// Why a call cannot use `gpio` through `handle`, or 0 when it can; `held` is the
// call's result for a line that another handle holds.
int line_refusal(int handle, int gpio, int held) {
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
        // A claim in the other direction frees the line before the kernel refuses
        // the new one: it is left unclaimed, its PWM stopped.
        if (state().lines[gpio].owner == handle) {
            release_line(gpio);
        }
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

// The mode as `handle` sees it: the library's own bits only for a line claimed
// through it, the kernel's for any.
int line_mode(int handle, int gpio) {
    if (kernel_holds(gpio)) {
        return Mode_used | Mode_output | LG_SET_ACTIVE_LOW;  // a chip select, active low
    }
    const Line &l = state().lines[gpio];
    int mode = l.mode == Line::Mode::output ? Mode_output : Mode_input;
    if (l.owner >= 0) {
        mode |= Mode_used | (l.flags & Mode_claim_flags);
        if (l.owner == handle) {
            mode |= l.mode == Line::Mode::output ? Mode_library_output : Mode_library_input;
        }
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
    } else if (!((gpioDev == 0 && s.chip0) || (gpioDev == 4 && s.chip4))) {
        result = LG_CANNOT_OPEN_CHIP;  // the device is tried before the pool
    } else if (sim::free_handle() < 0) {
        result = LG_NOT_ENOUGH_MEMORY;
    } else {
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
    sim::log_call_noted(Op::chip_close, result, sim::freed_note(freed), handle);
    sim::end_at_seconds_limit();  // the library's wait may reach it
    return result;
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
        result = sim::line_mode(handle, gpio);
    }
    return sim::log_call(Op::get_mode, result, handle, gpio);
}

}  // extern "C"
