// The outline-text calls in a build without FreeType: present, so that programs
// using them build and run everywhere; a font cannot be opened, and every other
// call meets the null font it was then given.
#include <cstdio>

#include "text/gui_text.h"
#include "text/no_font.h"

namespace {

Gui_font *Not_built(const char *call) {
    std::printf("%s: outline fonts are not built in (no FreeType, libfreetype-dev, at build time)\r\n", call);
    return nullptr;
}

}  // namespace

bool Gui_outline_fonts_built() { return false; }

Gui_font *Gui_font_open(const char *, int) { return Not_built("Gui_font_open"); }

Gui_font *Gui_font_open_face(const char *, int, int) { return Not_built("Gui_font_open"); }

int Gui_font_add_fallback(Gui_font *font, const char *) {
    Text_font_given(font, "Gui_font_add_fallback");
    return -1;
}

int Gui_font_add_fallback_face(Gui_font *font, const char *, int) {
    Text_font_given(font, "Gui_font_add_fallback");
    return -1;
}

void Gui_font_close(Gui_font *) {}

void Gui_draw_text(int, int, const char *, Gui_font *font, uint16_t) { Text_font_given(font, "Gui_draw_text"); }

void Gui_draw_text_in(int, int, int, int, const char *, Gui_font *font, uint16_t, Gui_text_align) {
    Text_font_given(font, "Gui_draw_text_in");
}

int Gui_text_width(const char *, Gui_font *font) {
    Text_font_given(font, "Gui_text_width");
    return 0;
}

int Gui_font_ascent(Gui_font *font) {
    Text_font_given(font, "Gui_font_ascent");
    return 0;
}

int Gui_font_descent(Gui_font *font) {
    Text_font_given(font, "Gui_font_descent");
    return 0;
}

int Gui_font_line_height(Gui_font *font) {
    Text_font_given(font, "Gui_font_line_height");
    return 0;
}

void Gui_text_cache_limit(std::size_t) {}

std::size_t Gui_text_cache_bytes() { return 0; }
