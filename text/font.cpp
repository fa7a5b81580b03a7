// Opening and closing outline fonts, and adding their fallback faces.
#include "text/font.h"

#include <cstdio>
#include <new>
#include <utility>

#include "text/glyph_cache.h"
#include "text/no_font.h"

namespace {

// Opens a font with its own face already in place, so first() has one to return, and ties it to
// the glyph cache by an id counted up from here. An id is taken once both the face and the font
// object exist. Adding a fallback or closing makes the cache forget that id's glyphs before the
// font itself changes.
uint32_t Next_id = 1;

Gui_font *Open(const char *path, int face_index, int pixel_size) {
    std::unique_ptr<Text_face> face = Text_face::Open("Gui_font_open", path, face_index, pixel_size);
    if (face == nullptr) {
        return nullptr;
    }
    auto *font = new (std::nothrow) Gui_font;
    if (font == nullptr) {
        std::printf("Gui_font_open: no memory for the font\r\n");
        return nullptr;
    }
    font->id = Next_id++;
    font->pixel_size = pixel_size;
    font->faces.push_back(std::move(face));
    return font;
}

int Add_fallback(Gui_font *font, const char *path, int face_index) {
    if (!Text_font_given(font, "Gui_font_add_fallback")) {
        return -1;
    }
    // Opened before anything is dropped, so a file that fails leaves the font and its kept glyphs
    // as they were.
    std::unique_ptr<Text_face> face = Text_face::Open("Gui_font_add_fallback", path, face_index, font->pixel_size);
    if (face == nullptr) {
        return -1;
    }
    // Glyphs already kept were looked up without this face; characters that fell
    // to the missing-glyph shape may now be found in it.
    Glyph_cache_drop_font(font->id);
    font->faces.push_back(std::move(face));
    return 0;
}

}  // namespace

bool Gui_outline_fonts_built() { return true; }

Gui_font *Gui_font_open(const char *path, int pixel_size) { return Open(path, 0, pixel_size); }

Gui_font *Gui_font_open_face(const char *path, int face_index, int pixel_size) {
    return Open(path, face_index, pixel_size);
}

int Gui_font_add_fallback(Gui_font *font, const char *path) { return Add_fallback(font, path, 0); }

int Gui_font_add_fallback_face(Gui_font *font, const char *path, int face_index) {
    return Add_fallback(font, path, face_index);
}

// The id is read before the font goes; deleting it then closes its faces through their
// unique_ptrs.
void Gui_font_close(Gui_font *font) {
    if (font == nullptr) {
        return;
    }
    Glyph_cache_drop_font(font->id);
    delete font;
}
