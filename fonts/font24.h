#pragma once
/// @file
/// Monospaced ASCII font, 17 x 24 pixels: 95 glyphs for codes 32 to 126, 72 bytes
/// each, the glyph of code c at byte (c - 32) * 72.
#include "fonts/gui_font.h"

/// The glyphs of Font24, 24 rows of 3 bytes each, in code order.
extern const uint8_t Font24_Table[6840];
/// The ASCII font for Gui_draw_char and Gui_draw_str: { Font24_Table, 0, 17, 24 }.
extern const Gui_Font Font24;
