#pragma once
/// @file
/// The record shared by both bitmap fonts, and the entry of the GB2312 table.
///
/// Glyph bitmaps: `height` rows, top row first; each row takes (width + 7) / 8
/// bytes; the leftmost pixel is bit 7 of the row's first byte. A set bit is
/// foreground. Bits beyond `width` in a row's last byte are zero.
#include <cstdint>

/// A bitmap font: its glyph data and cell size.
struct Gui_Font {
    const uint8_t *table;  ///< glyph data; for a GB2312 font its CN_Glyph entries
    uint16_t count;        ///< entries in table (GB2312 font); 0 for the ASCII font
    uint16_t width;        ///< glyph width in pixels, also the advance
    uint16_t height;       ///< glyph height in pixels, also the line advance
};

/// One glyph of a GB2312 font with its character code.
struct CN_Glyph {
    uint8_t code[2];       ///< GB2312 code, high byte first
    uint8_t bitmap[72];    ///< 24 x 24 glyph, 3 bytes a row
};
static_assert(sizeof(CN_Glyph) == 74, "CN_Glyph entries follow one another every 74 bytes");
