#pragma once
// The demo's colours, RGB565 (red bits 15-11, green 10-5, blue 4-0).
#include <cstdint>

namespace Colour {
inline constexpr uint16_t White = 0xFFFF;
inline constexpr uint16_t Black = 0x0000;
inline constexpr uint16_t Red = 0xF800;
inline constexpr uint16_t Green = 0x07E0;
inline constexpr uint16_t Blue = 0x001F;
inline constexpr uint16_t Yellow = 0xFFE0;
}  // namespace Colour
