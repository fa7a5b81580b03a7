// The header's lines: chips and their information, claims of every kind (single
// lines, groups, alerts), reads and writes, modes, and what the panel sees on its
// wires.
#include "sim/lgpio/state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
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
// input stops any PWM on the line. A claim for alerts or a group ends.
void take_line(int handle, int gpio, Line::Mode mode, int flags, int level) {
    Line &l = state().lines[gpio];
    l.owner = handle;
    l.mode = mode;
    l.flags = flags;
    l.user = state().handles[handle].user;
    l.alert = false;
    l.edges = 0;
    l.leader = -1;
    l.group.clear();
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
    } else if (!valid_line(gpio) || state().lines[gpio].banned) {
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
    l.waves.clear();
    l.alert = false;
    l.edges = 0;
    l.leader = -1;
    l.group.clear();
    l.user.clear();
    l.debounce_due = l.watchdog_due = Never;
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

constexpr int Mode_library_input = 256, Mode_library_output = 512, Mode_library_alert = 1024,
              Mode_library_group = 2048;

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
        if (l.edges & LG_RISING_EDGE) mode |= LG_GPIO_IS_RISING_EDGE;
        if (l.edges & LG_FALLING_EDGE) mode |= LG_GPIO_IS_FALLING_EDGE;
        if (l.owner == handle) {
            mode |= l.alert ? Mode_library_alert
                    : l.mode == Line::Mode::output ? Mode_library_output : Mode_library_input;
            if (l.leader >= 0) {
                mode |= Mode_library_group;
            }
        }
    }
    return mode;
}

// The kernel's bits alone, as the line's information gives them.
int kernel_mode(int gpio) { return line_mode(-1, gpio); }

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
    if (l.mode == Line::Mode::output) {
        return output_level(l) ^ ((l.flags & LG_SET_ACTIVE_LOW) ? 1 : 0);
    }
    if (l.driven >= 0) {
        return l.driven;  // a device outside drives it
    }
    return l.mode == Line::Mode::input && (l.flags & LG_SET_PULL_UP) ? 1 : 0;
}

// The line names of a Raspberry Pi 3's device tree, as the kernel gives them.
constexpr std::array<const char *, Header_lines> Line_names = {
    "ID_SDA",     "ID_SCL",      "SDA1",      "SCL1",      "GPIO_GCLK", "GPIO5",     "GPIO6",     "SPI_CE1_N",
    "SPI_CE0_N",  "SPI_MISO",    "SPI_MOSI",  "SPI_SCLK",  "GPIO12",    "GPIO13",    "TXD1",      "RXD1",
    "GPIO16",     "GPIO17",      "GPIO18",    "GPIO19",    "GPIO20",    "GPIO21",    "GPIO22",    "GPIO23",
    "GPIO24",     "GPIO25",      "GPIO26",    "GPIO27",    "HDMI_HPD_N", "STATUS_LED_G", "CTS0", "RTS0",
    "TXD0",       "RXD0",        "SD1_CLK",   "SD1_CMD",   "SD1_DATA0", "SD1_DATA1", "SD1_DATA2", "SD1_DATA3",
    "PWM0_OUT",   "PWM1_OUT",    "ETH_CLK",   "WIFI_CLK",  "SDA0",      "SCL0",      "SMPS_SCL",  "SMPS_SDA",
    "SD_CLK_R",   "SD_CMD_R",    "SD_DATA0_R", "SD_DATA1_R", "SD_DATA2_R", "SD_DATA3_R"};

// Copies `text` into a fixed field of `size` bytes, cut and terminated.
template <std::size_t size>
void put_text(char (&field)[size], const std::string &text) {
    std::memset(field, 0, size);
    std::strncpy(field, text.c_str(), size - 1);
}

// The group `gpio` leads, or a one-line group of a line claimed alone: its lines
// in order; empty when `gpio` is neither. Sets `member` for a line that is in a
// group it does not lead.
std::vector<int> group_of(int handle, int gpio, bool &member) {
    const Line &l = state().lines[gpio];
    member = l.leader >= 0 && l.leader != gpio;
    if (l.owner != handle || member) {
        return {};
    }
    return l.leader == gpio ? l.group : std::vector<int>{gpio};
}

// Claims `count` lines as a group led by the first: every line is checked before
// any is claimed.
int claim_group(int handle, int lFlags, int count, const int *gpios, const int *levels, bool output,
                const char *function) {
    const Line::Mode mode = output ? Line::Mode::output : Line::Mode::input;
    if (!valid_chip(handle)) {
        return LG_BAD_HANDLE;
    }
    if (count < 0) {
        return refused_by_kernel();
    }
    if (count == 0 || count > 64) {
        return LG_BAD_GROUP_SIZE;
    }
    if (gpios == nullptr) {
        return bad_pointer(function, "gpios");
    }
    if (output && levels == nullptr) {
        return bad_pointer(function, "levels");
    }
    if (kernel_refuses(mode, lFlags)) {
        return refused_by_kernel();
    }
    for (int i = 0; i < count; ++i) {
        if (!valid_line(gpios[i])) {
            return refused_by_kernel();
        }
    }
    for (int i = 0; i < count; ++i) {
        const Line &l = state().lines[gpios[i]];
        if (l.banned) {
            return LG_NOT_PERMITTED;
        }
        if (l.owner >= 0 || kernel_holds(gpios[i]) || std::count(gpios, gpios + i, gpios[i]) != 0) {
            return LG_GPIO_BUSY;
        }
    }
    std::vector<int> lines(gpios, gpios + count);
    for (int i = 0; i < count; ++i) {
        take_line(handle, gpios[i], mode, lFlags, output ? levels[i] : 0);
        state().lines[gpios[i]].leader = gpios[0];
        note_asked_level(gpios[i], output ? levels[i] : 0);
    }
    state().lines[gpios[0]].group = lines;
    return 0;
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
    if (result == 0 && sim::state().lines[gpio].banned && sim::state().lines[gpio].owner != handle) {
        result = LG_GPIO_NOT_ALLOCATED;  // its own claim is refused
    }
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
    int result = sim::line_refusal(handle, gpio);
    if (result == 0 && sim::state().lines[gpio].banned && sim::state().lines[gpio].owner != handle) {
        result = LG_NOT_PERMITTED;  // its own claim is refused
    }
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
            sim::Line &l = sim::state().lines[gpio];
            if (l.owner == handle) {
                sim::release_line(gpio);
                freed.push_back(gpio);
            }
            if (!freed.empty() && freed.back() == gpio) {
                l.callback = nullptr;  // the chip's alert settings go with it
                l.debounce_us = l.watchdog_us = 0;
            }
        }
        result = sim::close_handle(handle, sim::Handle::Kind::chip);
        sim::run_clock(sim::Chip_close_wait, false);
    }
    sim::log_call_noted(Op::chip_close, result, sim::freed_note(freed), handle);
    sim::end_at_seconds_limit();  // the library's wait may reach it
    return result;
}

// A group's member is freed with its group (lgGroupFree).
int lgGpioFree(int handle, int gpio) {
    sim::catch_up();
    int result = sim::bad_line(handle, gpio);
    if (result == 0 && sim::state().lines[gpio].owner != handle) {
        result = LG_GPIO_NOT_ALLOCATED;
    } else if (result == 0 && sim::state().lines[gpio].leader >= 0) {
        result = LG_NOT_GROUP_LEADER;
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

int lgGpioGetChipInfo(int handle, lgChipInfo_p chipInfo) {
    int result = sim::valid_chip(handle) ? 0 : LG_BAD_HANDLE;
    if (result == 0 && chipInfo == nullptr) {
        result = sim::bad_pointer("lgGpioGetChipInfo", "chipInfo");
    } else if (result == 0) {
        const int chip = sim::state().handles[handle].chip;
        chipInfo->lines = sim::Header_lines;
        sim::put_text(chipInfo->name, "gpiochip" + std::to_string(chip));
        sim::put_text(chipInfo->label, chip == 4 ? "pinctrl-rp1" : "pinctrl-bcm2835");
    }
    return sim::log_named("lgGpioGetChipInfo", result, handle);
}

// The kernel's view of a line: its bits without the library's own, its name in
// the device tree and the label of its claim.
int lgGpioGetLineInfo(int handle, int gpio, lgLineInfo_p lineInfo) {
    sim::catch_up();
    int result = sim::bad_line(handle, gpio);
    if (result == 0 && lineInfo == nullptr) {
        result = sim::bad_pointer("lgGpioGetLineInfo", "lineInfo");
    } else if (result == 0) {
        const sim::Line &l = sim::state().lines[gpio];
        lineInfo->offset = static_cast<uint32_t>(gpio);
        lineInfo->lFlags = static_cast<uint32_t>(sim::kernel_mode(gpio));
        sim::put_text(lineInfo->name, sim::Line_names[gpio]);
        std::string user;
        if (sim::kernel_holds(gpio)) {
            user = gpio == sim::Chip_select_0_line ? "spi0 CS0" : "spi0 CS1";
        } else if (l.owner >= 0) {
            user = l.user.empty() ? "?" : l.user;
        }
        sim::put_text(lineInfo->user, user);
    }
    return sim::log_named("lgGpioGetLineInfo", result, handle, gpio);
}

// The label of later claims through this chip handle; the kernel keeps 31 bytes.
int lgGpioSetUser(int handle, const char *gpiouser) {
    int result = sim::valid_chip(handle) ? 0 : LG_BAD_HANDLE;
    if (result == 0 && gpiouser == nullptr) {
        result = sim::bad_pointer("lgGpioSetUser", "gpiouser");
    } else if (result == 0) {
        sim::state().handles[handle].user = std::string(gpiouser).substr(0, LG_GPIO_USER_LEN - 1);
    }
    return sim::log_named("lgGpioSetUser", result, handle);
}

int lgGpioSetBannedState(int handle, int gpio, int banned) {
    const int result = sim::bad_line(handle, gpio);
    if (result == 0) {
        sim::state().lines[gpio].banned = banned != 0;
    }
    return sim::log_named("lgGpioSetBannedState", result, handle, gpio, banned);
}

// An input with edge events. The edge flags are merged with the line flags, as
// the library does; the kernel refuses an event request on a line held elsewhere
// or with open drain or source.
int lgGpioClaimAlert(int handle, int lFlags, int eFlags, int gpio, int nfyHandle) {
    sim::catch_up();
    int result = sim::bad_line(handle, gpio);
    const int flags = (lFlags | eFlags) & ~LG_SET_REALTIME_CLOCK;  // 0.2.2 ignores the realtime clock
    sim::Line *l = result == 0 ? &sim::state().lines[gpio] : nullptr;
    if (result != 0) {
    } else if (l->banned) {
        result = LG_NOT_PERMITTED;
    } else if (l->leader == gpio && l->owner == handle) {
        result = LG_INVALID_GROUP_ALERT;
    } else if ((l->owner >= 0 && l->owner != handle) || sim::kernel_holds(gpio)) {
        result = LG_BAD_EVENT_REQUEST;
    } else if ((flags & (LG_SET_OPEN_DRAIN | LG_SET_OPEN_SOURCE)) != 0 ||
               sim::kernel_refuses(sim::Line::Mode::input, flags & ~(LG_SET_OPEN_DRAIN | LG_SET_OPEN_SOURCE))) {
        sim::refused_by_kernel();
        result = LG_BAD_EVENT_REQUEST;
    } else {
        sim::take_line(handle, gpio, sim::Line::Mode::input, flags & ~LG_BOTH_EDGES, 0);
        l->alert = true;
        l->edges = eFlags & LG_BOTH_EDGES;
        l->notification = nfyHandle;
        l->reported = sim::logical_level(gpio);  // the level the line settled at
    }
    return sim::log_named("lgGpioClaimAlert", result, handle, lFlags, eFlags, gpio, nfyHandle);
}

int lgGroupClaimInput(int handle, int lFlags, int count, const int *gpios) {
    sim::catch_up();
    const int result = sim::claim_group(handle, lFlags, count, gpios, nullptr, false, "lgGroupClaimInput");
    return sim::log_named("lgGroupClaimInput", result, handle, lFlags, count);
}

int lgGroupClaimOutput(int handle, int lFlags, int count, const int *gpios, const int *levels) {
    sim::catch_up();
    const int result = sim::claim_group(handle, lFlags, count, gpios, levels, true, "lgGroupClaimOutput");
    return sim::log_named("lgGroupClaimOutput", result, handle, lFlags, count);
}

int lgGroupFree(int handle, int gpio) {
    sim::catch_up();
    int result = sim::bad_line(handle, gpio);
    bool member = false;
    const std::vector<int> lines = result == 0 ? sim::group_of(handle, gpio, member) : std::vector<int>{};
    if (result == 0) {
        result = member ? LG_NOT_GROUP_LEADER : lines.empty() ? LG_GPIO_NOT_ALLOCATED : 0;
    }
    for (const int line : lines) {
        sim::release_line(line);
    }
    return sim::log_named("lgGroupFree", result, handle, gpio);
}

// Bit i is the i-th line of the group (bit 0 its leader); the result is the
// group's size.
int lgGroupRead(int handle, int gpio, uint64_t *groupBits) {
    sim::catch_up();
    int result = sim::bad_line(handle, gpio);
    bool member = false;
    const std::vector<int> lines = result == 0 ? sim::group_of(handle, gpio, member) : std::vector<int>{};
    if (result == 0 && groupBits == nullptr) {
        result = sim::bad_pointer("lgGroupRead", "groupBits");
    } else if (result == 0) {
        result = member ? LG_NOT_GROUP_LEADER : lines.empty() ? LG_GPIO_NOT_ALLOCATED : static_cast<int>(lines.size());
        uint64_t bits = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            bits |= static_cast<uint64_t>(sim::logical_level(lines[i])) << i;
        }
        if (result > 0) {
            *groupBits = bits;
        }
    }
    return sim::log_named("lgGroupRead", result, handle, gpio);
}

// Only the lines of the mask change; the result is the group's size.
int lgGroupWrite(int handle, int gpio, uint64_t groupBits, uint64_t groupMask) {
    sim::catch_up();
    int result = sim::bad_line(handle, gpio);
    bool member = false;
    const std::vector<int> lines = result == 0 ? sim::group_of(handle, gpio, member) : std::vector<int>{};
    if (result == 0) {
        if (member) {
            result = LG_NOT_GROUP_LEADER;
        } else if (lines.empty()) {
            result = LG_GPIO_NOT_ALLOCATED;
        } else if (groupMask == 0 || sim::state().lines[gpio].mode != sim::Line::Mode::output) {
            result = LG_BAD_WRITE;
        } else {
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if ((groupMask >> i) & 1) {
                    const int level = static_cast<int>((groupBits >> i) & 1);
                    sim::stop_pwm(lines[i]);
                    sim::state().lines[lines[i]].level = level;
                    sim::note_asked_level(lines[i], level);
                }
            }
            sim::panel_lines_changed();
            result = static_cast<int>(lines.size());
        }
    }
    return sim::log_named("lgGroupWrite", result, handle, gpio, static_cast<double>(groupBits),
                          static_cast<double>(groupMask));
}

}  // extern "C"
