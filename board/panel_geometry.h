#pragma once
/// @file
/// The panel's geometry as the canvas and the panel driver share it: the one
/// rectangle type of the library, and the size of the panel selected
/// (Lcd_Select_panel), which both follow.
#include <cstdint>

/// The 2-inch module's glass, 240 columns by 320 rows, the default panel; no
/// panel of the family is larger, so a frame buffer of Panel_width x Panel_height
/// pixels holds the frame of any of them.
inline constexpr uint16_t Panel_width = 240;
/// The 2-inch module's rows; see Panel_width.
inline constexpr uint16_t Panel_height = 320;

/// A rectangle of panel pixels: columns xs .. xe - 1, rows ys .. ye - 1 (ends
/// exclusive, as Set_Window and Display_area take them); empty when xs == xe or
/// ys == ye.
struct Panel_area {
    uint16_t xs;  ///< first panel column
    uint16_t ys;  ///< first panel row
    uint16_t xe;  ///< panel column just past the rectangle, up to the panel's width
    uint16_t ye;  ///< panel row just past the rectangle, up to the panel's height
    /// The pixels inside.
    /// @return xe - xs times ye - ys, 0 for an empty or inverted rectangle
    uint32_t pixels() const {
        return xe > xs && ye > ys ? uint32_t{static_cast<uint16_t>(xe - xs)} * static_cast<uint16_t>(ye - ys) : 0;
    }
};

/// A panel's size in pixels as the driver addresses it.
struct Panel_size {
    uint16_t width;   ///< columns, 1 to 320
    uint16_t height;  ///< rows, 1 to 320
};

/// The selected panel's size as the driver addresses it (its glass in its native
/// orientation): the frame layout of the canvas and of every push (panel pixel
/// (X, Y) is frame element Y * Panel.width + X). Panel_width x Panel_height until
/// Lcd_Select_panel selects another panel; written by it alone.
inline Panel_size Panel = {Panel_width, Panel_height};
