/*
 * Produces the pixel lists tests expect, ordered by y and then x like the canvas's own, so the two
 * compare directly. Dots go through the real Gui_draw_point; blocks and frames come from plain
 * loops with no drawing code.
 */
#include "tests/support/dots.h"

#include "gui/lcd_gui.h"

std::vector<std::pair<int, int>> pixels_of_dots(const std::vector<Dot> &dots, uint16_t size, uint16_t rotate) {
    return draw_on_canvas(rotate, [&] {
               for (const auto &[x, y] : dots) {
                   // The cast wraps a negative position: -1 arrives as 65535.
                   Gui_draw_point(static_cast<uint16_t>(x), static_cast<uint16_t>(y), Ink, size);
               }
           })
        .pixels;
}

std::vector<std::pair<int, int>> pixel_block(int x0, int y0, int x1, int y1) {
    std::vector<std::pair<int, int>> out;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            out.emplace_back(x, y);
        }
    }
    return out;
}

std::vector<std::pair<int, int>> pixel_frame(int x0, int y0, int x1, int y1) {
    std::vector<std::pair<int, int>> out;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            // One test per pixel lists corners once, even when opposite edges coincide.
            if (y == y0 || y == y1 || x == x0 || x == x1) {
                out.emplace_back(x, y);
            }
        }
    }
    return out;
}

std::string point_error(int x, int y) {
    return "ERR:point out of screen area! x:" + std::to_string(x) + " y:" + std::to_string(y) + "\r\n";
}
