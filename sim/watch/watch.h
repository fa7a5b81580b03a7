#pragma once
// What a person watches of the virtual panel: the live window (KVSIM_WINDOW), the
// terminal drawing (KVSIM_TERM) and the GIF recording (KVSIM_GIF), fed by the
// double's events as one listener of its list (sim/lgpio/listener.h); with all of
// them off it is not on the list, so it costs nothing.
//
// With the window or the terminal drawing on and pauses in wall time, every SPI
// transfer also takes its time on the wire, so the picture fills row by row at
// the board's pace and a cycle lasts as long as on a board.
#include "sim/lgpio/settings.h"

namespace sim {

// True while any view or recording is on.
bool watching();

// Opens what the settings ask for and, when anything opened, adds the views to
// the double's listeners (called once, with the stand-in's settings).
void watch_start(const Settings &settings);

// Before the process ends: the GIF written (its end at the clock of the last
// event), the terminal left with the last picture, the window closed. Called again, it does nothing.
void watch_finish();

// Benchmarks: the window opened (or closed) as KVSIM_WINDOW=1 would open it.
bool watch_window(bool on, int zoom, int rotate);

}  // namespace sim
