#pragma once
// Where the source lands on the panel: the part of the source shown (the whole,
// or --region), its size on the panel (fit, crop or 1:1) and its place in the
// rotated view; and which pixels of the panel a change of the source touches.
#include <cstdint>
#include <string>

#include "mirror/options.h"
#include "mirror/source.h"

// One axis of the view: `from` source pixels from `view_first` on are scaled to
// `to` (virtual) pixels, of which the panel shows `count` from `first` on, the
// first of them at logical position `place`.
struct Mirror_axis {
    uint32_t view_first = 0;
    uint32_t from = 0;
    uint64_t to = 0;
    uint64_t first = 0;
    uint32_t count = 0;
    uint32_t place = 0;
};

struct Mirror_view {
    uint16_t rotate = 0;
    uint32_t logical_width = 0;   // the rotated view: 240 x 320, or 320 x 240 in rotations 1 and 3
    uint32_t logical_height = 0;
    Mirror_axis across;
    Mirror_axis down;

    // For a source of width x height; false, with the reason, when the region lies
    // outside it.
    bool init(const Mirror_options &options, uint32_t width, uint32_t height, std::string &why);
    // The shown pixels (0 .. count - 1 on each axis, from `first`) whose value a
    // change of the source rectangle `changed` can alter; false when none.
    bool touched(const Mirror_rect &changed, Mirror_rect &shown) const;
};
