// Source pixels to 8-bit red, green and blue (mirror/pixel_format.h). The usual
// forms, 32-bit pixels with each channel a whole byte and RGB565, have loops of
// their own; any other layout takes each channel by its shift and width.
#include "mirror/pixel_format.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "gui/canvas_order.h"

namespace {

// A channel's value of `bits` widened to 8 bits by repeating its top bits (31 is 255).
constexpr uint32_t Widen(uint32_t value, uint32_t bits) {
    if (bits >= 8) {
        return value >> (bits - 8);
    }
    uint32_t out = 0;
    for (int shift = 8 - static_cast<int>(bits); shift > -static_cast<int>(bits); shift -= static_cast<int>(bits)) {
        out |= shift >= 0 ? value << shift : value >> -shift;
    }
    return out & 0xFF;
}

template <uint32_t Bits>
constexpr std::array<uint8_t, (1u << Bits)> Widened_levels() {
    std::array<uint8_t, (1u << Bits)> t{};
    for (uint32_t v = 0; v < (1u << Bits); ++v) {
        t[v] = static_cast<uint8_t>(Widen(v, Bits));
    }
    return t;
}
constexpr auto Levels5 = Widened_levels<5>();
constexpr auto Levels6 = Widened_levels<6>();

uint32_t Read_pixel(const uint8_t *p, uint32_t bytes, bool big_endian) {
    uint32_t v = 0;
    for (uint32_t k = 0; k < bytes; ++k) {
        const uint32_t byte = p[big_endian ? k : bytes - 1 - k];
        v = (v << 8) | byte;
    }
    return v;
}

}  // namespace

bool Pixel_channel_of_mask(uint64_t mask, uint32_t &shift, uint32_t &bits) {
    if (mask == 0) {
        return false;
    }
    shift = 0;
    while ((mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    bits = 0;
    while ((mask & 1) != 0) {
        mask >>= 1;
        ++bits;
    }
    return mask == 0 && bits <= 16;
}

Pixel_format Pixel_format_of_depth(uint32_t bits) {
    Pixel_format f;
    f.bits = bits;
    if (bits == 16) {
        f.red_shift = 11, f.red_bits = 5;
        f.green_shift = 5, f.green_bits = 6;
        f.blue_shift = 0, f.blue_bits = 5;
    }
    return f;
}

bool Pixel_format_usable(const Pixel_format &f, std::string &why) {
    if (f.bits != 16 && f.bits != 24 && f.bits != 32) {
        why = std::to_string(f.bits) + " bits a pixel (the mirror reads 16, 24 and 32)";
        return false;
    }
    const std::array<std::array<uint32_t, 2>, 3> channels = {{{f.red_shift, f.red_bits},
                                                              {f.green_shift, f.green_bits},
                                                              {f.blue_shift, f.blue_bits}}};
    for (const auto &c : channels) {
        if (c[1] == 0 || c[1] > 16 || c[0] + c[1] > f.bits) {
            why = "a colour channel outside the pixel's " + std::to_string(f.bits) + " bits";
            return false;
        }
    }
    return true;
}

void Pixel_row_to_rgb(const Pixel_format &f, const uint8_t *in, uint32_t count, uint8_t *out) {
    const uint32_t bytes = f.bits / 8;
    const bool bytewise = f.red_bits == 8 && f.green_bits == 8 && f.blue_bits == 8 && f.red_shift % 8 == 0 &&
                          f.green_shift % 8 == 0 && f.blue_shift % 8 == 0;
    if (bytewise && bytes == 4 && Host_is_little_endian && !f.big_endian && f.red_shift == 16 && f.green_shift == 8 && f.blue_shift == 0) {
        // XRGB8888 as X servers and framebuffers store it on little-endian
        // machines: each pixel's word turned end for end holds blue, green and red
        // from its second byte on, stored as a word whose last byte the next
        // pixel overwrites.
        if (count == 0) {
            return;
        }
        for (uint32_t x = 0; x + 1 < count; ++x) {
            uint32_t word;
            std::memcpy(&word, in + 4 * x, 4);
            const uint32_t rgb = __builtin_bswap32(word) >> 8;
            std::memcpy(out + 3 * x, &rgb, 4);
        }
        const uint8_t *last = in + 4 * (count - 1);
        uint8_t *to = out + 3 * (count - 1);
        to[0] = last[2];
        to[1] = last[1];
        to[2] = last[0];
        return;
    }
    if (bytewise) {
        // Each channel one byte of the pixel: its place in memory.
        const auto place = [&](uint32_t shift) { return f.big_endian ? bytes - 1 - shift / 8 : shift / 8; };
        const uint32_t r = place(f.red_shift);
        const uint32_t g = place(f.green_shift);
        const uint32_t b = place(f.blue_shift);
        for (uint32_t x = 0; x < count; ++x, in += bytes, out += 3) {
            out[0] = in[r];
            out[1] = in[g];
            out[2] = in[b];
        }
        return;
    }
    if (f.bits == 16 && f.red_shift == 11 && f.red_bits == 5 && f.green_shift == 5 && f.green_bits == 6 &&
        f.blue_shift == 0 && f.blue_bits == 5) {
        for (uint32_t x = 0; x < count; ++x, in += 2, out += 3) {
            const uint32_t v = f.big_endian ? (uint32_t{in[0]} << 8 | in[1]) : (uint32_t{in[1]} << 8 | in[0]);
            out[0] = Levels5[v >> 11];
            out[1] = Levels6[(v >> 5) & 63];
            out[2] = Levels5[v & 31];
        }
        return;
    }
    for (uint32_t x = 0; x < count; ++x, in += bytes, out += 3) {
        const uint32_t v = Read_pixel(in, bytes, f.big_endian);
        const auto channel = [v](uint32_t shift, uint32_t bits) {
            return static_cast<uint8_t>(Widen((v >> shift) & ((1u << bits) - 1), bits));
        };
        out[0] = channel(f.red_shift, f.red_bits);
        out[1] = channel(f.green_shift, f.green_bits);
        out[2] = channel(f.blue_shift, f.blue_bits);
    }
}
