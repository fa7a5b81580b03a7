// The picture loader's drawing as it was before its area and span writers: every
// pixel through Gui_set_pix, one at a time, in the file's row order. Kept as the
// reference that the loader's drawing is compared with (test_bmp_differential.cpp,
// the fuzz target): it takes the loader's front end (the opening, reads, checks
// and messages, Bmp_load_file) as it is and replaces only the drawing. Do not
// speed it up.
#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "tests/support/bmp_reference.h"

#include "gui/bmp_format.h"
#include "gui/canvas_order.h"
#include "gui/lcd_gui.h"

namespace {

// Draws one stored row as canvas row y. Kept out of line so that its few values
// stay in registers across the call to Gui_set_pix (inlined into the row loop,
// the compiler kept the column counter in memory).
template <class Colour_of>
[[gnu::noinline]] void Draw_row(const uint8_t *row, uint16_t y, uint16_t width, Colour_of colour_of) {
    for (uint16_t x = 0; x < width; ++x) {
        Gui_set_pix(x, y, colour_of(row, x));
    }
}

// Draws every stored row; colour_of(row, x) gives the RGB565 colour of pixel x of
// a row. The first stored row is the picture's bottom row unless it is top-down.
template <class Colour_of>
void Draw_rows(const Bmp_layout &layout, const uint8_t *data, Colour_of colour_of) {
    for (uint32_t r = 0; r < layout.rows; ++r) {
        const auto y = static_cast<uint16_t>(layout.top_down ? r : layout.rows - 1 - r);
        Draw_row(data + std::size_t{r} * layout.stride, y, layout.width, colour_of);
    }
}

// A little-endian stored pixel of 2, 3 or 4 bytes.
template <uint32_t Bytes>
uint32_t Stored_pixel(const uint8_t *p) {
    uint32_t pixel = uint32_t{p[0]} | uint32_t{p[1]} << 8;
    if constexpr (Bytes >= 3) {
        pixel |= uint32_t{p[2]} << 16;
    }
    if constexpr (Bytes == 4) {
        pixel |= uint32_t{p[3]} << 24;
    }
    return pixel;
}

// Draws a direct-colour picture of `Bytes` bytes a pixel; the conversion is chosen
// once for the picture, and the pixel reading is inlined into each.
template <uint32_t Bytes>
void Draw_direct(const Bmp_layout &layout, const uint8_t *data) {
    const auto pixel_at = [](const uint8_t *row, uint16_t x) { return Stored_pixel<Bytes>(row + Bytes * x); };
    switch (Bmp_direct_form_of(layout)) {
    case Bmp_direct_form::Rgb888:
        Draw_rows(layout, data, [&](const uint8_t *row, uint16_t x) {
            const uint32_t pixel = pixel_at(row, x);
            return Bmp_rgb565((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
        });
        break;
    case Bmp_direct_form::Rgb555:
        // Red and green move up one bit into RGB565's places; green's lowest bit stays 0.
        Draw_rows(layout, data, [&](const uint8_t *row, uint16_t x) {
            const uint32_t pixel = pixel_at(row, x);
            return static_cast<uint16_t>(((pixel & 0x7FE0) << 1) | (pixel & 0x001F));
        });
        break;
    case Bmp_direct_form::Rgb565:
        Draw_rows(layout, data, [&](const uint8_t *row, uint16_t x) {
            return static_cast<uint16_t>(pixel_at(row, x) & 0xFFFF);
        });
        break;
    case Bmp_direct_form::Other: {
        const Bmp_channel red = layout.channels[0];
        const Bmp_channel green = layout.channels[1];
        const Bmp_channel blue = layout.channels[2];
        Draw_rows(layout, data, [&](const uint8_t *row, uint16_t x) {
            const uint32_t pixel = pixel_at(row, x);
            return Bmp_rgb565(Bmp_channel_value(red, pixel), Bmp_channel_value(green, pixel),
                              Bmp_channel_value(blue, pixel));
        });
        break;
    }
    }
}

// `colours` in canvas byte order, as the front end gives them.
void Draw_uncompressed(const Bmp_layout &layout, const uint8_t *data, const std::array<uint16_t, 256> &stored) {
    std::array<uint16_t, 256> colours{};
    std::transform(stored.begin(), stored.end(), colours.begin(), From_canvas_order);
    switch (layout.bit_count) {
    case 1:
        Draw_rows(layout, data, [&](const uint8_t *row, uint16_t x) {
            return colours[(row[x >> 3] >> (7 - (x & 7))) & 1];
        });
        break;
    case 4:
        Draw_rows(layout, data, [&](const uint8_t *row, uint16_t x) {
            return colours[(x & 1) != 0 ? row[x >> 1] & 0x0F : row[x >> 1] >> 4];
        });
        break;
    case 8:
        Draw_rows(layout, data, [&](const uint8_t *row, uint16_t x) { return colours[row[x]]; });
        break;
    case 16:
        Draw_direct<2>(layout, data);
        break;
    case 24:
        Draw_direct<3>(layout, data);
        break;
    default:
        Draw_direct<4>(layout, data);
        break;
    }
}

// The picture as the front end hands it over: the stored rows pixel by pixel; an
// RLE stream decoded here again, by the loader's decoder into marked cells (not
// the one into stored colours that the loader draws from), the cells then drawn
// one by one, top row first.
void Draw_per_pixel(const Bmp_pixels &picture) {
    const Bmp_layout &layout = picture.layout;
    if (picture.stream == nullptr) {
        Draw_uncompressed(layout, picture.rows, picture.colours);
        return;
    }
    std::vector<uint32_t> cells(std::size_t{layout.width} * layout.rows);
    if (!Bmp_decode_rle(picture.stream, picture.stream_size, layout.bit_count, layout.width, layout.rows,
                        picture.colours, cells.data())) {
        return;  // the front end hands over whole streams only: the comparison shows the difference
    }
    // Row by row, top row first: the same order as one index over the buffer,
    // without a division per pixel.
    const uint32_t *cell = cells.data();
    for (uint16_t y = 0; y < layout.rows; ++y) {
        for (uint16_t x = 0; x < layout.width; ++x, ++cell) {
            if ((*cell & Bmp_pixel_set) != 0) {
                Gui_set_pix(x, y, From_canvas_order(static_cast<uint16_t>(*cell)));
            }
        }
    }
}

}  // namespace

int Bmp_reference_show_file(int fd, uint64_t file_size) { return Bmp_load_file(fd, file_size, Draw_per_pixel); }

int Bmp_reference_show(const char *path) { return Bmp_load_path(path, Draw_per_pixel); }
