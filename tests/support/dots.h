#pragma once
// Comparing what a drawing operation leaves on the canvas with the dots it should
// have put: the expected dots are painted with Gui_draw_point on a fresh canvas,
// so dot size, the up-left offset and edge clipping apply to both sides alike.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/canvas.h"
#include "tests/support/capture.h"

// A dot position (x, y) as given to Gui_draw_point.
using Dot = std::pair<int, int>;

// What a drawing left behind: the logical pixels it changed (ordered by y, then
// x) and what it printed.
struct Drawn {
    std::vector<std::pair<int, int>> pixels;
    std::string output;
};

inline constexpr uint16_t Ink = 0x001F;

// Runs `draw` on a fresh white 240 x 320 canvas in `rotate`.
template <class F>
Drawn draw_on_canvas(uint16_t rotate, F &&draw) {
    Test_canvas canvas(rotate);
    std::string output = capture_stdout(std::forward<F>(draw));
    return {canvas.differing(), std::move(output)};
}

// The pixels that `dots` of `size` light on a fresh canvas in `rotate`
// (messages of dots beyond the canvas swallowed).
std::vector<std::pair<int, int>> pixels_of_dots(const std::vector<Dot> &dots, uint16_t size, uint16_t rotate);

// The logical pixels of the rectangle with corners (x0, y0) and (x1, y1),
// inclusive, filled or as a one-pixel outline; ordered by y, then x.
std::vector<std::pair<int, int>> pixel_block(int x0, int y0, int x1, int y1);
std::vector<std::pair<int, int>> pixel_frame(int x0, int y0, int x1, int y1);

// "ERR:point out of screen area! x:%d y:%d\r\n" for one dot.
std::string point_error(int x, int y);

inline constexpr uint16_t All_rotations[] = {0, 1, 2, 3};
