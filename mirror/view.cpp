// The view's geometry (mirror/view.h).
#include "mirror/view.h"

#include <algorithm>

#include "gui/lcd_gui.h"

namespace {

// The size of the source's `from` x `other` pixels scaled into a panel of
// `room` x `room_other`, for this axis.
uint64_t Scaled(Mirror_scaling scaling, uint32_t from, uint32_t other, uint32_t room, uint32_t room_other) {
    if (scaling == Mirror_scaling::unscaled) {
        return from;
    }
    // Fit takes the smaller of the two scales, crop the larger: this axis fills
    // its room when its scale is the one taken.
    const bool this_axis_binds = uint64_t{room} * other <= uint64_t{room_other} * from;
    const bool fills = scaling == Mirror_scaling::fit ? this_axis_binds : !this_axis_binds;
    if (fills) {
        return room;
    }
    const uint64_t scaled = (uint64_t{from} * room_other + other / 2) / other;
    return std::max<uint64_t>(scaled, 1);
}

void Place(Mirror_axis &axis, uint32_t room) {
    if (axis.to <= room) {
        axis.first = 0;
        axis.count = static_cast<uint32_t>(axis.to);
        axis.place = static_cast<uint32_t>((room - axis.to) / 2);
    } else {
        axis.first = (axis.to - room) / 2;
        axis.count = room;
        axis.place = 0;
    }
}

// The shown pixels of one axis that source pixels a .. b - 1 (view coordinates)
// reach: the box filter's footprints when shrinking, the two taps of the linear
// interpolation (and a pixel of margin) when enlarging.
bool Touched(const Mirror_axis &axis, uint32_t a, uint32_t b, uint32_t &first, uint32_t &end) {
    uint64_t g0 = 0;
    uint64_t g1 = 0;
    if (axis.to == axis.from) {
        g0 = a;
        g1 = b;
    } else if (axis.to < axis.from) {
        g0 = uint64_t{a} * axis.to / axis.from;
        g1 = (uint64_t{b} * axis.to + axis.from - 1) / axis.from;
    } else {
        g0 = a >= 2 ? uint64_t{a - 2} * axis.to / axis.from : 0;
        g1 = ((uint64_t{b} + 2) * axis.to + axis.from - 1) / axis.from;
    }
    g0 = std::max(g0, axis.first);
    g1 = std::min<uint64_t>(g1, axis.first + axis.count);
    if (g1 <= g0) {
        return false;
    }
    first = static_cast<uint32_t>(g0 - axis.first);
    end = static_cast<uint32_t>(g1 - axis.first);
    return true;
}

}  // namespace

bool Mirror_view::init(const Mirror_options &options, uint32_t width, uint32_t height, std::string &why) {
    rotate = options.rotate;
    const bool landscape = rotate % 2 == 1;
    logical_width = landscape ? Panel_height : Panel_width;
    logical_height = landscape ? Panel_width : Panel_height;
    Mirror_rect shown{0, 0, width, height};
    if (options.region_given) {
        const Mirror_rect inside = Mirror_intersection(options.region, shown);
        if (inside.empty()) {
            why = "the region " + std::to_string(options.region.x) + "," + std::to_string(options.region.y) + "," +
                  std::to_string(options.region.w) + "," + std::to_string(options.region.h) +
                  " lies outside the source's " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
            return false;
        }
        shown = inside;
    }
    across.view_first = shown.x;
    across.from = shown.w;
    down.view_first = shown.y;
    down.from = shown.h;
    across.to = Scaled(options.scaling, shown.w, shown.h, logical_width, logical_height);
    down.to = Scaled(options.scaling, shown.h, shown.w, logical_height, logical_width);
    Place(across, logical_width);
    Place(down, logical_height);
    return true;
}

bool Mirror_view::touched(const Mirror_rect &changed, Mirror_rect &out) const {
    const Mirror_rect shown{across.view_first, down.view_first, across.from, down.from};
    const Mirror_rect in = Mirror_intersection(changed, shown);
    if (in.empty()) {
        return false;
    }
    uint32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (!Touched(across, in.x - shown.x, in.right() - shown.x, x0, x1) ||
        !Touched(down, in.y - shown.y, in.bottom() - shown.y, y0, y1)) {
        return false;
    }
    out = {x0, y0, x1 - x0, y1 - y0};
    return true;
}
