#pragma once
// The panel image as a person sees it: turned as the settings turn it and with
// 8 bits a channel. The PNG, the window, the terminal drawing and the GIF all
// take their pixels from here, so they show the same colours.
#include <cstddef>
#include <cstdint>

#include "sim/panel/panel_model.h"

namespace sim {

constexpr uint8_t expand5(unsigned v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }
constexpr uint8_t expand6(unsigned v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

// An RGB565 value as 0x00RRGGBB.
constexpr uint32_t to_xrgb(uint16_t c) {
    return (uint32_t{expand5(c >> 11)} << 16) | (uint32_t{expand6((c >> 5) & 0x3F)} << 8) | expand5(c & 0x1F);
}

// The glass every view shows: the wired module's (sim/panel/panel_model.h),
// 240 x 320 for the 2-inch module.
inline int shown_columns() { return wired_module().glass_width; }
inline int shown_rows() { return wired_module().glass_height; }
inline int shown_pixels() { return wired_module().glass_pixels(); }

// Size of the panel image turned clockwise by `rotate` degrees (0, 90, 180, 270).
inline int turned_width(int rotate) { return rotate == 90 || rotate == 270 ? shown_rows() : shown_columns(); }
inline int turned_height(int rotate) { return rotate == 90 || rotate == 270 ? shown_columns() : shown_rows(); }

// `panel` (the glass's pixels, RGB565, row-major, shown_columns() a row) turned,
// as 0x00RRGGBB values, row-major, turned_width(rotate) a row.
void turn_to_xrgb(const uint16_t *panel, int rotate, uint32_t *out);

// The same as 8-bit R, G, B bytes.
void turn_to_rgb(const uint16_t *panel, int rotate, uint8_t *out);

}  // namespace sim
