#pragma once
// GB2312 font of six 24 x 24 glyphs: the greeting and the demo's banner name.
#include "fonts/gui_font.h"

extern const CN_Glyph CN_GB_24[6];
extern const Gui_Font CN_Font24;  // { CN_GB_24, 6, 24, 24 }
