#pragma once
// The picture loader's row decoders. Each turns pixels of a stored row into
// stored colours (canvas byte order, see gui/canvas_order.h) laid along an array:
//
//   decoder(row, from, count, out)  pixels from .. from + count - 1 of the stored
//                                   row that starts at `row` into out[0 .. count - 1];
//                                   `from` is a multiple of 8
//
// Palette depths go through tables made once a picture from its colours; direct
// colour through fixed shifts, eight pixels at a time in vector registers where
// the target has them. No decoder reads past the last pixel it decodes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gui/bmp_format.h"
#include "gui/canvas_order.h"
#include "gui/vectors.h"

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

// Stored colours laid along memory as one word, the first at the lowest address.
inline uint64_t Bmp_four_colours(uint32_t first, uint32_t second, uint32_t third, uint32_t fourth) {
    if constexpr (Host_is_little_endian) {
        return first | second << 16 | uint64_t{third | fourth << 16} << 32;
    } else {
        return uint64_t{first << 16 | second} << 32 | (third << 16 | fourth);
    }
}
inline void Bmp_put_word(uint16_t *out, uint64_t word) { std::memcpy(out, &word, sizeof word); }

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
            Bmp_put_word(out + i, Two(p[0], p[1]));
            Bmp_put_word(out + i + 4, Two(p[2], p[3]));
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
        return Bmp_four_colours(pairs_[first][0], pairs_[first][1], pairs_[second][0], pairs_[second][1]);
    }
    std::array<std::array<uint16_t, 2>, 256> pairs_{};
};

// 8 bits a pixel: an index into the colours, eight pixels a vector on the PC,
// elsewhere four pixels a store.
class Bmp_row_8 {
public:
    explicit Bmp_row_8(const std::array<uint16_t, 256> &colours) : colours_(colours.data()) {}
    void operator()(const uint8_t *row, uint32_t from, uint16_t count, uint16_t *out) const {
        const uint8_t *p = row + from;
        uint32_t i = 0;
#if defined(__SSE2__)
        for (; i + 8 <= count; i += 8, p += 8) {
            gui_vectors::Store(out + i, gui_vectors::Looked_up(colours_, p));
        }
#endif
        for (; i + 4 <= count; i += 4, p += 4) {
            Bmp_put_word(out + i, Bmp_four_colours(colours_[p[0]], colours_[p[1]], colours_[p[2]], colours_[p[3]]));
        }
        for (; i < count; ++i, ++p) {
            out[i] = colours_[*p];
        }
    }

private:
    const uint16_t *colours_;
};

namespace bmp_rows {

// A little-endian word of 2, 3 or 4 bytes at p. A 3-byte pixel read as a 4-byte
// word is one load in place of three, the fourth byte (the next pixel's) masked off
// by the conversion.
template <uint32_t Bytes>
inline uint32_t Stored_pixel(const uint8_t *p) {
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

// Stored colours of eight 8-8-8 pixels from their blue and green bytes (`low`, blue
// in the low byte) and their red bytes (low byte of `high`). The stored colour is
// RGB565 with its bytes swapped: red's top five bits and green's top three in the
// low byte, green's next three and blue's top five in the high byte.
inline gui_vectors::U16x8 Stored_from_halves(gui_vectors::U16x8 low, gui_vectors::U16x8 high) {
    return (high & 0xF8) | (low >> 13) | ((low << 3) & 0xE000) | ((low << 5) & 0x1F00);
}

constexpr uint16_t From_888(uint32_t pixel) {
    return To_canvas_order(static_cast<uint16_t>((pixel >> 8 & 0xF800) | (pixel >> 5 & 0x07E0) | (pixel >> 3 & 0x001F)));
}

}  // namespace bmp_rows

// The direct-colour forms with fixed shifts. Each gives `bytes` a pixel, one(p) the
// stored colour of the pixel at p and, where has_eight, eight(p) those of the eight
// pixels from p (on little-endian targets with vectors only). one and eight may read
// into the `spare` pixels that follow; a form with spare pixels gives exact(p), the
// same as one(p) without reading past the pixel, for a row's last `spare` pixels.

// Blue, green, red bytes (24 bits a pixel).
struct Bmp_888_in_3 {
    static constexpr uint32_t bytes = 3;
    static constexpr uint32_t spare = 1;
    static constexpr bool has_eight = true;
    static uint16_t one(const uint8_t *p) { return bmp_rows::From_888(bmp_rows::Stored_pixel<4>(p)); }
    static uint16_t exact(const uint8_t *p) { return bmp_rows::From_888(bmp_rows::Stored_pixel<3>(p)); }
    // Two pixels of each 8-byte load move into 32-bit lanes of their own; the last
    // load takes two bytes of the ninth pixel.
    static gui_vectors::U16x8 eight(const uint8_t *p) {
        using gui_vectors::U64x2;
        const auto spread = [](U64x2 pair) { return (pair & 0xFFFFFF) | ((pair << 8) & 0xFFFFFF00000000); };
        const U64x2 first = spread(U64x2{gui_vectors::Load_u64(p), gui_vectors::Load_u64(p + 6)});
        const U64x2 second = spread(U64x2{gui_vectors::Load_u64(p + 12), gui_vectors::Load_u64(p + 18)});
        const auto a = reinterpret_cast<gui_vectors::U16x8>(first);
        const auto b = reinterpret_cast<gui_vectors::U16x8>(second);
        return bmp_rows::Stored_from_halves(gui_vectors::Evens(a, b), gui_vectors::Odds(a, b));
    }
};

// Blue, green, red and an unused byte (32 bits a pixel).
struct Bmp_888_in_4 {
    static constexpr uint32_t bytes = 4;
    static constexpr uint32_t spare = 0;
    static constexpr bool has_eight = true;
    static uint16_t one(const uint8_t *p) { return bmp_rows::From_888(bmp_rows::Stored_pixel<4>(p)); }
    static gui_vectors::U16x8 eight(const uint8_t *p) {
        const auto a = gui_vectors::Load<gui_vectors::U16x8>(p);
        const auto b = gui_vectors::Load<gui_vectors::U16x8>(p + 16);
        return bmp_rows::Stored_from_halves(gui_vectors::Evens(a, b), gui_vectors::Odds(a, b));
    }
};

// 5-5-5 in 16 bits: red and green move up one bit into RGB565's places; green's
// lowest bit stays 0.
struct Bmp_555 {
    static constexpr uint32_t bytes = 2;
    static constexpr uint32_t spare = 0;
    static constexpr bool has_eight = true;
    static uint16_t one(const uint8_t *p) {
        const uint32_t pixel = bmp_rows::Stored_pixel<2>(p);
        return To_canvas_order(static_cast<uint16_t>(((pixel & 0x7FE0) << 1) | (pixel & 0x001F)));
    }
    static gui_vectors::U16x8 eight(const uint8_t *p) {
        const auto pixels = gui_vectors::Load<gui_vectors::U16x8>(p);
        const gui_vectors::U16x8 colours = ((pixels & 0x7FE0) << 1) | (pixels & 0x001F);
        return (colours << 8) | (colours >> 8);
    }
};

// RGB565 in 16 bits: the bytes swapped alone.
struct Bmp_565 {
    static constexpr uint32_t bytes = 2;
    static constexpr uint32_t spare = 0;
    static constexpr bool has_eight = true;
    static uint16_t one(const uint8_t *p) { return To_canvas_order(static_cast<uint16_t>(bmp_rows::Stored_pixel<2>(p))); }
    static gui_vectors::U16x8 eight(const uint8_t *p) {
        const auto pixels = gui_vectors::Load<gui_vectors::U16x8>(p);
        return (pixels << 8) | (pixels >> 8);
    }
};

// Any other masks of 16 or 32 bits: the general channel arithmetic, pixel by pixel.
template <uint32_t Bytes>
struct Bmp_masks {
    static constexpr uint32_t bytes = Bytes;
    static constexpr uint32_t spare = 0;
    static constexpr bool has_eight = false;
    std::array<Bmp_channel, 3> channels;  // red, green, blue
    uint16_t one(const uint8_t *p) const {
        const uint32_t pixel = bmp_rows::Stored_pixel<Bytes>(p);
        return To_canvas_order(Bmp_rgb565(Bmp_channel_value(channels[0], pixel), Bmp_channel_value(channels[1], pixel),
                                          Bmp_channel_value(channels[2], pixel)));
    }
};

// The eight-pixel groups of a row in a form with has_eight: `groups` of them from p
// to out.
template <class Form>
inline void Bmp_eights(const Form &form, const uint8_t *p, uint32_t groups, uint16_t *out) {
    for (uint32_t g = 0; g < groups; ++g, p += 8 * Form::bytes, out += 8) {
        gui_vectors::Store(out, form.eight(p));
    }
}

#if defined(__x86_64__) || defined(__i386__)
// The PC's SSE2 has no byte shuffle; SSSE3 (nearly every PC processor since 2008)
// picks a group's blue-green pairs and red bytes out of two loads in four shuffles,
// in place of Bmp_888_in_3::eight's eleven steps.
[[gnu::target("ssse3")]] inline void Bmp_888_eights_shuffled(const uint8_t *p, uint32_t groups, uint16_t *out) {
    using gui_vectors::U8x16;
    using gui_vectors::U16x8;
    for (uint32_t g = 0; g < groups; ++g, p += 24, out += 8) {
        // Bytes 0-15 and 8-23 of the group: row byte n is a[n], or b[n - 8] at index n + 8.
        const auto a = gui_vectors::Load<U8x16>(p);
        const auto b = gui_vectors::Load<U8x16>(p + 8);
        const U8x16 blue_green = __builtin_shufflevector(a, b, 0, 1, 3, 4, 6, 7, 9, 10, 12, 13, 15, 24, 26, 27, 29, 30);
        // Red bytes in the low byte of each element; the high byte is masked off.
        const U8x16 red = __builtin_shufflevector(a, b, 2, 2, 5, 5, 8, 8, 11, 11, 14, 14, 25, 25, 28, 28, 31, 31);
        gui_vectors::Store(out, bmp_rows::Stored_from_halves(reinterpret_cast<U16x8>(blue_green),
                                                             reinterpret_cast<U16x8>(red)));
    }
}

inline bool Bmp_have_byte_shuffle() {
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}
#endif

inline void Bmp_eights(const Bmp_888_in_3 &form, const uint8_t *p, uint32_t groups, uint16_t *out) {
#if defined(__x86_64__) || defined(__i386__)
    if (Bmp_have_byte_shuffle()) {
        Bmp_888_eights_shuffled(p, groups, out);
        return;
    }
#endif
    Bmp_eights<Bmp_888_in_3>(form, p, groups, out);
}

// Direct colour in one of the forms above.
template <class Form>
class Bmp_row_direct {
public:
    explicit Bmp_row_direct(Form form = {}) : form_(form) {}
    void operator()(const uint8_t *row, uint32_t from, uint16_t count, uint16_t *out) const {
        const uint8_t *p = row + std::size_t{from} * Form::bytes;
        const uint32_t reading = count > Form::spare ? count - Form::spare : 0;  // pixels one and eight may take
        uint32_t i = 0;
        if constexpr (Form::has_eight && gui_vectors::Have_vectors && Host_is_little_endian) {
            const uint32_t groups = reading / 8;
            Bmp_eights(form_, p, groups, out);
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
};
