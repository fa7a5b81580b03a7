/*
 * Copies the part of a pixel block that lies on the canvas, whatever the block's byte layout, into
 * one tightly packed array of stored colours and draws that in a single call. Paste_pixels clips
 * first, then picks a converter by pixel kind, and both converters find their rows through
 * Row_start. Drawing comes last, so a failed allocation leaves the canvas untouched.
 */
#include "python/src/paste.h"

#include <algorithm>
#include <cstring>

#include "gui/canvas_order.h"
#include "gui/lcd_gui.h"
#include "picture/buffer.h"
#include "picture/canvas_access.h"
#include "picture/dither.h"

namespace {

// The visible part of the block: its first row and column in the source, where
// it lands, and its size.
struct Visible {
    int64_t first_row = 0;
    int64_t first_column = 0;
    uint16_t x = 0;
    uint16_t y = 0;
    uint16_t width = 0;
    uint16_t height = 0;
};

// Intersects the block with the canvas using half-open edges. A block 10 columns wide at x = -3 on
// a wider canvas gives x0 = 0 and x1 = 7, so first_column is 3 and width 7. An empty block also
// returns false, and v is then left unset.
bool Clip(const Paste_source &source, int64_t x, int64_t y, Visible &v) {
    const int64_t x0 = std::max<int64_t>(x, 0);
    const int64_t y0 = std::max<int64_t>(y, 0);
    const int64_t x1 = std::min<int64_t>(x + source.columns, Image.width);
    const int64_t y1 = std::min<int64_t>(y + source.rows, Image.height);
    if (x0 >= x1 || y0 >= y1) {
        return false;
    }
    v = {y0 - y, x0 - x, static_cast<uint16_t>(x0), static_cast<uint16_t>(y0), static_cast<uint16_t>(x1 - x0),
         static_cast<uint16_t>(y1 - y0)};
    return true;
}

// rows_at wins over data when both are set. The arithmetic stays signed, so negative steps walk
// backwards from the top-left pixel.
const uint8_t *Row_start(const Paste_source &s, const Visible &v, uint32_t r) {
    const std::ptrdiff_t across = v.first_column * s.pixel_step;
    if (s.rows_at != nullptr) {
        return s.rows_at[v.first_row + r] + across;
    }
    return s.data + (v.first_row + r) * s.row_step + across;
}

template <bool Swapped>
void Rgb565_rows(const Paste_source &s, const Visible &v, uint16_t *stored) {
    for (uint32_t r = 0; r < v.height; ++r) {
        const uint8_t *p = Row_start(s, v, r);
        uint16_t *out = stored + std::size_t{r} * v.width;
        for (uint32_t c = 0; c < v.width; ++c, p += s.pixel_step) {
            uint16_t colour = 0;
            // Strides may put a value at an odd address, so it is copied out rather than read
            // through a uint16_t pointer.
            std::memcpy(&colour, p, sizeof colour);
            if constexpr (Swapped) {
                colour = static_cast<uint16_t>((colour << 8) | (colour >> 8));
            }
            out[c] = To_canvas_order(colour);
        }
    }
}

// Gathers one row into packed RGB where the source's own row is not packed.
void Gather(const uint8_t *p, std::ptrdiff_t pixel_step, std::ptrdiff_t channel_step, uint32_t count, uint8_t *rgb) {
    for (uint32_t c = 0; c < count; ++c, p += pixel_step, rgb += 3) {
        rgb[0] = p[0];
        rgb[1] = p[channel_step];
        rgb[2] = p[2 * channel_step];
    }
}

// The same for 4 bytes a pixel (Pillow's RGB, RGBA and RGBX rows): each pixel's
// 4 bytes copied whole, the fourth overwritten by the next pixel's red, so `rgb`
// holds a byte more than the row.
void Gather_rgbx(const uint8_t *p, uint32_t count, uint8_t *rgb) {
    for (uint32_t c = 0; c < count; ++c) {
        // Pixels must go in ascending order, or a fourth byte would overwrite the next pixel's
        // red.
        std::memcpy(rgb + 3 * std::size_t{c}, p + 4 * std::size_t{c}, 4);
    }
}

bool Rgb8_rows(const Paste_source &s, const Visible &v, bool dither, uint16_t *stored) {
    Picture_dither converter;
    if (!converter.init(v.width, dither)) {
        return false;
    }
    const bool packed = s.pixel_step == 3 && s.channel_step == 1;
    Picture_buffer<uint8_t> gathered;
    if (!packed) {
        // The extra byte takes the last fourth byte from Gather_rgbx: for 2 pixels it writes bytes
        // 0 to 6, 7 in all.
        gathered = Picture_buffer_of<uint8_t>(std::size_t{v.width} * 3 + 1);
        if (!gathered) {
            return false;
        }
    }
    for (uint32_t r = 0; r < v.height; ++r) {
        const uint8_t *p = Row_start(s, v, r);
        // Packed rows are converted straight from the source, without a copy.
        const uint8_t *rgb = p;
        if (!packed) {
            if (s.pixel_step == 4 && s.channel_step == 1) {
                Gather_rgbx(p, v.width, gathered.get());
            } else {
                Gather(p, s.pixel_step, s.channel_step, v.width, gathered.get());
            }
            rgb = gathered.get();
        }
        converter.row(rgb, stored + std::size_t{r} * v.width);
    }
    return true;
}

}  // namespace

bool Paste_pixels(const Paste_source &source, int64_t x, int64_t y, bool dither) {
    Visible v;
    if (!Clip(source, x, y, v)) {
        // Nothing visible counts as success; false is kept for failed allocations.
        return true;
    }
    const Picture_buffer<uint16_t> stored = Picture_buffer_of<uint16_t>(std::size_t{v.width} * v.height);
    if (!stored) {
        return false;
    }
    if (source.kind == Paste_kind::Rgb565) {
        Rgb565_rows<false>(source, v, stored.get());
    } else if (source.kind == Paste_kind::Rgb565_swapped) {
        Rgb565_rows<true>(source, v, stored.get());
    } else if (!Rgb8_rows(source, v, dither, stored.get())) {
        return false;
    }
    Picture_draw(v.x, v.y, v.width, v.height, stored.get());
    return true;
}
