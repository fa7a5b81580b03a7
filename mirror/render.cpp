// Painting the panel's frame from the source's copy (mirror/render.h).
#include "mirror/render.h"

#include <algorithm>
#include <cstddef>

#include "gui/canvas_order.h"
#include "gui/lcd_gui.h"
#include "picture/dither.h"
#include "picture/scale.h"

namespace {

// The frame element of logical pixel (x, y), and how far the element moves for a
// step to the right in the logical view, in each rotation (Gui_panel_position).
std::ptrdiff_t Element(uint16_t rotate, uint32_t x, uint32_t y) {
    uint16_t px = 0;
    uint16_t py = 0;
    Gui_panel_position(rotate, static_cast<uint16_t>(x), static_cast<uint16_t>(y), px, py);
    return std::ptrdiff_t{py} * Panel_width + px;
}
constexpr std::ptrdiff_t Step_right(uint16_t rotate) {
    switch (rotate) {
    case 0: return 1;
    case 1: return Panel_width;
    case 2: return -1;
    default: return -std::ptrdiff_t{Panel_width};
    }
}

}  // namespace

void Mirror_render::init(const Mirror_view &view, bool dither) {
    view_ = view;
    dither_ = dither;
    values_.assign(std::size_t{view.across.count} * 3, 0);
    colours_.assign(view.across.count, 0);
}

void Mirror_render::Store_row(const uint16_t *colours, uint32_t lx, uint32_t ly, uint32_t count,
                              uint16_t *frame) const {
    std::ptrdiff_t at = Element(view_.rotate, lx, ly);
    const std::ptrdiff_t step = Step_right(view_.rotate);
    for (uint32_t k = 0; k < count; ++k, at += step) {
        frame[at] = colours[k];
    }
}

void Mirror_render::clear_border(uint16_t *frame) const {
    const uint32_t x0 = view_.across.place;
    const uint32_t x1 = x0 + view_.across.count;
    const uint32_t y0 = view_.down.place;
    const uint32_t y1 = y0 + view_.down.count;
    for (uint32_t y = 0; y < view_.logical_height; ++y) {
        for (uint32_t x = 0; x < view_.logical_width; ++x) {
            if (x < x0 || x >= x1 || y < y0 || y >= y1) {
                frame[Element(view_.rotate, x, y)] = 0;
            }
        }
    }
}

// Shrinking by whole factors, each output pixel is the mean of a block of whole
// source pixels: the box filter with no fractional edges, summed straight from
// the copy's bytes (the resampler's general path costs several times more, and
// desktops are often a whole multiple of the panel).
void Mirror_render::Paint_whole_blocks(const uint8_t *view_origin, std::size_t stride, const Mirror_rect &shown,
                                       Picture_dither &dither, uint16_t *frame) {
    const Mirror_axis &a = view_.across;
    const Mirror_axis &d = view_.down;
    const auto kx = static_cast<uint32_t>(a.from / a.to);
    const auto ky = static_cast<uint32_t>(d.from / d.to);
    // 8.8 of the mean: the sum times 256 / (kx * ky), by a reciprocal in 32.32.
    const uint64_t reciprocal = ((uint64_t{256} << 32) + kx * ky / 2) / (kx * ky);
    const std::size_t row_values = std::size_t{shown.w} * 3;
    uint32_t *values = values_.data();
    uint16_t *colours = colours_.data();
    sums_.resize(row_values);
    uint32_t *sums = sums_.data();
    for (uint32_t y = 0; y < shown.h; ++y) {
        std::fill_n(sums, row_values, 0u);
        const uint64_t first_row = (d.first + shown.y + y) * ky;
        const uint8_t *block = view_origin + first_row * stride + (a.first + shown.x) * kx * 3;
        for (uint32_t r = 0; r < ky; ++r, block += stride) {
            const uint8_t *in = block;
            for (std::size_t x = 0; x < row_values; x += 3) {
                uint32_t red = 0, green = 0, blue = 0;
                for (uint32_t k = 0; k < kx; ++k, in += 3) {
                    red += in[0];
                    green += in[1];
                    blue += in[2];
                }
                sums[x] += red;
                sums[x + 1] += green;
                sums[x + 2] += blue;
            }
        }
        for (std::size_t k = 0; k < row_values; ++k) {
            values[k] = static_cast<uint32_t>((sums[k] * reciprocal + (uint64_t{1} << 31)) >> 32);
        }
        dither.row(values, nullptr, nullptr, colours);
        Store_row(colours, a.place + shown.x, d.place + shown.y + y, shown.w, frame);
    }
}

bool Mirror_render::paint(const uint8_t *rgb, uint32_t source_width, const Mirror_rect &shown, uint16_t *frame) {
    const Mirror_axis &a = view_.across;
    const Mirror_axis &d = view_.down;
    const std::size_t stride = std::size_t{source_width} * 3;
    const uint8_t *view_origin = rgb + std::size_t{d.view_first} * stride + std::size_t{a.view_first} * 3;
    Picture_dither dither;
    if (!dither.init(shown.w, dither_)) {
        return false;
    }
    uint16_t *colours = colours_.data();
    const uint32_t lx = a.place + shown.x;
    if (a.to == a.from && d.to == d.from) {
        // 1:1: the copy's rows straight into the colour conversion.
        for (uint32_t y = 0; y < shown.h; ++y) {
            const uint64_t sy = d.first + shown.y + y;
            const uint8_t *row = view_origin + sy * stride + (a.first + shown.x) * 3;
            dither.row(row, colours);
            Store_row(colours, lx, d.place + shown.y + y, shown.w, frame);
        }
        return true;
    }
    if (a.to < a.from && a.from % a.to == 0 && d.to <= d.from && d.from % d.to == 0) {
        Paint_whole_blocks(view_origin, stride, shown, dither, frame);
        return true;
    }
    Picture_scaler scaler;
    const Scale_axis across{a.from, a.to, a.first + shown.x, shown.w};
    const Scale_axis down{d.from, d.to, d.first + shown.y, shown.h};
    if (!scaler.init(across, down, 3)) {
        return false;
    }
    // Every source row up to the last one the bottom row takes (with a pixel of
    // margin for the interpolation); the scaler reads none of those above the
    // first one the top row takes.
    const uint64_t last = ((down.first + down.count) * d.from + d.to - 1) / d.to + 1;
    const uint32_t rows = static_cast<uint32_t>(std::min<uint64_t>(last + 1, d.from));
    for (uint32_t r = 0; r < rows; ++r) {
        scaler.row(view_origin + std::size_t{r} * stride);
    }
    const uint32_t *sums = scaler.sums();
    constexpr uint32_t Shift = Picture_scaler::Weight_bits;
    constexpr uint32_t Half = Picture_scaler::Half;
    uint32_t *values = values_.data();
    const std::size_t row_values = std::size_t{shown.w} * 3;
    for (uint32_t y = 0; y < shown.h; ++y) {
        const uint32_t *p = sums + y * row_values;
        for (std::size_t k = 0; k < row_values; ++k) {
            values[k] = (p[k] + Half) >> Shift;
        }
        dither.row(values, nullptr, nullptr, colours);
        Store_row(colours, lx, d.place + shown.y + y, shown.w, frame);
    }
    return true;
}
