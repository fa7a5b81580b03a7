// The double's state: made at the first library call, back to power-on by
// reset(), and the record of calls with the trace.
#include "sim/lgpio/state.h"

#include <signal.h>

#include <cstdio>
#include <utility>

namespace sim {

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
            s.check_trace();
        }
    }
}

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
                const std::string &note, const char *function) {
    State &s = state();
    if (s.recording || s.trace) {
        Call call{op, std::vector<double>(args), {}, result, line_level(Data_command_line) != 0, note, function};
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

void reset() {
    State &s = state();
    s.chip0 = s.chip4 = s.spidev00 = s.spidev01 = s.i2c1 = s.chip_select_1 = true;
    s.apply_missing();
    for (Handle &h : s.handles) {
        if (h.kind == Handle::Kind::serial || h.kind == Handle::Kind::notify) {
            close_device(h);
        }
    }
    s.handles.fill(Handle{});
    s.lines.assign(Header_lines, Line{});
    s.i2c_devices.clear();
    s.scheduled.clear();
    load_devices(s);
    s.clock = 0;
    s.skipped = 0;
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

const Panel_model &panel() { return state().panel; }

void record_named(Call &call) {
    State &s = state();
    if (s.trace) {
        std::fprintf(s.trace, "%s\n", describe(call).c_str());
        s.check_trace();
    }
    if (s.recording) {
        s.record.push_back(std::move(call));
    }
}

int bad_pointer(const char *function, const char *argument) {
    std::fprintf(stderr, "kvsim: %s: %s is NULL: returned LG_BAD_POINTER (-49), where the real library would crash\n",
                 function, argument);
    return LG_BAD_POINTER;
}

}  // namespace sim
