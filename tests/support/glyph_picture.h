#pragma once
// The canvas a piece of text should leave, painted independently of the text
// operations: glyph cells read straight from the font tables and placed at given
// logical positions, then compared with a Test_canvas pixel by pixel.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fonts/gui_font.h"
#include "tests/support/canvas.h"

// Whether pixel (column, row) of a bitmap in the fonts' format (rows of
// (width + 7) / 8 bytes, leftmost pixel in bit 7) is set.
bool glyph_bit(const uint8_t *bitmap, int width, int column, int row);

// The 72-byte bitmap of code c in Font24, and of entry k (0-based) of CN_GB_24.
const uint8_t *ascii_bitmap(int code);
const uint8_t *cn_bitmap(int entry);

struct Glyph_picture {
    int width;
    int height;
    std::vector<uint16_t> pixels;  // logical, row-major

    // A logical canvas of the current Image size, all `background`.
    explicit Glyph_picture(uint16_t background = 0xFFFF);

    // A width x height bitmap with its top-left at (x, y): set pixels fg, clear
    // ones bg unless bg is 0xFFFF; positions wrap at 65,536 and clip at the edges.
    void glyph(int x, int y, const uint8_t *bitmap, int glyph_w, int glyph_h, uint16_t fg, uint16_t bg = 0xFFFF);
    void ascii(int x, int y, int code, uint16_t fg, uint16_t bg = 0xFFFF) { glyph(x, y, ascii_bitmap(code), 17, 24, fg, bg); }
    void cn(int x, int y, int entry, uint16_t fg, uint16_t bg = 0xFFFF) { glyph(x, y, cn_bitmap(entry), 24, 24, fg, bg); }
};

// Logical positions where the canvas differs from the picture, ordered by y then
// x, with a short description of the first few for failure messages.
std::vector<std::pair<int, int>> mismatches(const Test_canvas &canvas, const Glyph_picture &picture);
std::string describe_mismatches(const Test_canvas &canvas, const Glyph_picture &picture);
