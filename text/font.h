#pragma once
// The outline font object: its faces at one pixel size, the first face the font's
// own and the rest its fallbacks, and the number the glyph cache knows it by.
#include <cstdint>
#include <memory>
#include <vector>

#include "text/face.h"
#include "text/gui_text.h"

struct Gui_font {
    uint32_t id = 0;      // never reused while the process runs, unlike an address
    int pixel_size = 0;
    std::vector<std::unique_ptr<Text_face>> faces;  // [0] the font's own face

    const Text_face &first() const { return *faces.front(); }
};
