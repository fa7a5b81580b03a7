#pragma once
// The panel part of the driver: the descriptor selected, its wiring, its
// bring-up (reset and the initialisation sequence walked by one loop) and its
// address window with the glass's offsets, the one place they are applied.
#include <cstdint>
#include <string>

#include "panels/descriptor.h"

/// The descriptor in use: the 2-inch module until Lcd_panel_use selects another.
const Panel_descriptor &Lcd_panel();

/// Makes `d` the descriptor in use and Panel its addressed size.
void Lcd_panel_use(const Panel_descriptor &d);

/// Claims the reset and data/command lines as outputs (both low), opens the SPI
/// device at 8,000,000 bit/s in the descriptor's mode and starts the backlight
/// (1000 Hz, 90 % lit), each line only when it is wired.
void Lcd_panel_lines();

/// The backlight's PWM at `percent` lit (0 to 100), on the panel's backlight line
/// and polarity; nothing when the module has no backlight line.
void Lcd_panel_backlight(int percent);

/// The hardware reset: 100 ms, reset low, 100 ms, reset high, 100 ms; nothing
/// when the reset line is not wired (the sequence's software reset does it).
void Lcd_panel_reset();

/// Sends the initialisation sequence, one transfer per byte, pausing where it says.
void Lcd_panel_init_sequence();

/// The offset in use: the glass's place in the orientation the sequence sets.
Panel_offset Lcd_panel_offset();

/// Opens the address window over panel columns xs .. xe - 1 and rows ys .. ye - 1
/// (ends exclusive; an end of 0 wraps to 0xFFFF) at the glass's offset, then
/// starts a memory write. `framed`: each command's parameters in one transfer (the
/// fast path), else one transfer per byte (the demo's path).
void Lcd_panel_window(uint16_t xs, uint16_t ys, uint16_t xe, uint16_t ye, bool framed);
