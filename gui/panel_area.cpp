// The panel rectangle behind a rectangle of the rotated view.
#include <cstdio>

#include "gui/lcd_gui.h"

namespace {

// One axis of a rectangle, ends exclusive, in signed arithmetic so that a
// mirrored axis cannot wrap.
struct Span {
    int first, end;
};

Span clip(Span s, int size) {
    if (s.first < 0) {
        s.first = 0;
    }
    if (s.end > size) {
        s.end = size;
    }
    return s;
}

// A logical span of an axis mirrored on a panel axis of `size` pixels: logical
// position p lands at size - 1 - p.
Span mirrored(Span s, int size) { return {size - s.end, size - s.first}; }

}  // namespace

Gui_Area Gui_panel_area(uint16_t xs, uint16_t ys, uint16_t xe, uint16_t ye) {
    if (xs > xe || ys > ye) {
        std::printf("ERR:area start beyond its end! xs:%d ys:%d xe:%d ye:%d\r\n", xs, ys, xe, ye);
        return {0, 0, 0, 0};
    }
    const Span x = clip({xs, xe}, Image.width);
    const Span y = clip({ys, ye}, Image.height);
    // The mapping of Gui_set_pix, applied to the rectangle's ends.
    Span across{};
    Span down{};
    switch (Image.rotate) {
    case 0: across = x;                         down = y;                          break;
    case 1: across = mirrored(y, Panel.width);  down = x;                          break;
    case 2: across = mirrored(x, Panel.width);  down = mirrored(y, Panel.height);  break;
    case 3: across = y;                         down = mirrored(x, Panel.height);  break;
    default: return {0, 0, 0, 0};
    }
    across = clip(across, Panel.width);
    down = clip(down, Panel.height);
    if (across.first >= across.end || down.first >= down.end) {
        return {0, 0, 0, 0};
    }
    return {static_cast<uint16_t>(across.first), static_cast<uint16_t>(down.first), static_cast<uint16_t>(across.end),
            static_cast<uint16_t>(down.end)};
}
