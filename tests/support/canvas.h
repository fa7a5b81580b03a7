#pragma once
// A frame buffer configured as the canvas, and ways to read it back in logical
// coordinates for comparisons of whole canvases.
#include <cstdint>
#include <utility>
#include <vector>

#include "gui/lcd_gui.h"

struct Test_canvas {
    std::vector<uint16_t> frame;

    // Image_Init(frame, 240, 320, rotate) with its message swallowed, then the
    // whole buffer set to `colour`.
    explicit Test_canvas(uint16_t rotate = 3, uint16_t colour = 0xFFFF);

    // RGB565 colour of logical pixel (x, y), read through the rotation table.
    uint16_t at(int x, int y) const;

    // Logical positions whose colour differs from `background`, ordered by y then x.
    std::vector<std::pair<int, int>> differing(uint16_t background = 0xFFFF) const;
};

// Panel position (column, row) of logical (x, y) on a 240 x 320 canvas in `rotate`.
std::pair<int, int> panel_position(int rotate, int x, int y);
