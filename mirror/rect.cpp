// Rectangles of source pixels (mirror/source.h).
#include <algorithm>

#include "mirror/source.h"

// Joins, intersects and compares rectangles whose right() and bottom() lie one past the last
// pixel, with empty ones handled apart so that their position does not stretch a union.
Mirror_rect Mirror_union(const Mirror_rect &a, const Mirror_rect &b) {
    if (a.empty()) {
        return b;
    }
    if (b.empty()) {
        return a;
    }
    const uint32_t x = std::min(a.x, b.x);
    const uint32_t y = std::min(a.y, b.y);
    return {x, y, std::max(a.right(), b.right()) - x, std::max(a.bottom(), b.bottom()) - y};
}

Mirror_rect Mirror_intersection(const Mirror_rect &a, const Mirror_rect &b) {
    const uint32_t x = std::max(a.x, b.x);
    const uint32_t y = std::max(a.y, b.y);
    const uint32_t r = std::min(a.right(), b.right());
    const uint32_t d = std::min(a.bottom(), b.bottom());
    // Compared before subtracting, since r - x would wrap: columns 0..9 and 20..29 give x = 20, r
    // = 10.
    if (r <= x || d <= y) {
        return {};
    }
    return {x, y, r - x, d - y};
}

bool Mirror_contains(const Mirror_rect &outer, const Mirror_rect &inner) {
    return inner.empty() || (inner.x >= outer.x && inner.y >= outer.y && inner.right() <= outer.right() &&
                             inner.bottom() <= outer.bottom());
}
