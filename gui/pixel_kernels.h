#pragma once
// The pixel kernels: the inner loops of the picture loader and of the canvas's area
// writer that have forms for a processor's vector unit. Each kernel has a generic
// form, plain C++ that every processor runs, and beside it the vector forms (SSE2
// on the PC, with SSSE3 where the processor has it, and NEON on 64-bit Pis; a
// 32-bit Pi OS built without NEON has the generic forms alone). The forms of one
// processor make a set, and which set the pixel paths use is chosen here alone:
// once, at the first use, the fastest set this build and processor run, unless a
// caller (the tests, the benchmarks) has chosen one with Pixel_kernels_use.
//
// The kernels take whole rows, bands or groups, so a set's choice costs one call
// through a pointer a row, never one a pixel. Colours are stored colours (canvas
// byte order, gui/canvas_order.h).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gui/canvas_order.h"

struct Pixel_kernels {
    const char *name;  // "generic", "vectors" or "vectors with SSSE3"

    // The 8-bit gather: out[i] = colours[indices[i]] for i = 0 .. count - 1.
    void (*look_up)(const uint16_t *colours, const uint8_t *indices, uint32_t count, uint16_t *out);

    // The 24-to-565 group and the other direct-colour groups: the stored colours of
    // `groups` groups of eight pixels from p to out[0 .. 8 * groups - 1]. 8-8-8 in 3
    // bytes (blue, green, red) may read the 3 bytes after the last group; 8-8-8 in 4
    // bytes (blue, green, red, unused), 5-5-5 and 5-6-5 (little-endian 16-bit words)
    // read nothing past it.
    void (*groups_888_in_3)(const uint8_t *p, uint32_t groups, uint16_t *out);
    void (*groups_888_in_4)(const uint8_t *p, uint32_t groups, uint16_t *out);
    void (*groups_555)(const uint8_t *p, uint32_t groups, uint16_t *out);
    void (*groups_565)(const uint8_t *p, uint32_t groups, uint16_t *out);

    // The reversal: last[-i] = line[i] for i = 0 .. count - 1 (a line stored
    // backwards, its first pixel at `last`).
    void (*reverse)(const uint16_t *line, uint32_t count, uint16_t *last);

    // The 8 x 8 turn: a band of `rows` lines (1 to 8) of `width` pixels each, line k
    // at lines + k * line_step, stored so that pixel i of line k lands at
    // column + i * across + k * down; `down` is 1 or -1 (a band's column lies along
    // the buffer). Full bands are turned eight by eight pixels in vector registers.
    void (*turn)(const uint16_t *lines, std::size_t line_step, uint32_t rows, uint32_t width, uint16_t *column,
                 std::ptrdiff_t across, std::ptrdiff_t down);
};

// The sets a build may have.
enum class Pixel_kernel_set { Generic, Vectors, Vectors_ssse3 };

// The set the pixel paths use: the one chosen by Pixel_kernels_use, else the
// fastest this build and processor run (chosen at the first call).
const Pixel_kernels &Pixel_kernels_active();

// Whether this build and processor run `set`: Generic always; Vectors where the
// target has a vector unit; Vectors_ssse3 on a PC whose processor has SSSE3.
bool Pixel_kernels_available(Pixel_kernel_set set);

// The kernels of `set` (which must be available).
const Pixel_kernels &Pixel_kernels_of(Pixel_kernel_set set);

// Makes `set` the one the pixel paths use from the next picture or area on, so that
// tests run every form on any machine. Returns false, and changes nothing, when the
// set is not available here.
bool Pixel_kernels_use(Pixel_kernel_set set);

// Undoes Pixel_kernels_use: the pixel paths take the fastest set again.
void Pixel_kernels_reset();

// The per-pixel conversions of the direct-colour forms: the generic forms of the
// groups, and the loader's conversion of a row's pixels after its last group.
namespace pixels {

// A little-endian word of 2, 3 or 4 bytes at p. A 3-byte pixel read as a 4-byte
// word is one load in place of three, the fourth byte (the next pixel's) masked off
// by the conversion.
template <uint32_t Bytes>
inline uint32_t Le_word(const uint8_t *p) {
    if constexpr (Bytes == 3) {
        return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
    } else if constexpr (Bytes == 2) {
        uint16_t word;
        std::memcpy(&word, p, sizeof word);
        return Host_is_little_endian ? word : __builtin_bswap16(word);
    } else {
        uint32_t word;
        std::memcpy(&word, p, sizeof word);
        return Host_is_little_endian ? word : __builtin_bswap32(word);
    }
}

// 8-8-8 (red in bits 23-16, green 15-8, blue 7-0; higher bits ignored).
constexpr uint16_t From_888(uint32_t pixel) {
    return To_canvas_order(static_cast<uint16_t>((pixel >> 8 & 0xF800) | (pixel >> 5 & 0x07E0) | (pixel >> 3 & 0x001F)));
}

// 5-5-5: red and green move up one bit into RGB565's places; green's lowest bit
// stays 0.
constexpr uint16_t From_555(uint32_t pixel) {
    return To_canvas_order(static_cast<uint16_t>(((pixel & 0x7FE0) << 1) | (pixel & 0x001F)));
}

// 5-6-5: the bytes swapped alone.
constexpr uint16_t From_565(uint32_t pixel) { return To_canvas_order(static_cast<uint16_t>(pixel)); }

// Stored colours laid along memory as one word, the first at the lowest address.
inline uint64_t Four(uint32_t first, uint32_t second, uint32_t third, uint32_t fourth) {
    if constexpr (Host_is_little_endian) {
        return first | second << 16 | uint64_t{third | fourth << 16} << 32;
    } else {
        return uint64_t{first << 16 | second} << 32 | (third << 16 | fourth);
    }
}
inline void Put_four(uint16_t *out, uint64_t word) { std::memcpy(out, &word, sizeof word); }

}  // namespace pixels
