#pragma once
// What a person watches of the virtual panel: the live window (KVSIM_WINDOW), the
// terminal drawing (KVSIM_TERM) and the GIF recording (KVSIM_GIF). The library
// double tells them the panel's events as one listener of its list
// (sim/lgpio/listener.h); with all of them off they are not on the list, so they
// cost nothing.
//
// With the window or the terminal drawing on and pauses in wall time, every SPI
// transfer also takes its time on the wire, so the picture fills row by row at
// the board's pace and a cycle lasts as long as on a board.
#include "sim/lgpio/settings.h"

namespace sim {

// True while any view or recording is on.
bool watching();

// Opens what the settings ask for (called once, with the stand-in's settings);
// when anything opened, the views join the double's listeners.
void watch_start(const Settings &settings);

/// What a key of KVSIM_KEYS does: presses (or releases) the button on `gpio`;
/// false when there is none. The stand-in as a whole gives the double's
/// (sim/stand_in.cpp), before watch_start.
void watch_set_button_action(bool (*press)(int gpio, bool pressed));

// Before the process ends: the GIF written, the terminal left with the last
// picture, the window closed. Called again, it does nothing. The GIF ends at the
// clock of the last event.
void watch_finish();

// Benchmarks: the window opened (or closed) as KVSIM_WINDOW=1 would open it.
bool watch_window(bool on, int zoom, int rotate);

}  // namespace sim
