#pragma once
// The damage planner: which rectangles of a frame differ from the frame the
// panel was last sent, as a pure function of the two frames (no wire, no state).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "board/panel_geometry.h"

/// What another address window costs, in pixel bytes: its 11 command bytes and
/// the setup of its 5 transfers and 6 data/command line writes, each worth several
/// bytes on the wire at a high clock.
inline constexpr std::size_t Lcd_window_cost = 64;

/// The rectangles that hold every pixel where `now` differs from `sent` (both
/// `width` x `height` pixels, row-major), top to bottom: each changed row from its
/// first to its last changed pixel, rows gathered into one band while the pixels
/// the wider or taller band adds cost no more than another window. Equal frames
/// give no rectangle. `out` is cleared first; its memory is kept, so a caller that
/// keeps it allocates only on its first calls.
void Lcd_plan_damage(const uint16_t *now, const uint16_t *sent, uint16_t width, uint16_t height,
                     std::vector<Panel_area> &out);
