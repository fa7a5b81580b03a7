// Rendering one glyph through FreeType: the face that has the character, its
// outline loaded with FreeType's default hinting and rendered in 256 levels of
// coverage (FT_LOAD_DEFAULT, FT_RENDER_MODE_NORMAL, as Pillow renders), its
// advance from the unhinted outline (as Pillow's layout takes it).
#include <cstddef>
#include <cstring>

#include "text/glyph.h"

const FT_Bitmap *Render_glyph(Gui_font &font, char32_t code, Glyph &glyph) {
    glyph = Glyph{};
    FT_UInt index = 0;
    uint16_t which = 0;
    for (std::size_t i = 0; i < font.faces.size(); ++i) {
        index = FT_Get_Char_Index(font.faces[i]->face(), code);
        if (index != 0) {
            which = static_cast<uint16_t>(i);
            break;
        }
    }
    FT_Face face = font.faces[which]->face();
    glyph.index = index;
    glyph.face = which;
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) {
        return nullptr;
    }
    FT_GlyphSlot slot = face->glyph;
    // 16.16 to 26.6; a font of bitmaps only has no outline advance.
    glyph.advance = FT_IS_SCALABLE(face) ? static_cast<int32_t>((slot->linearHoriAdvance + 512) / 1024)
                                         : static_cast<int32_t>(slot->advance.x);
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
        return nullptr;
    }
    const FT_Bitmap &bitmap = slot->bitmap;
    const auto largest = static_cast<unsigned>(Glyph_side_factor * font.pixel_size + 64);
    if (bitmap.width > largest || bitmap.rows > largest) {
        return nullptr;
    }
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.width = static_cast<uint16_t>(bitmap.width);
    glyph.rows = static_cast<uint16_t>(bitmap.rows);
    return &bitmap;
}

void Copy_coverage(const FT_Bitmap &bitmap, uint8_t *out) {
    const auto pitch = static_cast<std::ptrdiff_t>(bitmap.pitch);
    // A negative pitch stores the rows bottom first; the top row is then the last.
    const unsigned char *top = pitch >= 0 ? bitmap.buffer : bitmap.buffer - pitch * (std::ptrdiff_t{bitmap.rows} - 1);
    for (unsigned r = 0; r < bitmap.rows; ++r) {
        const unsigned char *row = top + pitch * static_cast<std::ptrdiff_t>(r);
        uint8_t *to = out + std::size_t{r} * bitmap.width;
        switch (bitmap.pixel_mode) {
        case FT_PIXEL_MODE_GRAY:
            std::memcpy(to, row, bitmap.width);
            break;
        case FT_PIXEL_MODE_MONO:
            for (unsigned c = 0; c < bitmap.width; ++c) {
                to[c] = (row[c / 8] & (0x80u >> (c % 8))) != 0 ? 255 : 0;
            }
            break;
        case FT_PIXEL_MODE_BGRA:
            for (unsigned c = 0; c < bitmap.width; ++c) {
                to[c] = row[c * 4 + 3];
            }
            break;
        default:
            std::memset(to, 0, bitmap.width);  // 2- and 4-bit grey: no font renders them at run time
            break;
        }
    }
}
