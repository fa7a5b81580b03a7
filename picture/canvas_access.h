#pragma once
// What the picture module needs of the canvas beyond its public calls: the stored
// colour of a logical pixel (to blend over it) and the drawing of a finished
// rectangle of stored colours. Both live in picture/gui_internals.cpp, the one file
// of this module that uses the canvas module's internal headers.
#include <array>
#include <cstdint>

// The stored colour (canvas byte order) of logical pixel (x, y) as Gui_set_pix
// would have put it there; 0 where Gui_set_pix stores nothing.
uint16_t Picture_canvas_stored(uint16_t x, uint16_t y);

// An RGB565 colour as the panel shows it in 8 bits a channel (top bits repeated).
constexpr std::array<uint32_t, 3> Picture_widened(uint16_t colour) {
    const uint32_t r = colour >> 11;
    const uint32_t g = (colour >> 5) & 0x3F;
    const uint32_t b = colour & 0x1F;
    return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
}

// Writes the logical rectangle of width x height pixels at (x, y) from `stored`
// (row by row, top row first), every pixel with Gui_set_pix's meaning.
void Picture_draw(uint16_t x, uint16_t y, uint16_t width, uint16_t height, const uint16_t *stored);
