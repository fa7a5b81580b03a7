// The panel image turned and widened to 8 bits a channel.
#include "sim/watch/panel_picture.h"

namespace sim {
namespace {

// Calls `put(i, c)` for each pixel i of the turned picture, in row-major order,
// with c the panel pixel that lands there.
template <class Put>
void for_each_turned(const uint16_t *panel, int rotate, Put put) {
    const int w = turned_width(rotate), h = turned_height(rotate);
    const int columns = shown_columns(), rows = shown_rows();
    std::size_t i = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x, ++i) {
            int px = x, py = y;
            switch (rotate) {
            case 90: px = y; py = rows - 1 - x; break;
            case 180: px = columns - 1 - x; py = rows - 1 - y; break;
            case 270: px = columns - 1 - y; py = x; break;
            default: break;
            }
            put(i, panel[static_cast<std::size_t>(py) * columns + px]);
        }
    }
}

}  // namespace

void turn_to_xrgb(const uint16_t *panel, int rotate, uint32_t *out) {
    for_each_turned(panel, rotate, [out](std::size_t i, uint16_t c) { out[i] = to_xrgb(c); });
}

void turn_to_rgb(const uint16_t *panel, int rotate, uint8_t *out) {
    for_each_turned(panel, rotate, [out](std::size_t i, uint16_t c) {
        out[i * 3] = expand5(c >> 11);
        out[i * 3 + 1] = expand6((c >> 5) & 0x3F);
        out[i * 3 + 2] = expand5(c & 0x1F);
    });
}

}  // namespace sim
