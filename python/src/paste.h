#pragma once
// Pixels from Python onto the canvas: a block of 8-bit RGB (or RGBA, RGBX: the
// fourth byte is not read) or of 16-bit RGB565 values, laid out with any byte
// steps between rows, pixels and channels (numpy's strides, negative ones too),
// converted to the canvas's stored colours by the picture module's conversion
// (dithered or each channel's top bits) and drawn through its rectangle writer,
// so the canvas's rotation applies.
#include <cstddef>
#include <cstdint>

enum class Paste_kind {
    Rgb8,    // 8-bit red, green, blue at channel steps 0, 1, 2
    Rgb565,  // one 16-bit RGB565 value a pixel, in the processor's byte order
    Rgb565_swapped,  // the same in the other byte order
};

struct Paste_source {
    const uint8_t *data = nullptr;  // the top-left pixel's first byte
    // Instead of data and row_step, where each row starts (Pillow's own rows,
    // which lie in blocks of their own).
    const uint8_t *const *rows_at = nullptr;
    int64_t rows = 0;
    int64_t columns = 0;
    std::ptrdiff_t row_step = 0;      // bytes from a pixel to the one below
    std::ptrdiff_t pixel_step = 0;    // bytes from a pixel to the one on its right
    std::ptrdiff_t channel_step = 1;  // bytes from red to green to blue (Rgb8)
    Paste_kind kind = Paste_kind::Rgb8;
};

// Draws the block with its top-left pixel at logical (x, y), which may lie left
// of or above the canvas; what falls outside the canvas is left out. Touches no
// Python object, so it runs with the interpreter's lock released.
// @return false when the working rows could not be allocated (nothing drawn)
bool Paste_pixels(const Paste_source &source, int64_t x, int64_t y, bool dither);
