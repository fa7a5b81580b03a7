#pragma once
// Monospaced ASCII font, 17 x 24 pixels: 95 glyphs for codes 32 to 126, 72 bytes
// each, the glyph of code c at byte (c - 32) * 72.
#include "fonts/gui_font.h"

extern const uint8_t Font24_Table[6840];
extern const Gui_Font Font24;  // { Font24_Table, 0, 17, 24 }
