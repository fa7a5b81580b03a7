// Outlined and filled rectangles between two corners, drawn with the axis-walking
// line, so dots of any size and the line's own range message apply.
#include <cstdio>

#include "gui/lcd_gui.h"

void Gui_draw_rectangle(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t colour, uint16_t size, int32_t fill) {
    if (x1 > Image.width || y1 > Image.height || x2 > Image.width || y2 > Image.height) {
        std::puts("ERR:line point out of screen area!\r");
        return;
    }
    if (fill == Fill_solid) {
        // One row of dots per y from y1 up to but not including y2: the bottom
        // corner's row stays empty, and y1 >= y2 draws nothing.
        for (uint32_t y = y1; y < y2; ++y) {
            Gui_line(x1, static_cast<uint16_t>(y), x2, static_cast<uint16_t>(y), colour, size, Style_solid);
        }
    } else if (fill == Fill_outline) {
        Gui_line(x1, y1, x2, y1, colour, size, Style_solid);  // top
        Gui_line(x1, y1, x1, y2, colour, size, Style_solid);  // left
        Gui_line(x1, y2, x2, y2, colour, size, Style_solid);  // bottom
        Gui_line(x2, y1, x2, y2, colour, size, Style_solid);  // right
    }
}
