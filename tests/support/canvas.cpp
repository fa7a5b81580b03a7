/*
 * Sets up a frame buffer as the canvas and reads it back in logical coordinates; size and rotation
 * come from the shared Image, so reads follow its current state.
 */
#include "tests/support/canvas.h"

#include "gui/canvas_order.h"
#include "tests/support/capture.h"

Test_canvas::Test_canvas(uint16_t rotate, uint16_t colour) : frame(std::size_t{Panel_width} * Panel_height) {
    capture_stdout([&] { Image_Init(frame.data(), Panel_width, Panel_height, rotate); });
    // The size is unchanged, so the storage handed to Image_Init stays in place.
    frame.assign(frame.size(), To_canvas_order(colour));
}

// In rotation 3, logical (10, 20) is panel column 20, row 309.
std::pair<int, int> panel_position(int rotate, int x, int y) {
    switch (rotate) {
    case 0: return {x, y};
    case 1: return {239 - y, x};
    case 2: return {239 - x, 319 - y};
    default: return {y, 319 - x};
    }
}

uint16_t Test_canvas::at(int x, int y) const {
    const auto [px, py] = panel_position(Image.rotate, x, y);
    return From_canvas_order(frame[static_cast<std::size_t>(py) * Panel_width + px]);
}

std::vector<std::pair<int, int>> Test_canvas::differing(uint16_t background) const {
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < Image.height; ++y) {
        for (int x = 0; x < Image.width; ++x) {
            if (at(x, y) != background) {
                out.emplace_back(x, y);
            }
        }
    }
    return out;
}
