#pragma once
/// @file
/// The demo's colours, RGB565 (red bits 15-11, green 10-5, blue 4-0).
#include <cstdint>

/// Named RGB565 colours for the drawing operations.
namespace Colour {
inline constexpr uint16_t White = 0xFFFF;   ///< white (also No_background's value)
inline constexpr uint16_t Black = 0x0000;   ///< black
inline constexpr uint16_t Red = 0xF800;     ///< full red
inline constexpr uint16_t Green = 0x07E0;   ///< full green
inline constexpr uint16_t Blue = 0x001F;    ///< full blue
inline constexpr uint16_t Yellow = 0xFFE0;  ///< full red and green
}  // namespace Colour
