#pragma once
// One face of a font file at a pixel size, through FreeType: the file mapped into
// memory, the FreeType face on it and its line metrics in pixels.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <cstdint>
#include <memory>

// FreeType's 26.6 fixed point (1/64 pixel) to whole pixels, to the nearest (halves
// up), as Pillow rounds positions.
constexpr int64_t Pixels_26_6(int64_t value) {
    const int64_t shifted = value + 32;
    return shifted >= 0 ? shifted / 64 : -((-shifted + 63) / 64);
}

class Text_face {
public:
    // Opens face `face_index` of the file at `path` at `pixel_size`; on failure
    // prints one line "<call>: ..." saying why and gives null.
    static std::unique_ptr<Text_face> Open(const char *call, const char *path, int face_index, int pixel_size);
    ~Text_face();
    Text_face(const Text_face &) = delete;
    Text_face &operator=(const Text_face &) = delete;

    FT_Face face() const { return face_; }
    int ascent() const { return ascent_; }
    int descent() const { return descent_; }
    int line_height() const { return line_height_; }

private:
    Text_face() = default;
    FT_Face face_ = nullptr;
    void *map_ = nullptr;
    std::size_t map_size_ = 0;
    bool library_held_ = false;
    int ascent_ = 0;
    int descent_ = 0;
    int line_height_ = 0;
};
