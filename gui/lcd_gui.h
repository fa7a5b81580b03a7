#pragma once
/// @file
/// The canvas: an off-screen RGB565 image of the panel (the 2-inch module's
/// 240 x 320, or the panel Lcd_Select_panel selected: Panel), seen by drawing
/// code in one of four rotations, and every operation that draws into it.
///
/// Coordinates are logical pixels of the rotated view, unsigned 16-bit; arithmetic
/// on them wraps, so a position left of or above the canvas is a large value that
/// the range tests reject. Colours are RGB565 (red bits 15-11, green 10-5, blue 4-0).
/// Messages go to standard output, each ending in "\r\n" as on the board's console.
#include <cstdint>

#include "fonts/font24.h"
#include "fonts/font24x24_cn.h"
#include "fonts/gui_font.h"
#include "board/panel_geometry.h"
#include "gui/canvas_order.h"

/// The canvas record: where it draws and how the logical view maps to the panel.
struct Gui_Image {
    uint16_t *buf;     ///< frame buffer of Panel.width x Panel.height pixels in canvas byte order, owned by the caller
    uint16_t width;    ///< logical width in pixels: x positions 0 .. width - 1
    uint16_t height;   ///< logical height in pixels: y positions 0 .. height - 1
    uint16_t rotate;   ///< rotation code 0, 1, 2 or 3 (quarter turns; 1 and 3 are landscape)
};

/// The one canvas; zero until Image_Init.
extern Gui_Image Image;

// Drawing constants: the style of Gui_line and Gui_draw_line, the fill of
// Gui_draw_rectangle and Gui_draw_circle, and the text background that leaves
// clear glyph pixels unchanged (so white cannot be an opaque background).
/// Line style of Gui_line and Gui_draw_line: every dot drawn.
inline constexpr int32_t Style_solid = 0;
/// Line style of Gui_line and Gui_draw_line: dots with gaps between them.
inline constexpr int32_t Style_dotted = 1;
/// Fill of Gui_draw_rectangle and Gui_draw_circle: the outline only.
inline constexpr int32_t Fill_outline = 0;
/// Fill of Gui_draw_rectangle and Gui_draw_circle: the whole shape.
inline constexpr int32_t Fill_solid = 1;
/// Text background that leaves clear glyph pixels unchanged (so white, 0xFFFF,
/// cannot be an opaque background).
inline constexpr uint16_t No_background = 0xFFFF;

// Frame buffer layout: panel pixel (X, Y) is element Y * Panel.width + X, stored
// high byte first, the order in which the panel driver sends it. Panel_width and
// Panel_height (the 2-inch module's 240 x 320) and Panel, the selected panel's
// size, come from board/panel_geometry.h.

/// Configures the canvas over a frame buffer and prints "img w*h-%d*%d \r\n" with
/// the logical size.
/// @param buf     frame buffer of at least width x height pixels, owned by the caller
///                and kept alive while drawing goes on
/// @param width   width in pixels as the panel stands (Panel_width for the panel)
/// @param height  height in pixels as the panel stands (Panel_height)
/// @param rotate  quarter turns 0 to 3 of the logical view; 1 and 3 exchange width and
///                height (landscape). Another code is stored as given and then draws
///                nothing.
void Image_Init(uint16_t *buf, uint16_t width, uint16_t height, uint16_t rotate);

/// Prints "exceed screen area x:%d y:%d\r\n" for a panel position beyond the panel.
/// @param panel_x  panel column
/// @param panel_y  panel row
void Gui_report_exceed(uint16_t panel_x, uint16_t panel_y);

/// Where the logical pixel (x, y) lies on the panel in rotation `rotate`: the
/// canvas's one rotation mapping, which Gui_set_pix and the canvas's area and span
/// writers all use. The panel column and row are formed in unsigned 16-bit
/// arithmetic (a position beyond the panel wraps to a large value).
/// @param rotate   quarter turns 0 to 3, as Image.rotate
/// @param x, y     logical column and row
/// @param panel_x  set to the panel column
/// @param panel_y  set to the panel row
/// @return true; false, setting nothing, for a rotation code other than 0 to 3
inline bool Gui_panel_position(uint16_t rotate, uint16_t x, uint16_t y, uint16_t &panel_x, uint16_t &panel_y) {
    switch (rotate) {
    case 0: panel_x = x;                                              panel_y = y;                                               return true;
    case 1: panel_x = static_cast<uint16_t>(Panel.width - 1 - y);     panel_y = x;                                               return true;
    case 2: panel_x = static_cast<uint16_t>(Panel.width - 1 - x);     panel_y = static_cast<uint16_t>(Panel.height - 1 - y);     return true;
    case 3: panel_x = y;                                              panel_y = static_cast<uint16_t>(Panel.height - 1 - x);     return true;
    default: return false;
    }
}

/// Writes one pixel: dropped silently outside the logical size; mapped to the panel
/// by the rotation (an unknown code stores nothing); a panel position beyond
/// the panel (Panel: 240 x 320 for the 2-inch module) prints
/// "exceed screen area x:%d y:%d\r\n" and stores nothing.
/// Defined here so that the loops of every drawing operation and of the picture
/// loader can inline it: it is the one path of every pixel.
/// @param x       logical column, 0 .. Image.width - 1
/// @param y       logical row, 0 .. Image.height - 1
/// @param colour  RGB565 colour
inline void Gui_set_pix(uint16_t x, uint16_t y, uint16_t colour) {
    if (x >= Image.width || y >= Image.height) {
        return;
    }
    uint16_t panel_x = 0;
    uint16_t panel_y = 0;
    if (!Gui_panel_position(Image.rotate, x, y, panel_x, panel_y)) {
        return;
    }
    if (panel_x >= Panel.width || panel_y >= Panel.height) {
        Gui_report_exceed(panel_x, panel_y);
        return;
    }
    Image.buf[panel_y * Panel.width + panel_x] = To_canvas_order(colour);
}

/// Fills the first width x height elements of the buffer with one colour (the whole
/// frame for a canvas of the panel's size, whatever the rotation).
/// @param colour  RGB565 colour
void Gui_Clear(uint16_t colour);

/// Draws a size x size square dot whose top-left pixel is (x - 1, y - 1); its
/// columns and rows beyond the canvas are left out. An origin beyond the canvas
/// (x > width or y > height) prints "ERR:point out of screen area! x:%d y:%d\r\n"
/// and draws nothing.
/// @param x       logical column of the dot's origin, 0 .. Image.width
/// @param y       logical row of the dot's origin, 0 .. Image.height
/// @param colour  RGB565 colour
/// @param size    side of the square in pixels (0 draws nothing)
void Gui_draw_point(uint16_t x, uint16_t y, uint16_t colour, uint16_t size);

/// A rectangle of panel pixels (ends exclusive, as Set_Window and Display_area
/// take them): the library's one rectangle type, Panel_area, by the canvas's name.
using Gui_Area = Panel_area;

/// The panel rectangle that holds the logical rectangle x xs .. xe - 1, y
/// ys .. ye - 1 (ends exclusive) of the rotated view, for any rotation, so that a
/// program can push what it drew in its own coordinates:
/// `Gui_Area a = Gui_panel_area(x, y, x + w, y + h);
///  Display_area(Image.buf, a.xs, a.ys, a.xe, a.ye);`
/// The part beyond the canvas's logical size, or beyond the panel, is left out;
/// nothing left, or an unknown rotation code, gives the empty area {0, 0, 0, 0}.
/// A start beyond its end (xs > xe or ys > ye) prints
/// "ERR:area start beyond its end! xs:%d ys:%d xe:%d ye:%d\r\n" and gives the
/// empty area.
/// @param xs, ys  first logical column and row
/// @param xe, ye  logical column and row just past the rectangle
/// @return the panel rectangle, for Display_area
Gui_Area Gui_panel_area(uint16_t xs, uint16_t ys, uint16_t xe, uint16_t ye);

/// Axis-walking line with a double-precision slope, one dot per column; both
/// endpoints are range-checked first ("ERR:line point out of screen area!\r\n",
/// nothing drawn).
/// @param x1, y1  one endpoint, logical pixels, 0 .. Image.width and 0 .. Image.height
/// @param x2, y2  the other endpoint, in the same ranges
/// @param colour  RGB565 colour
/// @param size    side of each square dot in pixels, as in Gui_draw_point
/// @param style   Style_dotted (1) dotted, anything else solid
void Gui_line(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t colour, uint16_t size, int32_t style);

/// Error-term (Bresenham) line from (x1, y1) to (x2, y2); each dot is range-checked
/// by Gui_draw_point (with its message).
/// @param x1, y1  start, logical pixels
/// @param x2, y2  end, logical pixels
/// @param colour  RGB565 colour
/// @param size    side of each square dot in pixels, as in Gui_draw_point
/// @param style   Style_solid (0) solid, Style_dotted (1) dotted (every third
///                position), anything else no dots
void Gui_draw_line(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t colour, uint16_t size, int32_t style);

/// Rectangle between two corners on Gui_line; a corner beyond the canvas prints
/// "ERR:line point out of screen area!\r\n" once and draws nothing.
/// @param x1, y1  one corner, logical pixels
/// @param x2, y2  the opposite corner
/// @param colour  RGB565 colour
/// @param size    side of each square dot in pixels, as in Gui_draw_point
/// @param fill    Fill_outline (0) the outline, Fill_solid (1) filled (dot rows
///                y1 .. y2 - 1), anything else nothing
void Gui_draw_rectangle(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t colour, uint16_t size, int32_t fill);

/// Circle around (cx, cy) by a midpoint walk mirrored eight ways, each dot drawn by
/// Gui_draw_point (with its range message for a dot beyond the canvas). A centre
/// beyond the canvas prints "ERR:circle center point out of screen area!\r\n" and
/// draws nothing.
/// @param cx, cy  centre, logical pixels, 0 .. Image.width and 0 .. Image.height
/// @param r       radius in pixels (0 draws nothing)
/// @param colour  RGB565 colour
/// @param size    side of each square dot in pixels, as in Gui_draw_point
/// @param fill    Fill_outline (0) the outline, Fill_solid (1) filled
void Gui_draw_circle(uint16_t cx, uint16_t cy, uint16_t r, uint16_t colour, uint16_t size, int32_t fill);

/// One ASCII glyph (codes 32 to 126; others draw nothing) with its top-left pixel
/// at (x, y), every pixel through Gui_set_pix. A position beyond the canvas
/// (x > width or y > height) prints "ERR:draw char point out of screen area!\r\n"
/// and draws nothing.
/// @param x, y  top-left pixel of the glyph's cell, logical pixels
/// @param ch    character code
/// @param font  the ASCII font, &Font24
/// @param fg    RGB565 colour of set glyph pixels
/// @param bg    RGB565 colour of clear glyph pixels; No_background (0xFFFF) leaves
///              them unchanged
void Gui_draw_char(uint16_t x, uint16_t y, uint8_t ch, const Gui_Font *font, uint16_t fg, uint16_t bg);

/// An ASCII string, one cell of font->width pixels a character. Before each
/// character: past the right edge the pen returns to column x one line down;
/// past the bottom edge it returns to row y one cell to the right. Each character
/// is then drawn as Gui_draw_char draws it (with its range message).
/// @param x, y  top-left pixel of the first character's cell, logical pixels
/// @param text  NUL-terminated string
/// @param font  the ASCII font, &Font24
/// @param fg    RGB565 colour of set glyph pixels
/// @param bg    RGB565 background, or No_background, as in Gui_draw_char
void Gui_draw_str(uint16_t x, uint16_t y, const char *text, const Gui_Font *font, uint16_t fg, uint16_t bg);

/// A string of two-byte GB2312 characters looked up in the font's CN_Glyph table
/// (first match in table order); prints "draw chinese:%s\r\n" first. Found
/// characters wrap as in Gui_draw_str and clip silently; a pair not in the font
/// leaves an empty cell; a lone last byte ends the string.
/// @param x, y  top-left pixel of the first character's cell, logical pixels
/// @param text  NUL-terminated GB2312 string, two bytes a character
/// @param font  the GB2312 font, &CN_Font24
/// @param fg    RGB565 colour of set glyph pixels
/// @param bg    RGB565 background, or No_background, as in Gui_draw_char
void Gui_draw_str_cn(uint16_t x, uint16_t y, const char *text, const Gui_Font *font, uint16_t fg, uint16_t bg);

/// Draws the BMP picture in the file at `path` with its top-left corner at logical
/// (0, 0), every pixel converted to RGB565 and written through Gui_set_pix, so the
/// picture follows the rotation; the rest of the canvas is left as it was. Reads
/// 1-, 4- and 8-bit palette pictures (uncompressed, RLE4, RLE8) and 16-, 24- and
/// 32-bit direct colour (uncompressed or bitfields) with OS/2, Windows 3, V4 or V5
/// headers, stored bottom row or top row first, up to the canvas's logical size.
/// Prints its progress ("open file %s sucess\r\n" with the path, its bytes that are
/// not printable ASCII, backslashes and double quotes as \\xNN; the header's fields), or why it
/// refuses a file: "open bmp file failed\r\n" for a path that cannot be opened or
/// is not a regular file (a FIFO, a device, a folder: never waited on), "bmp file
/// size larger than the size of screen!\r\n" for a picture larger than the canvas,
/// and a "bmp ..." line naming what else it cannot read.
/// @param path  path of the picture file; null is refused as a file that cannot be opened
/// @return 0 when drawn (a picture of zero width or height draws nothing), -1 when
///         refused, with the canvas unchanged
int Gui_show_bmp(const char *path);
