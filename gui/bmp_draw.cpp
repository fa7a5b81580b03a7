// The picture loader's drawing: a picture that the front end (gui/bmp.cpp) has read
// and checked, onto the canvas with every pixel's meaning that of Gui_set_pix.
// Uncompressed rows go through the row decoders (gui/bmp_rows.h); a picture that
// lands on the panel whole is one area of the canvas's area writer, anything else
// goes row by row through its span writer (gui/canvas_span.h).
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "gui/bmp_format.h"
#include "gui/bmp_rows.h"
#include "gui/canvas_span.h"
#include "gui/lcd_gui.h"

namespace {

// The stored rows of an uncompressed picture as an area source: row(k) is the
// picture's row k, top row first, wherever the file keeps it, decoded by a row
// decoder of gui/bmp_rows.h.
template <class Decoder>
struct Stored_rows {
    static constexpr bool sparse = false;
    using Row = const uint8_t *;
    const uint8_t *top;
    std::ptrdiff_t step;  // from one picture row to the next below it
    const Decoder &decoder;
    Row row(uint16_t k) const { return top + step * std::ptrdiff_t{k}; }
    void decode(Row row, uint16_t *out, uint16_t count) const { decoder(row, 0, count, out); }
};

static_assert(Bmp_span_chunk % 8 == 0, "a row decoder starts at a multiple of 8 pixels");

// Draws every stored row. Where the whole picture lands on the panel, the canvas
// writes it as an area in its own order; otherwise (a canvas larger than the
// panel, an unknown rotation) row by row in the file's order, bottom row first
// unless top-down, through the span writer, so every pixel has Gui_set_pix's
// meaning with its messages in the same order.
template <class Decoder>
void Draw_rows(const Bmp_layout &layout, const uint8_t *data, const Decoder &decoder) {
    const uint16_t width = layout.width;
    const uint16_t rows = layout.rows;
    if (Gui_area_fits(0, 0, width, rows)) {
        const std::ptrdiff_t stride = layout.stride;
        const uint8_t *top = layout.top_down ? data : data + stride * (rows - 1);
        Gui_write_area(0, 0, width, rows, Stored_rows<Decoder>{top, layout.top_down ? stride : -stride, decoder});
        return;
    }
    std::array<uint16_t, Bmp_span_chunk> span{};
    for (uint32_t r = 0; r < rows; ++r) {
        const auto y = static_cast<uint16_t>(layout.top_down ? r : rows - 1 - r);
        const uint8_t *row = data + std::size_t{r} * layout.stride;
        // Counted in 32 bits: a row may be 65,535 pixels long on a large canvas.
        for (uint32_t x0 = 0; x0 < width; x0 += Bmp_span_chunk) {
            const auto count = static_cast<uint16_t>(std::min<uint32_t>(Bmp_span_chunk, width - x0));
            decoder(row, x0, count, span.data());
            Gui_set_span(static_cast<uint16_t>(x0), y, span.data(), count);
        }
    }
}

template <class Form>
void Draw_form(const Bmp_layout &layout, const uint8_t *data, Form form = {}) {
    Draw_rows(layout, data, Bmp_row_direct<Form>(form));
}

// Draws a direct-colour picture of 16 or 32 bits a pixel; the conversion is chosen
// once for the picture.
template <uint32_t Bytes>
void Draw_direct(const Bmp_layout &layout, const uint8_t *data) {
    const Bmp_direct_form form = Bmp_direct_form_of(layout);
    if constexpr (Bytes == 4) {
        if (form == Bmp_direct_form::Rgb888) {
            return Draw_form<Bmp_888_in_4>(layout, data);
        }
    } else {
        if (form == Bmp_direct_form::Rgb555) {
            return Draw_form<Bmp_555>(layout, data);
        }
        if (form == Bmp_direct_form::Rgb565) {
            return Draw_form<Bmp_565>(layout, data);
        }
    }
    Draw_form(layout, data, Bmp_masks<Bytes>{layout.channels});
}

// `colours` in canvas byte order.
void Draw_uncompressed(const Bmp_layout &layout, const uint8_t *data, const std::array<uint16_t, 256> &colours) {
    switch (layout.bit_count) {
    case 1:
        Draw_rows(layout, data, Bmp_row_1(colours));
        break;
    case 4:
        Draw_rows(layout, data, Bmp_row_4(colours));
        break;
    case 8:
        Draw_rows(layout, data, Bmp_row_8(colours));
        break;
    case 16:
        Draw_direct<2>(layout, data);
        break;
    case 24:
        Draw_form<Bmp_888_in_3>(layout, data);
        break;
    default:
        Draw_direct<4>(layout, data);
        break;
    }
}

// Rows of stored colours, copied as they are.
struct Stored_copy {
    void operator()(const uint8_t *row, uint32_t from, uint16_t count, uint16_t *out) const {
        std::memcpy(out, row + std::size_t{from} * sizeof *out, std::size_t{count} * sizeof *out);
    }
};

}  // namespace

void Bmp_draw_picture(const Bmp_pixels &picture) {
    if (picture.indices != nullptr) {
        // Every pixel drawn: the rows of a top-down 8-bit picture.
        Bmp_layout rows = picture.layout;
        rows.top_down = true;
        rows.stride = rows.width;
        Draw_rows(rows, picture.indices, Bmp_row_8(picture.colours));
    } else if (picture.stored != nullptr) {
        // Every pixel drawn: the rows of a top-down picture of stored colours.
        Bmp_layout rows = picture.layout;
        rows.top_down = true;
        rows.stride = uint32_t{rows.width} * sizeof *picture.stored;
        Draw_rows(rows, reinterpret_cast<const uint8_t *>(picture.stored), Stored_copy{});
    } else if (picture.cells != nullptr) {
        Bmp_draw_rle(picture.layout, picture.cells);
    } else {
        Draw_uncompressed(picture.layout, picture.rows, picture.colours);
    }
}
