#pragma once
// A ball bouncing over a background on the canvas: each step puts the background
// back where the ball was, draws the ball where it is now, and gives the panel
// rectangle that holds both, the one area to push.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gui/colours.h"
#include "gui/lcd_gui.h"

inline constexpr int Ball_radius = 12;
// The ball's dots land up to a pixel beyond its radius: its box has this margin.
inline constexpr int Ball_margin = 2;

struct Ball {
    int cx = 40, cy = 60;  // centre, logical coordinates
    int dx = 3, dy = 2;    // pixels a step
};

// Stripes and a caption over the whole canvas: the background when no picture is given.
inline void Ball_pattern() {
    constexpr uint16_t stripes[] = {0x2945, 0x4A69, 0x6B4D, 0x8C51};
    for (uint16_t y = 0; y < Image.height; ++y) {
        for (uint16_t x = 0; x < Image.width; ++x) {
            Gui_set_pix(x, y, stripes[(x / 40) % 4]);
        }
    }
    // Placed as on the 2-inch module's 320 x 240, in proportion on other panels.
    Gui_draw_str(static_cast<uint16_t>(Image.width * 76 / 320), static_cast<uint16_t>(Image.height * 108 / 240),
                 "kavrendol", &Font24, Colour::Yellow, No_background);
}

// The panel rectangle of the ball's box at (cx, cy), left out where it leaves the canvas.
inline Gui_Area Ball_area(int cx, int cy) {
    const auto clamp = [](int v) { return static_cast<uint16_t>(v < 0 ? 0 : v); };
    return Gui_panel_area(clamp(cx - Ball_radius - Ball_margin), clamp(cy - Ball_radius - Ball_margin),
                          clamp(cx + Ball_radius + Ball_margin), clamp(cy + Ball_radius + Ball_margin));
}

// One step: the ball moved (bouncing off the canvas's edges) and drawn over
// `background` (a copy of the frame without the ball); returns the panel
// rectangle where the frame changed.
inline Gui_Area Ball_step(Ball &ball, const std::vector<uint16_t> &background) {
    const Gui_Area before = Ball_area(ball.cx, ball.cy);
    ball.cx += ball.dx;
    ball.cy += ball.dy;
    if (ball.cx - Ball_radius < 1 || ball.cx + Ball_radius >= Image.width - 1) {
        ball.dx = -ball.dx;
        ball.cx += 2 * ball.dx;
    }
    if (ball.cy - Ball_radius < 1 || ball.cy + Ball_radius >= Image.height - 1) {
        ball.dy = -ball.dy;
        ball.cy += 2 * ball.dy;
    }
    for (int y = before.ys; y < before.ye; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * Panel.width;
        for (int x = before.xs; x < before.xe; ++x) {
            Image.buf[row + x] = background[row + x];
        }
    }
    const auto cx = static_cast<uint16_t>(ball.cx), cy = static_cast<uint16_t>(ball.cy);
    Gui_draw_circle(cx, cy, Ball_radius, Colour::Red, 1, Fill_solid);
    Gui_draw_circle(cx, cy, Ball_radius, Colour::White, 1, Fill_outline);
    const Gui_Area after = Ball_area(ball.cx, ball.cy);
    const auto low = [](uint16_t a, uint16_t b) { return a < b ? a : b; };
    const auto high = [](uint16_t a, uint16_t b) { return a > b ? a : b; };
    return {low(before.xs, after.xs), low(before.ys, after.ys), high(before.xe, after.xe), high(before.ye, after.ye)};
}
