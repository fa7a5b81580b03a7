#pragma once
/// @file
/// GB2312 font of six 24 x 24 glyphs: the greeting 您好 and the demo's banner
/// name 卡夫仁多.
#include "fonts/gui_font.h"

/// The glyphs of CN_Font24 with their GB2312 codes, searched in this order.
extern const CN_Glyph CN_GB_24[6];
/// The GB2312 font for Gui_draw_str_cn: { CN_GB_24, 6, 24, 24 }.
extern const Gui_Font CN_Font24;
