#pragma once
// The glyph cache: every font's rendered glyphs by (font, character), kept within
// a byte limit, the longest unused dropped first when room is needed.
#include <cstdint>

#include "text/glyph.h"

// The glyph of `code` in `font`, rendered and kept on its first use. Valid until
// the next call of the cache (a glyph larger than the whole limit lives in a
// scratch block until then). Null only when there is no memory for it.
const Glyph *Glyph_cache_get(Gui_font &font, char32_t code);

// Frees the scratch block of a glyph too large to keep, at the end of a call.
void Glyph_cache_end_call();

// Drops every glyph of a font (closed, or given a new fallback).
void Glyph_cache_drop_font(uint32_t font_id);
