#pragma once
/// @file
/// The MIPI DCS command codes the panel family shares (ST7789, ST7735S and
/// ILI9341 speak them alike), by the names their datasheets give them.
#include <cstdint>

/// Named MIPI DCS command codes.
namespace Dcs {
inline constexpr uint8_t NOP = 0x00;      ///< no operation
inline constexpr uint8_t SWRESET = 0x01;  ///< software reset: registers to their reset values
inline constexpr uint8_t SLPIN = 0x10;    ///< sleep in
inline constexpr uint8_t SLPOUT = 0x11;   ///< sleep out
inline constexpr uint8_t NORON = 0x13;    ///< normal display mode on
inline constexpr uint8_t INVOFF = 0x20;   ///< display inversion off
inline constexpr uint8_t INVON = 0x21;    ///< display inversion on
inline constexpr uint8_t DISPOFF = 0x28;  ///< display off
inline constexpr uint8_t DISPON = 0x29;   ///< display on
inline constexpr uint8_t CASET = 0x2A;    ///< column address set: first and last column, 2 bytes each
inline constexpr uint8_t RASET = 0x2B;    ///< row address set: first and last row, 2 bytes each
inline constexpr uint8_t RAMWR = 0x2C;    ///< memory write: pixel data follows
inline constexpr uint8_t MADCTL = 0x36;   ///< memory data access control: scan order, RGB/BGR
inline constexpr uint8_t COLMOD = 0x3A;   ///< interface pixel format
}  // namespace Dcs

/// Memory data access control (MADCTL) bits.
namespace Madctl {
inline constexpr uint8_t MY = 0x80;   ///< rows mirrored
inline constexpr uint8_t MX = 0x40;   ///< columns mirrored
inline constexpr uint8_t MV = 0x20;   ///< rows and columns exchanged
inline constexpr uint8_t BGR = 0x08;  ///< blue-green-red order on the glass
/// The bits that turn the picture.
inline constexpr uint8_t Orientation_bits = MY | MX | MV;
}  // namespace Madctl
