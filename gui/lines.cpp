// The two line operations. Gui_line walks the x axis with a floating-point slope
// after checking both endpoints; the rectangles are built on it. Gui_draw_line is
// the integer error-term walk from the first endpoint to the second and leaves the
// range test to each dot. Every position becomes a square dot of Gui_draw_point.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "gui/lcd_gui.h"

namespace {

// Dotted lines keep one position in three.
constexpr bool Every_third(uint32_t position) { return position % 3 == 0; }

// The row of column l of a sloped Gui_line: ya + (l * slope) in double precision,
// truncated toward zero. The product is rounded to double on its own before the
// sum: a fused multiply-add, which compilers form on processors that have one,
// rounds once and would move some dots to another row.
uint16_t Sloped_row(uint16_t ya, uint32_t l, double slope) {
    const volatile double rise = l * slope;
    const double row = ya + rise;
    // The row lies between the two endpoint rows give or take rounding, so it fits
    // a signed 32-bit value; converting to that first keeps the truncation defined
    // when rounding leaves it just below zero.
    return static_cast<uint16_t>(static_cast<int32_t>(row));
}

}  // namespace

void Gui_line(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t colour, uint16_t size, int32_t style) {
    if (x1 > Image.width || y1 > Image.height || x2 > Image.width || y2 > Image.height) {
        std::puts("ERR:line point out of screen area!\r");
        return;
    }
    const bool dotted = style == Style_dotted;
    // The walks count in 32 bits so that an end at 65535 (a canvas configured that
    // large) still ends the loop.
    if (x1 == x2) {
        // Equal endpoints fall here and give one dot. Dotted keeps rows that are
        // multiples of 3.
        const uint32_t bottom = std::max(y1, y2);
        for (uint32_t y = std::min(y1, y2); y <= bottom; ++y) {
            if (!dotted || Every_third(y)) {
                Gui_draw_point(x1, static_cast<uint16_t>(y), colour, size);
            }
        }
        return;
    }
    if (y1 == y2) {
        const uint32_t right = std::max(x1, x2);
        for (uint32_t x = std::min(x1, x2); x <= right; ++x) {
            if (!dotted || Every_third(x)) {
                Gui_draw_point(static_cast<uint16_t>(x), y1, colour, size);
            }
        }
        return;
    }
    // One dot per column from the left endpoint, so lines steeper than 45 degrees
    // have gaps between their dots. Dotted keeps every third column counted from
    // the left endpoint.
    const double slope = static_cast<double>(int32_t{y2} - int32_t{y1}) / static_cast<double>(int32_t{x2} - int32_t{x1});
    const uint16_t xa = std::min(x1, x2);
    const uint16_t ya = x1 < x2 ? y1 : y2;
    const uint32_t steps = std::max(x1, x2) - xa;
    for (uint32_t l = 0; l <= steps; ++l) {
        if (!dotted || Every_third(l)) {
            Gui_draw_point(static_cast<uint16_t>(xa + l), Sloped_row(ya, l, slope), colour, size);
        }
    }
}

void Gui_draw_line(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t colour, uint16_t size, int32_t style) {
    const int32_t dx = std::abs(int32_t{x2} - int32_t{x1});
    const int32_t dy = std::abs(int32_t{y2} - int32_t{y1});
    const int sx = x1 > x2 ? -1 : 1;
    const int sy = y1 > y2 ? -1 : 1;
    int32_t err = dx - dy;
    uint16_t x = x1;
    uint16_t y = y1;
    // Positions are counted from 1, so a dotted line's first dot is its third
    // position and the start point is never drawn dotted. Other styles walk the
    // line without drawing.
    for (uint32_t n = 1;; ++n) {
        if (style == Style_solid || (style == Style_dotted && Every_third(n))) {
            Gui_draw_point(x, y, colour, size);
        }
        if (x == x2 && y == y2) {
            return;
        }
        const int32_t e2 = 2 * err;
        if (e2 >= -dy) {
            err -= dy;
            x = static_cast<uint16_t>(x + sx);
        }
        if (e2 <= dx) {
            err += dx;
            y = static_cast<uint16_t>(y + sy);
        }
    }
}
