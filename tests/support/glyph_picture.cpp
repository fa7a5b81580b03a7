/*
 * Paints expected text into a plain pixel array and compares it with a canvas.
 * Glyph_picture::glyph reads the font bitmap bit by bit through glyph_bit, and describe_mismatches
 * words what mismatches finds.
 */
#include "tests/support/glyph_picture.h"

#include <sstream>

#include "fonts/font24.h"
#include "fonts/font24x24_cn.h"
#include "gui/lcd_gui.h"

bool glyph_bit(const uint8_t *bitmap, int width, int column, int row) {
    const int row_bytes = (width + 7) / 8;
    // A 17-pixel row takes 3 bytes, so column 10 of row 2 is bit 5 of byte 7.
    return (bitmap[row * row_bytes + column / 8] >> (7 - column % 8) & 1) != 0;
}

// The table starts at code 32, so 'A' (65) begins at byte 33 * 72 = 2376; lower codes have no
// entry.
const uint8_t *ascii_bitmap(int code) { return &Font24_Table[(code - 32) * 72]; }

const uint8_t *cn_bitmap(int entry) { return CN_GB_24[entry].bitmap; }

// The size is read from Image once, so build the picture after the canvas has set its rotation.
Glyph_picture::Glyph_picture(uint16_t background)
    : width(Image.width), height(Image.height),
      pixels(static_cast<std::size_t>(Image.width) * Image.height, background) {}

void Glyph_picture::glyph(int x, int y, const uint8_t *bitmap, int glyph_w, int glyph_h, uint16_t fg, uint16_t bg) {
    for (int row = 0; row < glyph_h; ++row) {
        for (int column = 0; column < glyph_w; ++column) {
            // An x of -1 becomes 65535 and is clipped, while 65530 with column 6 comes back to 0.
            const int px = (x + column) & 0xFFFF;
            const int py = (y + row) & 0xFFFF;
            if (px >= width || py >= height) {
                continue;
            }
            const bool set = glyph_bit(bitmap, glyph_w, column, row);
            // A white bg leaves what was painted before under the clear pixels.
            if (set || bg != 0xFFFF) {
                pixels[static_cast<std::size_t>(py) * width + px] = set ? fg : bg;
            }
        }
    }
}

std::vector<std::pair<int, int>> mismatches(const Test_canvas &canvas, const Glyph_picture &picture) {
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (canvas.at(x, y) != picture.pixels[static_cast<std::size_t>(y) * picture.width + x]) {
                out.emplace_back(x, y);
            }
        }
    }
    return out;
}

std::string describe_mismatches(const Test_canvas &canvas, const Glyph_picture &picture) {
    const auto wrong = mismatches(canvas, picture);
    std::ostringstream out;
    out << wrong.size() << " pixels differ";
    for (std::size_t i = 0; i < wrong.size() && i < 5; ++i) {
        const auto [x, y] = wrong[i];
        out << (i == 0 ? ": " : ", ") << "(" << x << ", " << y << ") is 0x" << std::hex
            << canvas.at(x, y) << " not 0x" << picture.pixels[static_cast<std::size_t>(y) * picture.width + x]
            << std::dec;
    }
    return out.str();
}
