#pragma once
// A glyph as outline text draws it: which face of the font has it, its advance,
// and its coverage bitmap (one byte a pixel, 0 clear to 255 covered) placed
// against the pen on the baseline.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>

#include "text/font.h"

struct Glyph {
    FT_UInt index = 0;      // glyph index in its face (0: the missing-glyph shape)
    uint16_t face = 0;      // which of the font's faces: 0 its own, then its fallbacks
    int32_t advance = 0;    // the pen's step, 26.6 (1/64 pixel), unhinted as Pillow lays text out
    int32_t left = 0;       // the bitmap's first column, pixels right of the pen
    int32_t top = 0;        // its first row, pixels above the baseline
    uint16_t width = 0;     // bitmap size in pixels
    uint16_t rows = 0;
    const uint8_t *coverage = nullptr;  // rows x width bytes, top row first
};

// A glyph larger than this many times the font's size (plus 64 pixels) on a side
// is taken as empty: no sound font has one, and its bitmap would not fit any cache.
inline constexpr int Glyph_side_factor = 4;

// Finds the first of the font's faces that has `code` (else glyph 0 of the first)
// and renders its glyph hinted, as Pillow does, into that face's glyph slot.
// Fills `glyph` but its coverage and gives the slot's bitmap, whose pixels
// Copy_coverage turns into coverage bytes; null when FreeType cannot load or render
// the glyph (then `glyph` is an empty one with no advance).
const FT_Bitmap *Render_glyph(Gui_font &font, char32_t code, Glyph &glyph);

// Writes the bitmap's pixels as rows x width coverage bytes, top row first, from
// FreeType's 8-bit grey, 1-bit and colour (its alpha) bitmaps.
void Copy_coverage(const FT_Bitmap &bitmap, uint8_t *out);
