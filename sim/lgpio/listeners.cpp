// The list of the double's observers and the moment it hands them.
#include "sim/lgpio/state.h"

#include <algorithm>

namespace sim {

// The double's observers, in the order each event reaches them. Apart from the
// state: the observers join it while the state is being made. A listener taken
// off leaves a null slot, so that a list being walked stays whole.
std::vector<Listener *> &listeners() {
    static std::vector<Listener *> list;
    return list;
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

Moment moment() {
    const State &s = state();
    return {s.clock, s.frames, s.panel, backlight_lit(), line_level(Reset_line), line_level(Data_command_line),
            line_level(Backlight_line)};
}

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

}  // namespace sim
