// Text: ASCII characters and strings from a 17 x 24 style bitmap font, and
// strings of two-byte GB2312 characters looked up in a small glyph table.
// Every glyph pixel goes through Gui_set_pix, so text clips at the canvas edges
// and follows the rotation.
#include <cstddef>
#include <cstdio>

#include "gui/lcd_gui.h"

namespace {

constexpr uint8_t First_code = 32;
constexpr uint8_t Last_code = 126;
// GB2312 entries follow one another at this stride whatever the font's size.
constexpr std::size_t Cn_entry_size = sizeof(CN_Glyph);

constexpr uint16_t Row_bytes(const Gui_Font &font) { return static_cast<uint16_t>((font.width + 7) / 8); }

// Paints one glyph bitmap (font.height rows of Row_bytes each, MSB first) with
// its top-left pixel at (px, py); positions wrap as unsigned 16-bit values.
void Paint_glyph(const uint8_t *bitmap, uint16_t px, uint16_t py, const Gui_Font &font, uint16_t fg, uint16_t bg) {
    const uint16_t row_bytes = Row_bytes(font);
    for (uint16_t i = 0; i < font.height; ++i) {
        const uint8_t *row = bitmap + std::size_t{i} * row_bytes;
        const auto y = static_cast<uint16_t>(py + i);
        for (uint16_t j = 0; j < font.width; ++j) {
            const auto x = static_cast<uint16_t>(px + j);
            const bool set = (row[j / 8] & (0x80u >> (j % 8))) != 0;
            if (set) {
                Gui_set_pix(x, y, fg);
            } else if (bg != No_background) {
                Gui_set_pix(x, y, bg);
            }
        }
    }
}

// The two wrap tests run before each character: past the right edge the pen goes
// to the next line at the starting column; past the bottom edge it goes back to
// the starting row one cell further right. Sums are compared without wrapping.
void Wrap_pen(uint16_t &px, uint16_t &py, uint16_t x, uint16_t y, const Gui_Font &font) {
    if (uint32_t{px} + font.width > Image.width) {
        px = x;
        py = static_cast<uint16_t>(py + font.height);
    }
    if (uint32_t{py} + font.height > Image.height) {
        py = y;
        px = static_cast<uint16_t>(px + font.width);
    }
}

// The first entry of a GB2312 font whose code is (high, low), or nullptr.
const uint8_t *Find_cn_glyph(const Gui_Font &font, uint8_t high, uint8_t low) {
    for (uint16_t k = 0; k < font.count; ++k) {
        const uint8_t *entry = font.table + std::size_t{k} * Cn_entry_size;
        if (entry[0] == high && entry[1] == low) {
            return entry + offsetof(CN_Glyph, bitmap);
        }
    }
    return nullptr;
}

}  // namespace

void Gui_draw_char(uint16_t x, uint16_t y, uint8_t ch, const Gui_Font *font, uint16_t fg, uint16_t bg) {
    if (x > Image.width || y > Image.height) {
        std::puts("ERR:draw char point out of screen area!\r");
        return;
    }
    if (font == nullptr || ch < First_code || ch > Last_code) {
        return;
    }
    const std::size_t offset = std::size_t{static_cast<uint8_t>(ch - First_code)} * font->height * Row_bytes(*font);
    Paint_glyph(font->table + offset, x, y, *font, fg, bg);
}

void Gui_draw_str(uint16_t x, uint16_t y, const char *text, const Gui_Font *font, uint16_t fg, uint16_t bg) {
    if (text == nullptr || font == nullptr) {
        return;
    }
    uint16_t px = x;
    uint16_t py = y;
    for (const char *cursor = text; *cursor != '\0'; ++cursor) {
        Wrap_pen(px, py, x, y, *font);
        Gui_draw_char(px, py, static_cast<uint8_t>(*cursor), font, fg, bg);
        px = static_cast<uint16_t>(px + font->width);
    }
}

void Gui_draw_str_cn(uint16_t x, uint16_t y, const char *text, const Gui_Font *font, uint16_t fg, uint16_t bg) {
    if (text == nullptr) {
        text = "";
    }
    std::printf("draw chinese:%s\r\n", text);
    if (font == nullptr) {
        return;
    }
    uint16_t px = x;
    uint16_t py = y;
    const auto *cursor = reinterpret_cast<const uint8_t *>(text);
    // A string cut after the first byte of a pair ends there.
    while (cursor[0] != 0 && cursor[1] != 0) {
        if (const uint8_t *bitmap = Find_cn_glyph(*font, cursor[0], cursor[1])) {
            Wrap_pen(px, py, x, y, *font);
            Paint_glyph(bitmap, px, py, *font, fg, bg);
        }
        // A pair not in the font leaves an empty cell.
        cursor += 2;
        px = static_cast<uint16_t>(px + font->width);
    }
}
