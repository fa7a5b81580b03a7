#pragma once
// The canvas's writers of many pixels at once, for the picture loader: a span
// writer with Gui_set_pix's meaning for every pixel it writes, and an area writer
// for rectangles whose every pixel lands on the panel, which walks the rectangle
// so that its stores run along the frame buffer. Colours are in canvas byte order
// (To_canvas_order), as the loader's tables hold them.
//
// Both resolve the rotation once, through the canvas's one mapping
// (Gui_panel_position), and then step a pointer; lines stored backwards and bands of
// decoded rows go through the pixel kernels' reversal and 8 x 8 turn
// (gui/pixel_kernels.h). Drawing operations other than the loader keep Gui_set_pix.
#include <array>
#include <cstddef>
#include <cstdint>

#include "gui/canvas_order.h"
#include "gui/lcd_gui.h"
#include "gui/pixel_kernels.h"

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

// The longest logical row or column of an area that lands on the panel.
inline constexpr uint16_t Longest_side = Panel_width > Panel_height ? Panel_width : Panel_height;

// Rows a band holds in rotations 1 and 3, where a logical column runs along the
// buffer: each column of a band is `Band` adjacent stores. A dense source's band is
// decoded into lines and turned eight columns at a time; a sparse one's is walked
// pixel by pixel, in taller bands.
inline constexpr uint16_t Band = 8;
inline constexpr uint16_t Sparse_band = 32;

// Where a pixel of a sparse area goes: the pixels the source does not draw are
// left as they are.
template <class Source>
inline void Put(uint16_t *at, const Source &source, const typename Source::Row &row, uint16_t i) {
    *at = source.drawn(row, i) ? source.colour(row, i) : *at;
}

// Logical rows along the buffer (rotations 0 and 2): row by row. A dense row is
// decoded straight into the buffer when it runs forwards, else into a line that is
// then stored backwards.
template <std::ptrdiff_t Across, class Source>
void Write_rows(uint16_t *origin, std::ptrdiff_t Down, uint16_t width, uint16_t height, const Source &source,
                const Pixel_kernels &kernels) {
    [[maybe_unused]] std::array<uint16_t, Longest_side> line;
    for (uint16_t k = 0; k < height; ++k) {
        const typename Source::Row row = source.row(k);
        uint16_t *at = origin + Down * std::ptrdiff_t{k};
        if constexpr (Source::sparse) {
            for (uint16_t i = 0; i < width; ++i, at += Across) {
                Put(at, source, row, i);
            }
        } else if constexpr (Across == 1) {
            source.decode(row, at, width);
        } else {
            static_assert(Across == -1, "a row runs along the buffer one way or the other");
            source.decode(row, line.data(), width);
            kernels.reverse(line.data(), width, at);
        }
    }
}

// Logical columns along the buffer (rotations 1 and 3): bands of rows, each
// written column by column, so the stores of a column are adjacent while the
// band's rows are read along.
template <std::ptrdiff_t Down, class Source>
void Write_bands(uint16_t *origin, std::ptrdiff_t Across, uint16_t width, uint16_t height, const Source &source,
                 const Pixel_kernels &kernels) {
    if constexpr (Source::sparse) {
        for (uint32_t k0 = 0; k0 < height; k0 += Sparse_band) {
            const auto count = static_cast<uint16_t>(height - k0 < Sparse_band ? height - k0 : Sparse_band);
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
    } else {
        static_assert(Down == 1 || Down == -1, "a band's column lies along the buffer");
        alignas(16) std::array<uint16_t, std::size_t{Band} * Longest_side> lines;
        for (uint32_t k0 = 0; k0 < height; k0 += Band) {
            const auto count = static_cast<uint16_t>(height - k0 < Band ? height - k0 : Band);
            for (uint16_t k = 0; k < count; ++k) {
                source.decode(source.row(static_cast<uint16_t>(k0 + k)), &lines[std::size_t{k} * Longest_side], width);
            }
            kernels.turn(lines.data(), Longest_side, count, width, origin + Down * static_cast<std::ptrdiff_t>(k0),
                         Across, Down);
        }
    }
}

// Buffer element of the logical pixel (x, y) in a known rotation, and the step
// between the elements of two logical positions, from the rotation mapping.
inline std::ptrdiff_t Element(uint16_t rotate, uint16_t x, uint16_t y) {
    uint16_t panel_x = 0;
    uint16_t panel_y = 0;
    Gui_panel_position(rotate, x, y, panel_x, panel_y);
    return std::ptrdiff_t{panel_y} * Panel.width + panel_x;
}
inline std::ptrdiff_t Step(uint16_t rotate, uint16_t x, uint16_t y) {
    return Element(rotate, x, y) - Element(rotate, 0, 0);
}

// The area in rotation Rotate: its origin and its steps across and down the
// logical view, all from Gui_panel_position, pick the walk along the buffer.
// The step along the buffer (one element either way) is known from the
// rotation alone; the step across it is the panel's width, known when it runs.
template <uint16_t Rotate, class Source>
void Write_area(uint16_t x, uint16_t y, uint16_t width, uint16_t height, const Source &source) {
    constexpr std::ptrdiff_t Unit = Rotate == 0 || Rotate == 3 ? 1 : -1;
    uint16_t *const origin = Image.buf + Element(Rotate, x, y);
    const Pixel_kernels &kernels = Pixel_kernels_active();
    if constexpr (Rotate == 0 || Rotate == 2) {
        Write_rows<Unit>(origin, Step(Rotate, 0, 1), width, height, source, kernels);
    } else {
        Write_bands<Unit>(origin, Step(Rotate, 1, 0), width, height, source, kernels);
    }
}

}  // namespace gui_area

// Writes the logical rectangle of width x height pixels at (x, y), which must fit
// (Gui_area_fits), from `source`: source.row(k) gives row k of the rectangle (top
// first). A dense source (Source::sparse false) colours every pixel:
// source.decode(row, out, width) writes the stored colours of a row's pixels 0 ..
// width - 1 to out[0 ..]. A sparse one leaves the pixels it does not draw as they
// are: source.next(row) moves a row to the one below it, source.drawn(row, i)
// tells whether it draws the row's pixel i and source.colour(row, i) gives its
// stored colour. The order of the stores is the canvas's choice; no pixel is
// written twice.
template <class Source>
void Gui_write_area(uint16_t x, uint16_t y, uint16_t width, uint16_t height, const Source &source) {
    switch (Image.rotate) {
    case 0:
        gui_area::Write_area<0>(x, y, width, height, source);
        break;
    case 1:
        gui_area::Write_area<1>(x, y, width, height, source);
        break;
    case 2:
        gui_area::Write_area<2>(x, y, width, height, source);
        break;
    case 3:
        gui_area::Write_area<3>(x, y, width, height, source);
        break;
    default:
        break;
    }
}
