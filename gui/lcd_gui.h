#pragma once
// The canvas: an off-screen RGB565 image of the 240 x 320 panel, seen by drawing
// code in one of four rotations, and every operation that draws into it.
//
// Coordinates are logical pixels of the rotated view, unsigned 16-bit; arithmetic
// on them wraps, so a position left of or above the canvas is a large value that
// the range tests reject. Colours are RGB565 (red bits 15-11, green 10-5, blue 4-0).
#include <cstdint>

#include "fonts/font24.h"
#include "fonts/font24x24_cn.h"
#include "fonts/gui_font.h"
#include "gui/canvas_order.h"

struct Gui_Image {
    uint16_t *buf;     // frame buffer of 240 x 320 pixels, owned by the caller
    uint16_t width;    // logical width: x positions 0 .. width - 1
    uint16_t height;   // logical height
    uint16_t rotate;   // rotation code 0, 1, 2 or 3
};

// The one canvas; zero until Image_Init.
extern Gui_Image Image;

// Drawing constants: the style of Gui_line and Gui_draw_line, the fill of
// Gui_draw_rectangle and Gui_draw_circle, and the text background that leaves
// clear glyph pixels unchanged (so white cannot be an opaque background).
inline constexpr int32_t Style_solid = 0;
inline constexpr int32_t Style_dotted = 1;
inline constexpr int32_t Fill_outline = 0;
inline constexpr int32_t Fill_solid = 1;
inline constexpr uint16_t No_background = 0xFFFF;

// Frame buffer layout: panel pixel (X, Y) is element Y * 240 + X, stored high
// byte first, the order in which the panel driver sends it.
inline constexpr uint16_t Panel_width = 240;
inline constexpr uint16_t Panel_height = 320;

// Configures the canvas over `buf` (width x height as the panel stands; rotations
// 1 and 3 exchange them) and prints "img w*h-%d*%d \r\n" with the logical size.
void Image_Init(uint16_t *buf, uint16_t width, uint16_t height, uint16_t rotate);

// Prints "exceed screen area x:%d y:%d\r\n" for a panel position beyond the panel.
void Gui_report_exceed(uint16_t panel_x, uint16_t panel_y);

// Where the logical pixel (x, y) lies on the panel in rotation `rotate`: the
// canvas's one rotation mapping, which Gui_set_pix and the canvas's area and span
// writers all use. Sets the panel column and row, formed in unsigned 16-bit
// arithmetic (a position beyond the panel wraps to a large value), and returns
// true; returns false, setting nothing, for a rotation code other than 0 to 3.
constexpr bool Gui_panel_position(uint16_t rotate, uint16_t x, uint16_t y, uint16_t &panel_x, uint16_t &panel_y) {
    switch (rotate) {
    case 0: panel_x = x;                                              panel_y = y;                                               return true;
    case 1: panel_x = static_cast<uint16_t>(Panel_width - 1 - y);     panel_y = x;                                               return true;
    case 2: panel_x = static_cast<uint16_t>(Panel_width - 1 - x);     panel_y = static_cast<uint16_t>(Panel_height - 1 - y);     return true;
    case 3: panel_x = y;                                              panel_y = static_cast<uint16_t>(Panel_height - 1 - x);     return true;
    default: return false;
    }
}

// Writes one pixel: dropped silently outside the logical size; mapped to the panel
// by the rotation (an unknown code stores nothing); a panel position beyond
// 240 x 320 prints "exceed screen area x:%d y:%d\r\n" and stores nothing.
// Defined here so that the loops of every drawing operation and of the picture
// loader can inline it: it is the one path of every pixel.
inline void Gui_set_pix(uint16_t x, uint16_t y, uint16_t colour) {
    if (x >= Image.width || y >= Image.height) {
        return;
    }
    uint16_t panel_x = 0;
    uint16_t panel_y = 0;
    if (!Gui_panel_position(Image.rotate, x, y, panel_x, panel_y)) {
        return;
    }
    if (panel_x >= Panel_width || panel_y >= Panel_height) {
        Gui_report_exceed(panel_x, panel_y);
        return;
    }
    Image.buf[panel_y * Panel_width + panel_x] = To_canvas_order(colour);
}

// Fills the first width x height elements of the buffer with one colour (the whole
// frame for a 240 x 320 canvas, whatever the rotation).
void Gui_Clear(uint16_t colour);

// Draws a size x size square dot whose top-left pixel is (x - 1, y - 1). An origin
// beyond the canvas (x > width or y > height) prints
// "ERR:point out of screen area! x:%d y:%d\r\n" and draws nothing.
void Gui_draw_point(uint16_t x, uint16_t y, uint16_t colour, uint16_t size);

// Axis-walking line with a double-precision slope, one dot per column; both
// endpoints are range-checked first ("ERR:line point out of screen area!\r").
// style 1 dotted, anything else solid.
void Gui_line(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t colour, uint16_t size, int32_t style);

// Error-term (Bresenham) line from (x1, y1) to (x2, y2); each dot is range-checked
// by Gui_draw_point. style 0 solid, 1 dotted (every third position), else no dots.
void Gui_draw_line(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t colour, uint16_t size, int32_t style);

// Rectangle between two corners on Gui_line: fill 0 outline, 1 filled (dot rows
// y1 .. y2 - 1), anything else nothing.
void Gui_draw_rectangle(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t colour, uint16_t size, int32_t fill);

// Circle of radius r around (cx, cy) by a midpoint walk mirrored eight ways:
// fill 0 outline, 1 filled. A centre beyond the canvas prints
// "ERR:circle center point out of screen area!\r" and draws nothing.
void Gui_draw_circle(uint16_t cx, uint16_t cy, uint16_t r, uint16_t colour, uint16_t size, int32_t fill);

// One ASCII glyph (codes 32 to 126; others draw nothing) with its top-left pixel
// at (x, y), every pixel through Gui_set_pix. fg and bg are RGB565; bg 0xFFFF
// leaves clear glyph pixels unchanged, any other bg paints them. A position
// beyond the canvas (x > width or y > height) prints
// "ERR:draw char point out of screen area!\r" and draws nothing.
void Gui_draw_char(uint16_t x, uint16_t y, uint8_t ch, const Gui_Font *font, uint16_t fg, uint16_t bg);

// An ASCII string, one cell of font->width pixels a character. Before each
// character: past the right edge the pen returns to column x one line down;
// past the bottom edge it returns to row y one cell to the right. Each character
// is then drawn as Gui_draw_char draws it (with its range message).
void Gui_draw_str(uint16_t x, uint16_t y, const char *text, const Gui_Font *font, uint16_t fg, uint16_t bg);

// A string of two-byte GB2312 characters looked up in the font's CN_Glyph table
// (first match in table order); prints "draw chinese:%s\r\n" first. Found
// characters wrap as in Gui_draw_str and clip silently; a pair not in the font
// leaves an empty cell; a lone last byte ends the string.
void Gui_draw_str_cn(uint16_t x, uint16_t y, const char *text, const Gui_Font *font, uint16_t fg, uint16_t bg);

// Draws the BMP picture in the file at `path` with its top-left corner at logical
// (0, 0), every pixel converted to RGB565 and written through Gui_set_pix, so the
// picture follows the rotation; the rest of the canvas is left as it was. Reads
// 1-, 4- and 8-bit palette pictures (uncompressed, RLE4, RLE8) and 16-, 24- and
// 32-bit direct colour (uncompressed or bitfields) with OS/2, Windows 3, V4 or V5
// headers, stored bottom row or top row first, up to the canvas's logical size.
// Prints its progress, or why it refuses a file. Returns 0 when drawn (a picture
// of zero width or height draws nothing), -1 when refused, with the canvas unchanged.
int Gui_show_bmp(const char *path);
