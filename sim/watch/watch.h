#pragma once
// What a person watches of the virtual panel: the live window (KVSIM_WINDOW), the
// terminal drawing (KVSIM_TERM) and the GIF recording (KVSIM_GIF). The GPIO
// stand-in calls the hooks below at the panel's events; with all of them off the
// hooks are never entered (one test of `watching()`), so they cost nothing.
//
// With the window or the terminal drawing on and pauses in wall time, every SPI
// transfer also takes its time on the wire, so the picture fills row by row at
// the board's pace and a cycle lasts as long as on a board.
#include "sim/settings.h"

namespace sim {

// True while any view or recording is on.
inline bool Watch_on = false;
inline bool watching() { return Watch_on; }

// Opens what the settings ask for (called once, with the stand-in's settings).
void watch_start(const Settings &settings);

// The panel's events, each called after the stand-in's state has changed:
void watch_transfer();  // an SPI transfer reached the panel (rows may have landed)
void watch_lines();     // a line level or the backlight's PWM changed
void watch_frame();     // a frame was completed (sim::frames() counts it)
// A pause of `seconds`, already added to the clock: in wall time it waits (the
// window's events handled in short slices), in virtual time it returns at once.
void watch_pause(double seconds, bool virtual_time);

// Before the process ends: the GIF written, the terminal left with the last
// picture, the window closed. Called again, it does nothing.
void watch_finish();

// Benchmarks: the window opened (or closed) as KVSIM_WINDOW=1 would open it.
bool watch_window(bool on, int zoom, int rotate);

}  // namespace sim
