// Outlined and filled circles: a midpoint walk over the octant from the bottom of
// the circle towards its diagonal, each position mirrored eight ways as a square
// dot of Gui_draw_point.
#include <cstdio>

#include "gui/lcd_gui.h"

namespace {

// The eight mirror images of octant position (a, b) around (cx, cy), in drawing
// order. Positions left of or above 0 wrap to large values, which
// Gui_draw_point reports and skips.
void Put_mirrored(uint16_t cx, uint16_t cy, uint16_t a, uint16_t b, uint16_t colour, uint16_t size) {
    const auto plus = [](uint16_t c, uint16_t v) { return static_cast<uint16_t>(c + v); };
    const auto minus = [](uint16_t c, uint16_t v) { return static_cast<uint16_t>(c - v); };
    Gui_draw_point(plus(cx, a), plus(cy, b), colour, size);
    Gui_draw_point(plus(cx, b), plus(cy, a), colour, size);
    Gui_draw_point(minus(cx, a), plus(cy, b), colour, size);
    Gui_draw_point(minus(cx, b), plus(cy, a), colour, size);
    Gui_draw_point(minus(cx, a), minus(cy, b), colour, size);
    Gui_draw_point(minus(cx, b), minus(cy, a), colour, size);
    Gui_draw_point(plus(cx, a), minus(cy, b), colour, size);
    Gui_draw_point(plus(cx, b), minus(cy, a), colour, size);
}

}  // namespace

void Gui_draw_circle(uint16_t cx, uint16_t cy, uint16_t r, uint16_t colour, uint16_t size, int32_t fill) {
    if (cx > Image.width || cy > Image.height) {
        std::puts("ERR:circle center point out of screen area!\r");
        return;
    }
    uint16_t a = 0;
    uint16_t b = r;
    int32_t d = 1 - int32_t{r};
    // The walk ends before a reaches b, so the diagonal position a = b is never
    // put and radius 0 draws nothing.
    while (b > a) {
        if (fill == Fill_outline) {
            Put_mirrored(cx, cy, a, b, colour, size);
        } else if (fill == Fill_solid) {
            // Spans from the octant's diagonal side out to the edge fill the disc.
            for (uint32_t j = a; j <= b; ++j) {
                Put_mirrored(cx, cy, a, static_cast<uint16_t>(j), colour, size);
            }
        }
        if (d < 0) {
            d += 2 * int32_t{a} + 3;
        } else {
            d += 2 * (int32_t{a} - int32_t{b}) + 5;
            --b;
        }
        ++a;
    }
}
