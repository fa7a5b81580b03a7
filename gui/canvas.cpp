// The canvas record, the pixel writer's report of positions beyond the panel,
// the span writer, clearing, and square dots. The pixel writer itself is inline
// in gui/lcd_gui.h, the area writer in gui/canvas_span.h.
#include <cstdio>
#include <cstring>

#include "gui/canvas_order.h"
#include "gui/canvas_span.h"
#include "gui/lcd_gui.h"

Gui_Image Image = {nullptr, 0, 0, 0};

void Image_Init(uint16_t *buf, uint16_t width, uint16_t height, uint16_t rotate) {
    const bool landscape = rotate == 1 || rotate == 3;
    Image = {buf, landscape ? height : width, landscape ? width : height, rotate};
    std::printf("img w*h-%d*%d \r\n", Image.width, Image.height);
}

void Gui_report_exceed(uint16_t panel_x, uint16_t panel_y) {
    std::printf("exceed screen area x:%d y:%d\r\n", panel_x, panel_y);
}

namespace {

// Whether Gui_set_pix stores the logical pixel (x, y) once it passes the logical
// size: a known rotation and a position on the panel.
bool On_panel(uint16_t x, uint16_t y) {
    uint16_t panel_x = 0;
    uint16_t panel_y = 0;
    return Gui_panel_position(Image.rotate, x, y, panel_x, panel_y) && panel_x < Panel.width && panel_y < Panel.height;
}

// A row of stored colours as an area source of one row.
struct Span_source {
    static constexpr bool sparse = false;
    using Row = const uint16_t *;
    const uint16_t *stored;
    Row row(uint16_t) const { return stored; }
    void decode(Row row, uint16_t *out, uint16_t count) const {
        std::memmove(out, row, std::size_t{count} * sizeof *out);
    }
};

}  // namespace

bool Gui_area_fits(uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
    if (width == 0 || height == 0 || uint32_t{x} + width > Image.width || uint32_t{y} + height > Image.height) {
        return false;
    }
    // Each panel coordinate moves with one logical coordinate, by a step of one and
    // wrapping only past 0, so the area is on the panel when its corners are.
    const auto right = static_cast<uint16_t>(x + width - 1);
    const auto bottom = static_cast<uint16_t>(y + height - 1);
    return On_panel(x, y) && On_panel(right, y) && On_panel(x, bottom) && On_panel(right, bottom);
}

void Gui_set_span(uint16_t x, uint16_t y, const uint16_t *stored, uint16_t count) {
    if (Gui_area_fits(x, y, count, 1)) {
        Gui_write_area(x, y, count, 1, Span_source{stored});
        return;
    }
    for (uint16_t i = 0; i < count; ++i) {
        Gui_set_pix(static_cast<uint16_t>(x + i), y, From_canvas_order(stored[i]));
    }
}

void Gui_Clear(uint16_t colour) {
    const uint16_t stored = To_canvas_order(colour);
    const uint32_t count = uint32_t{Image.width} * Image.height;
    for (uint32_t i = 0; i < count; ++i) {
        Image.buf[i] = stored;
    }
}

void Gui_draw_point(uint16_t x, uint16_t y, uint16_t colour, uint16_t size) {
    if (x > Image.width || y > Image.height) {
        std::printf("ERR:point out of screen area! x:%d y:%d\r\n", x, y);
        return;
    }
    // The square's top-left pixel is (x - 1, y - 1); columns and rows past the
    // right and bottom edges are skipped (compared without wrapping), and a column
    // or row at -1 wraps to 65535, which Gui_set_pix drops.
    for (uint32_t i = 0; i < size && x + i <= Image.width; ++i) {
        for (uint32_t j = 0; j < size && y + j <= Image.height; ++j) {
            Gui_set_pix(static_cast<uint16_t>(x + i - 1), static_cast<uint16_t>(y + j - 1), colour);
        }
    }
}
