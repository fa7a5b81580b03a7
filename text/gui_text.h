#pragma once
/// @file
/// Outline text: TrueType and OpenType fonts at any pixel size, drawn smooth
/// (coverage-blended over what the canvas holds) from UTF-8 strings, measured and
/// aligned, beside the two bitmap fonts of lcd_gui.h (which stay as they are).
///
/// Fonts are read through FreeType at run time; glyphs are rendered once and kept
/// in a glyph cache of bounded size, so that text drawn again (a clock's digits)
/// costs about a copy. Where the library was built without FreeType
/// (libfreetype-dev), every call is present: Gui_outline_fonts_built() says false,
/// Gui_font_open says so and gives no font, and the other calls treat that as any
/// missing font.
///
/// Positions and sizes match Pillow's ImageFont and ImageDraw.text with the same
/// font file and size: the glyphs as FreeType renders them hinted, placed along the
/// font's unhinted advances and its kerning, each rounded to the nearest pixel.
/// Kerning is the font's `kern` table as FreeType reads it; kerning that a font
/// holds only in OpenType's GPOS table is not applied (no text shaping).
///
/// Strings are UTF-8 and NUL-terminated; a byte that does not begin a valid
/// sequence, a sequence cut short, an overlong form, a surrogate or a value beyond
/// U+10FFFF is drawn as U+FFFD (one for each maximal invalid part, as Unicode
/// recommends). "\n" starts a new line, one line height down; "\r" is skipped, so
/// "\r\n" works too. A character none of the font's faces has is drawn as the first
/// face's missing-glyph shape (its glyph 0), as Pillow draws it.
///
/// Messages go to standard output, each ending in "\r\n". Not thread-safe, as the
/// rest of the canvas.
#include <cstddef>
#include <cstdint>

/// An outline font at one pixel size: a face of a font file and its fallback faces.
/// Opaque; made by Gui_font_open or Gui_font_open_face, ended by Gui_font_close.
struct Gui_font;

/// The largest pixel size Gui_font_open takes: glyphs larger than the panel's long
/// side (320) are of no use, and their bitmaps grow with the square of the size.
inline constexpr int Gui_font_max_pixel_size = 512;

/// Debian's DejaVu Sans (fonts-dejavu-core): Latin, Greek, Cyrillic and many symbols.
inline constexpr const char *Gui_font_dejavu_sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
/// Debian's Noto Sans CJK (fonts-noto-cjk), a collection of faces: 0 Japanese,
/// 1 Korean, 2 Simplified Chinese, 3 Traditional Chinese, 4 Hong Kong, and 5 to 9
/// the same monospaced. Every face holds the characters of all; they differ in the
/// shapes of some.
inline constexpr const char *Gui_font_noto_sans_cjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

/// Whether the library was built with FreeType, so that fonts can be opened.
/// @return true with FreeType; false where Gui_font_open only says it is not built
bool Gui_outline_fonts_built();

/// Opens the first face of a TrueType or OpenType font file (.ttf, .otf, or the
/// first of a collection, .ttc) at a pixel size. The file is mapped into memory
/// while the font is open. On failure prints one line saying why and gives null:
/// "Gui_font_open: no path given\r\n", "Gui_font_open: cannot open <path>: <reason>\r\n"
/// (a missing file, no access), "Gui_font_open: <path> is not a regular file\r\n"
/// (a folder, a FIFO, a device: never waited on), "Gui_font_open: <path> is not a
/// font FreeType reads\r\n", "Gui_font_open: pixel size <n> is outside 1 to 512\r\n",
/// "Gui_font_open: <path> has no outlines and no <n> px bitmaps\r\n", "Gui_font_open:
/// outline fonts are not built in (no FreeType, libfreetype-dev, at build time)\r\n".
/// @param path        path of the font file
/// @param pixel_size  the font's size in pixels (its em square), 1 to
///                    Gui_font_max_pixel_size; a 32 px font's capitals are about 23 px tall
/// @return the font, to be closed with Gui_font_close; null on failure
Gui_font *Gui_font_open(const char *path, int pixel_size);

/// Gui_font_open for one face of a font collection (a .ttc file holds several).
/// Also refuses a face the file does not have: "Gui_font_open: <path> has no face
/// <i> (its faces: 0 to <n - 1>)\r\n".
/// @param path        path of the font file
/// @param face_index  which face, 0 for the first (the only one of a .ttf or .otf)
/// @param pixel_size  1 to Gui_font_max_pixel_size
/// @return the font, or null after a message
Gui_font *Gui_font_open_face(const char *path, int face_index, int pixel_size);

/// Adds a fallback face at the font's pixel size: characters the font's first face
/// lacks are looked up in its fallbacks in the order they were added (for example
/// Gui_font_noto_sans_cjk behind a Latin font), and drawn on the first face's
/// baseline. The fallback is closed with the font. Refuses as Gui_font_open does,
/// with "Gui_font_add_fallback:" in place of "Gui_font_open:", and a null font.
/// @param font  the font, from Gui_font_open
/// @param path  path of the fallback's font file (its first face)
/// @return 0 when added, -1 after a message
int Gui_font_add_fallback(Gui_font *font, const char *path);

/// Gui_font_add_fallback for one face of a collection.
/// @param font        the font, from Gui_font_open
/// @param path        path of the fallback's font file
/// @param face_index  which face of the file, 0 for the first
/// @return 0 when added, -1 after a message
int Gui_font_add_fallback_face(Gui_font *font, const char *path, int face_index);

/// Closes a font and its fallbacks, and drops its glyphs from the cache. Null is
/// taken and does nothing.
/// @param font  the font, from Gui_font_open, or null
void Gui_font_close(Gui_font *font);

/// Draws a UTF-8 string: each glyph's coverage blends `colour` over what the canvas
/// holds, in the canvas's rotation, clipped at the canvas's edges (a start left of
/// or above the canvas is fine). (x, y) is the left end of the first line's top:
/// the font's ascender lies on row y, the baseline ascent pixels below it (Pillow's
/// anchor "la"). Each further line starts at x, one line height below the last.
/// A null font draws nothing and prints, once in the process,
/// "Gui_draw_text: no font given: outline text is not drawn (said once)\r\n" (with
/// the name of whichever call met it first).
/// @param x, y    left end of the first line's top, logical pixels (may be negative)
/// @param utf8    NUL-terminated UTF-8 string; null draws nothing
/// @param font    the font, from Gui_font_open
/// @param colour  RGB565 colour of the text
void Gui_draw_text(int x, int y, const char *utf8, Gui_font *font, uint16_t colour);

/// How Gui_draw_text_in places each line across its rectangle.
enum Gui_text_align : int32_t {
    Text_left = 0,    ///< each line starts at the rectangle's left edge
    Text_centre = 1,  ///< each line centred (half a pixel left over goes right)
    Text_right = 2,   ///< each line ends at the rectangle's right edge
};

/// Draws a UTF-8 string inside a rectangle: each line aligned across it by
/// `align`, the lines centred as a block from the top of the first to the
/// descender of the last, and everything clipped to the rectangle (and the
/// canvas). A label is centred in a gauge with Text_centre and the gauge's box.
/// An unknown `align` is taken as Text_left.
/// @param x, y           the rectangle's top-left pixel, logical pixels (may be negative)
/// @param width, height  its size in pixels (0 or less draws nothing)
/// @param utf8           NUL-terminated UTF-8 string; null draws nothing
/// @param font           the font, from Gui_font_open
/// @param colour         RGB565 colour of the text
/// @param align          Text_left, Text_centre or Text_right
void Gui_draw_text_in(int x, int y, int width, int height, const char *utf8, Gui_font *font, uint16_t colour,
                      Gui_text_align align);

/// The advance width of a string, as Pillow's ImageDraw.textlength gives it
/// (rounded to the nearest pixel): where the next character would start, not the
/// ink's extent (which may reach a pixel or two either side). For several lines,
/// the widest.
/// @param utf8  NUL-terminated UTF-8 string; null measures 0
/// @param font  the font (null measures 0, with the once-said message)
/// @return width in pixels, 0 or more
int Gui_text_width(const char *utf8, Gui_font *font);

/// The font's ascent: pixels from a line's top to its baseline (Pillow's
/// getmetrics()[0]).
/// @param font  the font (null gives 0, with the once-said message)
/// @return pixels, 0 or more
int Gui_font_ascent(Gui_font *font);

/// The font's descent: pixels from the baseline down to the line's bottom
/// (Pillow's getmetrics()[1]).
/// @param font  the font (null gives 0, with the once-said message)
/// @return pixels, 0 or more
int Gui_font_descent(Gui_font *font);

/// The font's line height: pixels from one line's top to the next's, as the font
/// recommends (ascent, descent and line gap, rounded).
/// @param font  the font (null gives 0, with the once-said message)
/// @return pixels, 0 or more
int Gui_font_line_height(Gui_font *font);

/// The glyph cache's byte limit, shared by every font (1 MiB unless set): every
/// rendered glyph is kept until the cache needs room, the longest unused going
/// first. Setting a smaller limit drops glyphs at once until the cache fits. A glyph
/// larger than the whole limit is drawn without being kept.
/// @param bytes  the limit in bytes; 0 keeps nothing
void Gui_text_cache_limit(std::size_t bytes);

/// The bytes the glyph cache holds now: its glyphs' bitmaps and records and its
/// table, never more than its limit.
/// @return bytes in use
std::size_t Gui_text_cache_bytes();
