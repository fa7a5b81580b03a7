// The canvas record, the pixel writer's report of positions beyond the panel,
// clearing, and square dots. The pixel writer itself is inline in gui/lcd_gui.h.
#include <cstdio>

#include "gui/canvas_order.h"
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
