#pragma once
// Two small programs on namespace kv, each in a file that also includes Xlib's
// header, one before and one after board/kv_namespace.h.
#include <cstdint>

// Xlib first: draws a rectangle and a line into `frame` through kv's canvas
// calls (rotation 3) and pushes it whole with kv::Display. Returns the size of
// Xlib's Display record pointer, to show both names are at hand.
int Kv_program_x_first(uint16_t *frame);

// Xlib after: changes a rectangle of `frame` and pushes the change with
// kv::Display_changed at kv::Lcd_Set_speed's clock. Returns the clock.
int Kv_program_x_after(uint16_t *frame);
