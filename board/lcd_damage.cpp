// The damage planner: changed rows banded into rectangles.
#include "board/lcd_damage.h"

#include <algorithm>
#include <cstring>

namespace {

// The columns from the first to the last pixel of a row that differ, ends
// exclusive; false when the row is unchanged.
bool Changed_columns(const uint16_t *now, const uint16_t *sent, uint16_t width, uint16_t &first, uint16_t &end) {
    if (std::memcmp(now, sent, std::size_t{width} * sizeof *now) == 0) {
        return false;
    }
    uint16_t x = 0;
    while (now[x] == sent[x]) {
        ++x;
    }
    uint16_t last = static_cast<uint16_t>(width - 1);
    while (now[last] == sent[last]) {
        --last;
    }
    first = x;
    end = static_cast<uint16_t>(last + 1);
    return true;
}

}  // namespace

void Lcd_plan_damage(const uint16_t *now, const uint16_t *sent, uint16_t width, uint16_t height,
                     std::vector<Panel_area> &out) {
    out.clear();
    // An unchanged frame, the common case of a program that pushes at a fixed
    // rate, costs one comparison of the whole frame.
    const std::size_t pixels = std::size_t{width} * height;
    if (pixels == 0 || std::memcmp(now, sent, pixels * sizeof *now) == 0) {
        return;
    }
    Panel_area band{};
    bool open = false;
    for (uint16_t y = 0; y < height; ++y) {
        const std::size_t at = std::size_t{y} * width;
        uint16_t first = 0;
        uint16_t end = 0;
        if (!Changed_columns(now + at, sent + at, width, first, end)) {
            continue;
        }
        const Panel_area row{first, y, end, static_cast<uint16_t>(y + 1)};
        if (!open) {
            band = row;
            open = true;
            continue;
        }
        const Panel_area joined{std::min(band.xs, first), band.ys, std::max(band.xe, end), row.ye};
        if (std::size_t{joined.pixels()} * 2 <= (std::size_t{band.pixels()} + row.pixels()) * 2 + Lcd_window_cost) {
            band = joined;
        } else {
            out.push_back(band);
            band = row;
        }
    }
    if (open) {
        out.push_back(band);
    }
}
