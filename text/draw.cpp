// Drawing outline text: each glyph's coverage blends the colour over the canvas,
// clipped to a rectangle of the logical view (the canvas, or the caller's box).
// A glyph whose clipped rectangle lands on the panel is walked with a pointer
// along the frame buffer, the rotation resolved once per glyph; only a canvas
// configured larger than the panel takes the pixel-by-pixel way of Gui_set_pix.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "gui/canvas_order.h"
#include "gui/canvas_span.h"
#include "gui/lcd_gui.h"
#include "text/layout.h"
#include "text/no_font.h"

namespace {

// The part of the logical view drawn into: x0 .. x1 - 1, y0 .. y1 - 1.
struct Clip {
    int x0, y0, x1, y1;
};

// The text colour widened to 8 bits a channel (the top bits repeated, as the panel
// shows RGB565), so the blend is the one Pillow does over an 8-bit image.
struct Ink {
    uint32_t r, g, b;
    uint16_t stored;
};

Ink Ink_of(uint16_t colour) {
    const uint32_t r = colour >> 11, g = (colour >> 5) & 0x3Fu, b = colour & 0x1Fu;
    return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2), To_canvas_order(colour)};
}

// (v + 127.5) / 255 in integers, Pillow's rounding of its blend.
constexpr uint32_t Div255(uint32_t v) {
    const uint32_t t = v + 128;
    return ((t >> 8) + t) >> 8;
}

// The stored pixel with `ink` laid over it at coverage `a` (1 .. 254).
inline uint16_t Blend(uint16_t stored, uint32_t a, const Ink &ink) {
    const uint16_t c = From_canvas_order(stored);
    const uint32_t r5 = c >> 11, g6 = (c >> 5) & 0x3Fu, b5 = c & 0x1Fu;
    const uint32_t keep = 255 - a;
    const uint32_t r = Div255(((r5 << 3) | (r5 >> 2)) * keep + ink.r * a);
    const uint32_t g = Div255(((g6 << 2) | (g6 >> 4)) * keep + ink.g * a);
    const uint32_t b = Div255(((b5 << 3) | (b5 >> 2)) * keep + ink.b * a);
    return To_canvas_order(static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)));
}

inline void Lay(uint16_t *at, uint8_t a, const Ink &ink) {
    if (a == 255) {
        *at = ink.stored;
    } else if (a != 0) {
        *at = Blend(*at, a, ink);
    }
}

// One glyph with its bitmap's top-left pixel at logical (gx, gy).
// Positions in 64 bits: a start far off the canvas plus a long line's pen must
// not overflow.
void Draw_glyph(const Glyph &glyph, int64_t gx, int64_t gy, const Clip &clip, const Ink &ink) {
    if (gx >= clip.x1 || gy >= clip.y1 || gx + glyph.width <= clip.x0 || gy + glyph.rows <= clip.y0) {
        return;
    }
    // Now within the clip, so within int.
    const int x0 = static_cast<int>(std::max<int64_t>(gx, clip.x0)), y0 = static_cast<int>(std::max<int64_t>(gy, clip.y0));
    const int x1 = static_cast<int>(std::min<int64_t>(gx + glyph.width, clip.x1));
    const int y1 = static_cast<int>(std::min<int64_t>(gy + glyph.rows, clip.y1));
    if (x0 >= x1 || y0 >= y1) {
        return;
    }
    const auto width = static_cast<uint16_t>(x1 - x0), height = static_cast<uint16_t>(y1 - y0);
    const uint8_t *first = glyph.coverage + std::size_t(y0 - gy) * glyph.width + std::size_t(x0 - gx);
    if (Gui_area_fits(static_cast<uint16_t>(x0), static_cast<uint16_t>(y0), width, height)) {
        const uint16_t rotate = Image.rotate;
        const std::ptrdiff_t across = gui_area::Step(rotate, 1, 0), down = gui_area::Step(rotate, 0, 1);
        uint16_t *row = Image.buf + gui_area::Element(rotate, static_cast<uint16_t>(x0), static_cast<uint16_t>(y0));
        for (uint16_t k = 0; k < height; ++k, row += down) {
            const uint8_t *cover = first + std::size_t{k} * glyph.width;
            uint16_t *at = row;
            for (uint16_t i = 0; i < width; ++i, at += across) {
                Lay(at, cover[i], ink);
            }
        }
        return;
    }
    // Pixels beyond the panel: Gui_set_pix's message for each, nothing stored.
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const uint8_t a = first[std::size_t(y - y0) * glyph.width + std::size_t(x - x0)];
            uint16_t px = 0, py = 0;
            if (a == 0 || !Gui_panel_position(Image.rotate, static_cast<uint16_t>(x), static_cast<uint16_t>(y), px, py)) {
                continue;
            }
            if (px >= Panel_width || py >= Panel_height) {
                Gui_report_exceed(px, py);
                continue;
            }
            Lay(&Image.buf[std::size_t{py} * Panel_width + px], a, ink);
        }
    }
}

// The lines of a string from (x, y), each shifted right by shift(line width in
// pixels), drawn within `clip`.
template <class Shift>
void Draw_lines(int64_t x, int64_t y, const char *utf8, Gui_font &font, uint16_t colour, const Clip &clip, Shift &&shift) {
    if (clip.x0 >= clip.x1 || clip.y0 >= clip.y1 || Image.buf == nullptr) {
        return;
    }
    const Ink ink = Ink_of(colour);
    const Text_face &first = font.first();
    int64_t baseline = y + first.ascent();
    For_each_line(utf8, [&](Text_line line) {
        const int64_t start = x + shift(line);
        // A line wholly above or below the clip is skipped unrendered: no glyph
        // reaches further from its baseline than the largest glyph kept.
        const int64_t reach = int64_t{font.pixel_size} * Glyph_side_factor + 64;
        if (baseline - reach < clip.y1 && baseline + reach > clip.y0) {
            Walk_line(font, line, [&](const Glyph &glyph, int64_t pen) {
                Draw_glyph(glyph, start + pen + glyph.left, baseline - glyph.top, clip, ink);
            });
        }
        baseline += first.line_height();
    });
    Glyph_cache_end_call();
}

Clip Canvas_clip() { return {0, 0, Image.width, Image.height}; }

}  // namespace

void Gui_draw_text(int x, int y, const char *utf8, Gui_font *font, uint16_t colour) {
    if (!Text_font_given(font, "Gui_draw_text") || utf8 == nullptr) {
        return;
    }
    Draw_lines(x, y, utf8, *font, colour, Canvas_clip(), [](Text_line) { return int64_t{0}; });
}

void Gui_draw_text_in(int x, int y, int width, int height, const char *utf8, Gui_font *font, uint16_t colour,
                      Gui_text_align align) {
    if (!Text_font_given(font, "Gui_draw_text_in") || utf8 == nullptr || width <= 0 || height <= 0) {
        return;
    }
    const Clip canvas = Canvas_clip();
    // The box's far edges in 64 bits: a box reaching beyond INT_MAX is clipped, not wrapped.
    const auto right = static_cast<int>(std::min<long long>(static_cast<long long>(x) + width, canvas.x1));
    const auto bottom = static_cast<int>(std::min<long long>(static_cast<long long>(y) + height, canvas.y1));
    const Clip clip{std::max(x, canvas.x0), std::max(y, canvas.y0), right, bottom};
    const Text_face &first = font->first();
    int64_t lines = 0;
    For_each_line(utf8, [&](Text_line) { ++lines; });
    const int64_t block = (lines - 1) * first.line_height() + first.ascent() + first.descent();
    const int64_t top = y + (height - block) / 2;
    Draw_lines(x, top, utf8, *font, colour, clip, [&](Text_line line) -> int64_t {
        if (align != Text_centre && align != Text_right) {
            return 0;
        }
        const int64_t line_width = Pixels_26_6(Walk_line(*font, line, [](const Glyph &, int64_t) {}));
        return align == Text_right ? width - line_width : (width - line_width) / 2;
    });
}
