#pragma once
// Laying a string out: its lines, and along each line its glyphs at their pen
// positions. The pen moves in 26.6 by each glyph's unhinted advance and the
// font's kerning between glyphs of one face; each glyph is placed at the pen
// rounded to the nearest pixel, as Pillow places it.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "text/face.h"
#include "text/font.h"
#include "text/glyph.h"
#include "text/glyph_cache.h"
#include "text/utf8.h"

// One line of a string: its bytes up to the newline or the end.
struct Text_line {
    const uint8_t *begin;
    const uint8_t *end;
};

// Calls line(Text_line) for each line of a NUL-terminated string, in order; an
// empty string is one empty line, "a\n" two lines.
template <class Line>
void For_each_line(const char *utf8, Line &&line) {
    const auto *at = reinterpret_cast<const uint8_t *>(utf8);
    const uint8_t *const end = at + std::strlen(utf8);
    for (;;) {
        const auto *newline = static_cast<const uint8_t *>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        const uint8_t *line_end = newline != nullptr ? newline : end;
        line(Text_line{at, line_end});
        if (newline == nullptr) {
            return;
        }
        at = newline + 1;
    }
}

// Walks one line: visit(const Glyph &, int64_t pen) for each glyph, pen in whole
// pixels right of the line's start; gives the line's advance width in 26.6. In 64
// bits: no string is long enough to overflow them, as 32 bits could be.
template <class Visit>
int64_t Walk_line(Gui_font &font, Text_line line, Visit &&visit) {
    int64_t pen = 0;
    bool have_previous = false;
    FT_UInt previous_index = 0;
    uint16_t previous_face = 0;
    for (const uint8_t *at = line.begin; at < line.end;) {
        const Utf8_step step = Utf8_next(at, static_cast<std::size_t>(line.end - at));
        at += step.length;
        if (step.code == '\r') {
            continue;
        }
        const Glyph *glyph = Glyph_cache_get(font, step.code);
        if (glyph == nullptr) {
            continue;
        }
        if (have_previous && previous_face == glyph->face && previous_index != 0 && glyph->index != 0) {
            FT_Face face = font.faces[glyph->face]->face();
            FT_Vector delta{};
            if (FT_HAS_KERNING(face) &&
                FT_Get_Kerning(face, previous_index, glyph->index, FT_KERNING_UNFITTED, &delta) == 0) {
                pen += delta.x;
            }
        }
        visit(*glyph, Pixels_26_6(pen));
        pen += glyph->advance;
        have_previous = true;
        previous_index = glyph->index;
        previous_face = glyph->face;
    }
    return pen;
}
