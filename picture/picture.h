#pragma once
/// @file
/// Pictures as people have them: PNG, JPEG, BMP of any size and WebP, drawn into a
/// rectangle of the canvas, scaled to fit or fill it or shown 1:1, turned as the
/// camera held them and dithered to the panel's RGB565 colours.
///
/// Beside the canvas's own loader (Gui_show_bmp, which stays as it is): this module
/// needs libpng, and libjpeg and libwebp when they were there at build time
/// (Picture_formats() tells which). Nothing is drawn until the whole picture is
/// decoded and scaled, and a refused picture leaves the canvas as it was.
#include <cstddef>
#include <cstdint>

/// Scales the whole picture inside the rectangle, kept in proportion and centred;
/// the parts of the rectangle it does not cover are left as they are. Pictures
/// smaller than the rectangle are enlarged.
inline constexpr int32_t Picture_fit = 0;
/// Scales the picture, kept in proportion, to cover the whole rectangle, centred
/// and cropped on the longer side.
inline constexpr int32_t Picture_fill = 1;
/// Draws the picture 1:1 with its top-left pixel at the rectangle's top-left
/// corner, clipped to the rectangle.
inline constexpr int32_t Picture_none = 2;

/// Largest picture read, in pixels (width x height as stored): 64 megapixels.
inline constexpr uint64_t Picture_max_pixels = 64'000'000;

/// The memory limit a picture starts with: 64 MiB.
inline constexpr std::size_t Picture_default_memory_limit = std::size_t{64} << 20;

/// Draws the picture in the file at `path` into the logical rectangle of the canvas
/// at (x, y) of width x height pixels, with `fit` one of Picture_fit, Picture_fill
/// and Picture_none. The format is told by the file's content, not its name: PNG
/// (any colour type and depth, palettes, transparency blended over what the canvas
/// holds, eXIf orientation; gAMA, text and every other chunk it does not use are
/// skipped unread), JPEG (colour, grey, CMYK, EXIF orientation 1 to 8), BMP (the
/// canvas loader's forms, any size) and WebP.
///
/// Shrinking averages whole areas (a box filter); a JPEG is first decoded at 1/2,
/// 1/4 or 1/8 by the library when that is still at least the size drawn; enlarging
/// interpolates (bilinear). Pictures with more colours than the panel shows (8 or
/// more bits a channel) are dithered by error diffusion unless Picture_set_dither
/// turned that off; palette pictures and 16-bit BMPs take each colour's top bits.
/// Pixels outside the canvas are dropped as Gui_set_pix drops them.
///
/// An empty rectangle (width or height 0) draws nothing and returns 0. The size and
/// memory limits (Picture_max_pixels, Picture_set_memory_limit) are checked from the
/// picture's header before anything is allocated for it.
///
/// @param path           path of the picture file
/// @param x, y           top-left corner of the rectangle, logical pixels
/// @param width, height  size of the rectangle in logical pixels
/// @param fit            Picture_fit, Picture_fill or Picture_none
/// @return 0 when drawn (also when nothing of the rectangle lies on the canvas, and
/// for a BMP of zero width or height), -1 when refused, with the canvas unchanged
/// and one line on standard output, "picture PATH: REASON\r\n" (the path's bytes
/// that are not printable ASCII, so also every byte of a UTF-8 character beyond
/// ASCII, and its backslashes and double quotes printed as \\xNN, as the stand-in's
/// lines print names), REASON one of: "cannot be opened (the system's reason)", "not
/// a regular file", "not a picture (PNG, JPEG, BMP or WebP)", "JPEG not supported by
/// this build" (or WebP), "animated WebP not supported", "12-bit JPEG not supported"
/// (or another precision, "lossless JPEG", "hierarchical JPEG"), "truncated",
/// "corrupt (the decoder's reason)", "too much work (scan S of the progressive JPEG
/// decodes its blocks more than 16 times over)", "too large: W x H pixels, more than
/// 64 megapixels", "needs N KiB of memory, more than the limit of M KiB", "out of
/// memory", "fit F not known (Picture_fit, Picture_fill or Picture_none)".
int Gui_show_picture(const char *path, uint16_t x, uint16_t y, uint16_t width, uint16_t height, int32_t fit);

/// Turns dithering on (`on` true, the default) or off for the pictures that follow.
/// Off, every colour takes its top 5, 6 and 5 bits, as Gui_show_bmp does.
/// @param on  true to dither, false not to
void Picture_set_dither(bool on);

/// Sets the most memory, in bytes, that drawing one picture may take (the decoder's
/// buffers and the scaling's, as estimated from the picture's header before anything
/// is allocated); larger pictures are refused. 0 restores the default
/// (Picture_default_memory_limit).
///
/// What a picture takes depends on its format more than on the rectangle: a baseline
/// JPEG decoded at 1/8, a PNG or a lossy WebP scaled while it decodes take a few
/// megabytes whatever their size, but a progressive JPEG keeps all its coefficients
/// while its scans come in, 2 bytes a coefficient: about 3 bytes a pixel with 4:2:0
/// chroma (36 MB for 12 megapixels), 6 bytes a pixel without chroma subsampling;
/// and a lossless WebP keeps its pixels whole, 4 bytes each. Both are counted, and
/// refused when over the limit, before decoding starts.
/// @param bytes  the limit in bytes, or 0 for the default
/// @return the limit now in force, in bytes
std::size_t Picture_set_memory_limit(std::size_t bytes);

/// The formats this build reads, as text: "PNG JPEG BMP WebP", or without those whose
/// library was missing when it was built.
/// @return a constant NUL-terminated string
const char *Picture_formats();
