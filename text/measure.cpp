// Measuring outline text: the advance width of its widest line, and the font's
// ascent, descent and line height. Measuring renders the glyphs into the cache, so
// that the text drawn next (a label centred by its width) is drawn from it.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "text/layout.h"
#include "text/no_font.h"

int Gui_text_width(const char *utf8, Gui_font *font) {
    if (!Text_font_given(font, "Gui_text_width") || utf8 == nullptr) {
        return 0;
    }
    int64_t widest = 0;
    For_each_line(utf8, [&](Text_line line) {
        widest = std::max(widest, Pixels_26_6(Walk_line(*font, line, [](const Glyph &, int64_t) {})));
    });
    Glyph_cache_end_call();
    return static_cast<int>(std::min<int64_t>(widest, INT_MAX));
}

int Gui_font_ascent(Gui_font *font) { return Text_font_given(font, "Gui_font_ascent") ? font->first().ascent() : 0; }

int Gui_font_descent(Gui_font *font) {
    return Text_font_given(font, "Gui_font_descent") ? font->first().descent() : 0;
}

int Gui_font_line_height(Gui_font *font) {
    return Text_font_given(font, "Gui_font_line_height") ? font->first().line_height() : 0;
}
