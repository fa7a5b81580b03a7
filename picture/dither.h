#pragma once
// RGB565 from 8.8 colour values: error diffusion (Floyd-Steinberg weights, rows
// walked in alternate directions) to the levels the panel shows, or, when off, each
// channel's top bits (the canvas loader's conversion). The levels are those of the
// panel's colours widened to 8 bits by repeating their top bits (31 is 255), so the
// diffusion keeps each area's mean where the source has it.
#include <cstdint>

#include "picture/buffer.h"

class Picture_dither {
public:
    // For rows of `width` pixels; false when memory is short.
    bool init(uint32_t width, bool on);
    // One row, top row first: values[3 * x + c] the 8.8 red, green and blue of pixel
    // x (at most 255 << 8); where keep[x] is set, out[x] takes canvas[x] (a fully
    // transparent pixel) and no error passes through it. out: stored colours (canvas
    // byte order).
    void row(const uint32_t *values, const uint8_t *keep, const uint16_t *canvas, uint16_t *out);
    // One row of 8-bit pixels, red, green and blue, as a decoder gives them: the
    // same colours as the row of their values times 256 would have.
    void row(const uint8_t *rgb, uint16_t *out);

    // Bytes init allocates for rows of `width` pixels.
    static uint64_t Bytes(uint32_t width) {
        return (uint64_t{width} + 2) * 3 * sizeof(int16_t) + uint64_t{width} * 3 * sizeof(int32_t);
    }

private:
    template <class Input>
    void Run(const Input &input, const uint8_t *keep, const uint16_t *canvas, uint16_t *out);

    uint32_t width_ = 0;
    bool on_ = true;
    bool backwards_ = false;
    // What the row last dithered keeps of each pixel's three errors (7 times the
    // error in 8.8, and 8), with a pixel of no error beyond each end; and what each
    // pixel of this row wants (8.8, biased) before the errors carried along it.
    Picture_buffer<int16_t> errors_;
    Picture_buffer<int32_t> wanted_;
};
