#pragma once
/// @file
/// Canvas byte order: each pixel lies in memory high byte first, the order in which
/// the panel driver sends the frame, so a push needs no conversion.
#include <cstdint>

/// True when the processor stores the low byte of a 16-bit value first (the PC's
/// and the Pi's ARM processors as Linux runs them).
constexpr bool Host_is_little_endian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

/// The 16-bit value whose bytes in memory read colour's high byte, then its low byte.
/// @param colour  RGB565 colour
/// @return the value to store in the frame buffer for `colour`
constexpr uint16_t To_canvas_order(uint16_t colour) {
    if constexpr (Host_is_little_endian) {
        return static_cast<uint16_t>((colour << 8) | (colour >> 8));
    } else {
        return colour;
    }
}

/// The RGB565 colour of a pixel stored in canvas byte order (the same swap).
/// @param stored  a frame buffer element
/// @return its RGB565 colour
constexpr uint16_t From_canvas_order(uint16_t stored) { return To_canvas_order(stored); }
