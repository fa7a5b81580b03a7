#pragma once
// The canvas's writers of many pixels at once, for the picture loader: a span
// writer with Gui_set_pix's meaning for every pixel it writes, and an area writer
// for rectangles whose every pixel lands on the panel, which walks the rectangle
// so that its stores run along the frame buffer. Colours are in canvas byte order
// (To_canvas_order), as the loader's tables hold them.
//
// Both resolve the rotation once and then step a pointer; the rotation mapping
// stays here and in Gui_set_pix, and drawing operations other than the loader
// keep Gui_set_pix.
#include <array>
#include <cstddef>
#include <cstdint>

#include "gui/canvas_order.h"
#include "gui/lcd_gui.h"

// Whether every pixel of the logical rectangle of width x height pixels at (x, y)
// passes Gui_set_pix's tests and is stored: inside the logical size, a known
// rotation, and on the panel (so no "exceed screen area" message). False for an
// empty rectangle.
bool Gui_area_fits(uint16_t x, uint16_t y, uint16_t width, uint16_t height);

// Writes pixels (x + i, y) for i = 0 .. count - 1 from stored[i], each exactly as
// Gui_set_pix(x + i, y, From_canvas_order(stored[i])) would, in that order: the
// same clipping, the same "exceed screen area" messages, nothing for an unknown
// rotation.
void Gui_set_span(uint16_t x, uint16_t y, const uint16_t *stored, uint16_t count);

namespace gui_area {

// Rows a band holds in rotations 1 and 3, where a logical column runs along the
// buffer: each column of a band is `Band` adjacent stores.
inline constexpr uint16_t Band = 32;

// Where a pixel of the area goes and how the store is made. A dense source
// colours every pixel; a sparse one (Source::sparse) leaves the pixels it does
// not draw as they are.
template <class Source>
inline void Put(uint16_t *at, const Source &source, const typename Source::Row &row, uint16_t i) {
    if constexpr (Source::sparse) {
        *at = source.drawn(row, i) ? source.colour(row, i) : *at;
    } else {
        *at = source.colour(row, i);
    }
}

// Logical rows along the buffer (rotations 0 and 2): row by row.
template <std::ptrdiff_t Across, std::ptrdiff_t Down, class Source>
void Write_rows(uint16_t *origin, uint16_t width, uint16_t height, const Source &source) {
    for (uint16_t k = 0; k < height; ++k) {
        const typename Source::Row row = source.row(k);
        uint16_t *at = origin + Down * std::ptrdiff_t{k};
        for (uint16_t i = 0; i < width; ++i, at += Across) {
            Put(at, source, row, i);
        }
    }
}

// Logical columns along the buffer (rotations 1 and 3): bands of rows, each
// written column by column, so the stores of a column are adjacent while the
// band's rows are read along.
template <std::ptrdiff_t Across, std::ptrdiff_t Down, class Source>
void Write_bands(uint16_t *origin, uint16_t width, uint16_t height, const Source &source) {
    for (uint32_t k0 = 0; k0 < height; k0 += Band) {
        const auto count = static_cast<uint16_t>(height - k0 < Band ? height - k0 : Band);
        const typename Source::Row first = source.row(static_cast<uint16_t>(k0));
        uint16_t *column = origin + Down * static_cast<std::ptrdiff_t>(k0);
        for (uint16_t i = 0; i < width; ++i, column += Across) {
            uint16_t *at = column;
            typename Source::Row row = first;
            for (uint16_t k = 0; k < count; ++k, at += Down, source.next(row)) {
                Put(at, source, row, i);
            }
        }
    }
}

}  // namespace gui_area

// Writes the logical rectangle of width x height pixels at (x, y), which must fit
// (Gui_area_fits), from `source`: source.row(k) gives row k of the rectangle (top
// first), source.next(row) moves a row to the one below it, source.colour(row, i)
// gives the stored colour of its pixel i, and for a
// sparse source source.drawn(row, i) whether it draws that pixel at all. The
// order of the stores is the canvas's choice; no pixel is written twice.
template <class Source>
void Gui_write_area(uint16_t x, uint16_t y, uint16_t width, uint16_t height, const Source &source) {
    constexpr std::ptrdiff_t W = Panel_width;
    constexpr std::ptrdiff_t H = Panel_height;
    uint16_t *const buf = Image.buf;
    switch (Image.rotate) {
    case 0:  // panel (x, y)
        gui_area::Write_rows<1, W>(buf + y * W + x, width, height, source);
        break;
    case 1:  // panel (239 - y, x)
        gui_area::Write_bands<W, -1>(buf + x * W + (W - 1 - y), width, height, source);
        break;
    case 2:  // panel (239 - x, 319 - y)
        gui_area::Write_rows<-1, -W>(buf + (H - 1 - y) * W + (W - 1 - x), width, height, source);
        break;
    case 3:  // panel (y, 319 - x)
        gui_area::Write_bands<-W, 1>(buf + (H - 1 - x) * W + y, width, height, source);
        break;
    default:
        break;
    }
}
