#pragma once
// The source's copy onto the panel's frame: the part the view shows, scaled by
// the picture module's resampler (a box filter when shrinking), turned to the
// view's rotation and converted to RGB565 by its dithering, or each channel's
// top bits.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mirror/source.h"
#include "mirror/view.h"

class Picture_dither;

class Mirror_render {
public:
    void init(const Mirror_view &view, bool dither);
    // Paints black every pixel of the frame the picture does not cover.
    void clear_border(uint16_t *frame) const;
    // Paints the shown pixels `shown` (as Mirror_view::touched gives them) from the
    // source's copy (`rgb`, `source_width` pixels a row) into `frame` (240 x 320
    // in canvas byte order). False when memory is short (the frame is left as it was
    // outside that rectangle).
    bool paint(const uint8_t *rgb, uint32_t source_width, const Mirror_rect &shown, uint16_t *frame);

private:
    void Paint_whole_blocks(const uint8_t *view_origin, std::size_t stride, const Mirror_rect &shown,
                            Picture_dither &dither, uint16_t *frame);
    void Store_row(const uint16_t *colours, uint32_t lx, uint32_t ly, uint32_t count, uint16_t *frame) const;

    Mirror_view view_;
    bool dither_ = false;
    std::vector<uint32_t> values_;
    std::vector<uint16_t> colours_;
    std::vector<uint32_t> sums_;
};
