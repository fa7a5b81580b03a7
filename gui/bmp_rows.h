#pragma once
// The picture loader's row decoders. Each turns pixels of a stored row into
// stored colours (canvas byte order, see gui/canvas_order.h) laid along an array:
//
//   decoder(row, from, count, out)  pixels from .. from + count - 1 of the stored
//                                   row that starts at `row` into out[0 .. count - 1];
//                                   `from` is a multiple of 8
//
// Palette depths go through tables made once a picture from its colours; 8 bits and
// direct colour through the pixel kernels (gui/pixel_kernels.h), eight pixels at a
// time in vector registers where the processor has them. No decoder reads past the
// last pixel it decodes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gui/bmp_format.h"
#include "gui/canvas_order.h"
#include "gui/pixel_kernels.h"

// 1 bit a pixel, the first pixel in the byte's top bit: each half byte's four
// pixels come from a table of the sixteen patterns.
class Bmp_row_1 {
public:
    explicit Bmp_row_1(const std::array<uint16_t, 256> &colours) {
        for (uint32_t pattern = 0; pattern < 16; ++pattern) {
            for (uint32_t k = 0; k < 4; ++k) {
                quads_[pattern][k] = colours[(pattern >> (3 - k)) & 1];
            }
        }
    }
    void operator()(const uint8_t *row, uint32_t from, uint16_t count, uint16_t *out) const {
        const uint8_t *p = row + from / 8;
        uint32_t i = 0;
        for (; i + 8 <= count; i += 8, ++p) {
            std::memcpy(out + i, quads_[*p >> 4].data(), sizeof quads_[0]);
            std::memcpy(out + i + 4, quads_[*p & 15].data(), sizeof quads_[0]);
        }
        for (uint32_t k = 0; i < count; ++i, ++k) {
            out[i] = quads_[k < 4 ? *p >> 4 : *p & 15][k & 3];
        }
    }

private:
    std::array<std::array<uint16_t, 4>, 16> quads_{};
};

// 4 bits a pixel, the first pixel in the byte's high half: each byte's two pixels
// come from a table of the 256 byte values, four bytes a step (one 8-byte store
// per two table entries: the stores, not the lookups, bound this loop).
class Bmp_row_4 {
public:
    explicit Bmp_row_4(const std::array<uint16_t, 256> &colours) {
        for (uint32_t byte = 0; byte < 256; ++byte) {
            pairs_[byte] = {colours[byte >> 4], colours[byte & 15]};
        }
    }
    void operator()(const uint8_t *row, uint32_t from, uint16_t count, uint16_t *out) const {
        const uint8_t *p = row + from / 2;
        uint32_t i = 0;
        for (; i + 8 <= count; i += 8, p += 4) {
            pixels::Put_four(out + i, Two(p[0], p[1]));
            pixels::Put_four(out + i + 4, Two(p[2], p[3]));
        }
        for (; i + 2 <= count; i += 2, ++p) {
            std::memcpy(out + i, pairs_[*p].data(), sizeof pairs_[0]);
        }
        if (i < count) {
            out[i] = pairs_[*p][0];
        }
    }

private:
    uint64_t Two(uint8_t first, uint8_t second) const {
        return pixels::Four(pairs_[first][0], pairs_[first][1], pairs_[second][0], pairs_[second][1]);
    }
    std::array<std::array<uint16_t, 2>, 256> pairs_{};
};

// 8 bits a pixel: an index into the colours, through the 8-bit gather kernel.
class Bmp_row_8 {
public:
    explicit Bmp_row_8(const std::array<uint16_t, 256> &colours, const Pixel_kernels &kernels = Pixel_kernels_active())
        : colours_(colours.data()), look_up_(kernels.look_up) {}
    void operator()(const uint8_t *row, uint32_t from, uint16_t count, uint16_t *out) const {
        look_up_(colours_, row + from, count, out);
    }

private:
    const uint16_t *colours_;
    decltype(Pixel_kernels::look_up) look_up_;
};

// The direct-colour forms with fixed shifts. Each gives `bytes` a pixel, one(p) the
// stored colour of the pixel at p and, where it has groups, the kernel that converts
// groups of eight pixels (gui/pixel_kernels.h). one and the groups may read into the
// `spare` pixels that follow; a form with spare pixels gives exact(p), the same as
// one(p) without reading past the pixel, for a row's last `spare` pixels.

// Blue, green, red bytes (24 bits a pixel).
struct Bmp_888_in_3 {
    static constexpr uint32_t bytes = 3;
    static constexpr uint32_t spare = 1;
    static constexpr auto groups = &Pixel_kernels::groups_888_in_3;
    static uint16_t one(const uint8_t *p) { return pixels::From_888(pixels::Le_word<4>(p)); }
    static uint16_t exact(const uint8_t *p) { return pixels::From_888(pixels::Le_word<3>(p)); }
};

// Blue, green, red and an unused byte (32 bits a pixel).
struct Bmp_888_in_4 {
    static constexpr uint32_t bytes = 4;
    static constexpr uint32_t spare = 0;
    static constexpr auto groups = &Pixel_kernels::groups_888_in_4;
    static uint16_t one(const uint8_t *p) { return pixels::From_888(pixels::Le_word<4>(p)); }
};

// 5-5-5 in 16 bits.
struct Bmp_555 {
    static constexpr uint32_t bytes = 2;
    static constexpr uint32_t spare = 0;
    static constexpr auto groups = &Pixel_kernels::groups_555;
    static uint16_t one(const uint8_t *p) { return pixels::From_555(pixels::Le_word<2>(p)); }
};

// RGB565 in 16 bits.
struct Bmp_565 {
    static constexpr uint32_t bytes = 2;
    static constexpr uint32_t spare = 0;
    static constexpr auto groups = &Pixel_kernels::groups_565;
    static uint16_t one(const uint8_t *p) { return pixels::From_565(pixels::Le_word<2>(p)); }
};

// Any other masks of 16 or 32 bits: the general channel arithmetic, pixel by pixel.
template <uint32_t Bytes>
struct Bmp_masks {
    static constexpr uint32_t bytes = Bytes;
    static constexpr uint32_t spare = 0;
    static constexpr decltype(&Pixel_kernels::groups_565) groups = nullptr;
    std::array<Bmp_channel, 3> channels;  // red, green, blue
    uint16_t one(const uint8_t *p) const {
        const uint32_t pixel = pixels::Le_word<Bytes>(p);
        return To_canvas_order(Bmp_rgb565(Bmp_channel_value(channels[0], pixel), Bmp_channel_value(channels[1], pixel),
                                          Bmp_channel_value(channels[2], pixel)));
    }
};

// Direct colour in one of the forms above.
template <class Form>
class Bmp_row_direct {
public:
    explicit Bmp_row_direct(Form form = {}, const Pixel_kernels &kernels = Pixel_kernels_active())
        : form_(form), groups_(Form::groups != nullptr ? kernels.*Form::groups : nullptr) {}
    void operator()(const uint8_t *row, uint32_t from, uint16_t count, uint16_t *out) const {
        const uint8_t *p = row + std::size_t{from} * Form::bytes;
        const uint32_t reading = count > Form::spare ? count - Form::spare : 0;  // pixels one and the groups may take
        uint32_t i = 0;
        if (groups_ != nullptr) {
            const uint32_t groups = reading / 8;
            groups_(p, groups, out);
            i = 8 * groups;
            p += std::size_t{i} * Form::bytes;
        }
        for (; i < reading; ++i, p += Form::bytes) {
            out[i] = form_.one(p);
        }
        if constexpr (Form::spare > 0) {
            for (; i < count; ++i, p += Form::bytes) {
                out[i] = form_.exact(p);
            }
        }
    }

private:
    Form form_;
    decltype(Pixel_kernels::groups_565) groups_;
};
