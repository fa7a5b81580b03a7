// Error diffusion to RGB565 (picture/dither.h).
#include "picture/dither.h"

#include <algorithm>
#include <array>

#include "gui/canvas_order.h"

namespace {

constexpr uint32_t Widened(uint32_t level, uint32_t bits) {
    return (level << (8 - bits)) | (level >> (2 * bits - 8));
}

// The nearest panel level (0 .. 2^bits - 1) of each 8-bit value.
template <uint32_t Bits>
constexpr std::array<uint8_t, 256> Nearest_levels() {
    std::array<uint8_t, 256> nearest{};
    for (uint32_t v = 0; v < 256; ++v) {
        uint32_t best = 0;
        for (uint32_t level = 1; level < (1u << Bits); ++level) {
            const auto distance = [v](uint32_t l) {
                const uint32_t w = Widened(l, Bits);
                return w > v ? w - v : v - w;
            };
            if (distance(level) < distance(best)) {
                best = level;
            }
        }
        nearest[v] = static_cast<uint8_t>(best);
    }
    return nearest;
}

constexpr std::array<uint8_t, 256> Nearest5 = Nearest_levels<5>();
constexpr std::array<uint8_t, 256> Nearest6 = Nearest_levels<6>();

constexpr uint32_t Most = 255u << 8;

}  // namespace

bool Picture_dither::init(uint32_t width, bool on) {
    width_ = width;
    on_ = on;
    backwards_ = false;
    if (on) {
        const std::size_t values = (std::size_t{width} + 2) * 3 * 2;
        errors_ = Picture_buffer_of<int32_t>(values);
        if (!errors_) {
            return false;
        }
        std::fill_n(errors_.get(), values, 0);
    }
    return true;
}

namespace {

// A channel's quantisation of an 8.8 value:
// for each 8-bit index, the panel level and that level in the same unit.
struct Level {
    uint8_t code;
    int32_t value;
};
template <uint32_t Bits>
constexpr std::array<Level, 256> Levels(const std::array<uint8_t, 256> &nearest) {
    std::array<Level, 256> levels{};
    for (uint32_t v = 0; v < 256; ++v) {
        levels[v] = {nearest[v], static_cast<int32_t>(Widened(nearest[v], Bits) << 8)};
    }
    return levels;
}
constexpr std::array<Level, 256> Levels5 = Levels<5>(Nearest5);
constexpr std::array<Level, 256> Levels6 = Levels<6>(Nearest6);
constexpr int32_t Most88 = static_cast<int32_t>(Most);

// One row in one direction. Each error (in 8.8) is split into 7, 3 and 5
// sixteenths and what is left, so the parts sum to the whole. `here` holds this
// row's errors from the row above; `below` receives the next row's. A cell below
// takes parts from three pixels in turn, so the two cells still open are kept in
// registers and each is stored once, when its third part is in.
template <int Step, bool Keep>
void Diffuse(uint32_t width, const uint32_t *values, const uint8_t *keep, const uint16_t *canvas, uint16_t *out,
             const int32_t *here, int32_t *below) {
    int32_t carry[3] = {0, 0, 0};   // to the pixel ahead
    int32_t behind[3] = {0, 0, 0};  // the cell below the pixel behind, two parts in
    int32_t under[3] = {0, 0, 0};   // the cell below this pixel, one part in
    for (uint32_t n = 0; n < width; ++n) {
        const uint32_t x = Step > 0 ? n : width - 1 - n;
        const std::size_t at = 3 * (std::size_t{x} + 1);
        if (Keep && keep[x] != 0) {
            // Nothing passes through a pixel the canvas keeps.
            out[x] = canvas[x];
            for (uint32_t c = 0; c < 3; ++c) {
                below[at - 3 * Step + c] = behind[c];
                behind[c] = under[c];
                under[c] = 0;
                carry[c] = 0;
            }
            continue;
        }
        uint32_t code = 0;
        for (uint32_t c = 0; c < 3; ++c) {
            int32_t wanted = static_cast<int32_t>(values[3 * x + c]) + carry[c] + here[at + c];
            wanted = wanted < 0 ? 0 : wanted > Most88 ? Most88 : wanted;
            const Level &level = (c == 1 ? Levels6 : Levels5)[static_cast<uint32_t>(wanted + 128) >> 8];
            const int32_t error = wanted - level.value;
            const int32_t ahead = (error * 7) >> 4;
            const int32_t behind_part = (error * 3) >> 4;
            const int32_t under_part = (error * 5) >> 4;
            carry[c] = ahead;
            below[at - 3 * Step + c] = behind[c] + behind_part;
            behind[c] = under[c] + under_part;
            under[c] = error - ahead - behind_part - under_part;
            code = code << (c == 1 ? 6 : 5) | level.code;
        }
        out[x] = To_canvas_order(static_cast<uint16_t>(code));
    }
    // The last pixel's cell below and the one beyond the row's end (dropped).
    const std::size_t end = Step > 0 ? 3 * std::size_t{width} : 3;
    for (uint32_t c = 0; c < 3; ++c) {
        below[end + c] = behind[c];
        below[end + 3 * Step + c] = under[c];
    }
}

}  // namespace

void Picture_dither::row(const uint32_t *values, const uint8_t *keep, const uint16_t *canvas, uint16_t *out) {
    if (!on_) {
        for (uint32_t x = 0; x < width_; ++x) {
            if (keep != nullptr && keep[x] != 0) {
                out[x] = canvas[x];
                continue;
            }
            // Rounded to 8 bits, then the top 5, 6 and 5 of them.
            const uint32_t *v = values + 3 * x;
            out[x] = To_canvas_order(
                static_cast<uint16_t>(((v[0] + 128) >> 11) << 11 | ((v[1] + 128) >> 10) << 5 | ((v[2] + 128) >> 11)));
        }
        return;
    }
    const std::size_t stride = (std::size_t{width_} + 2) * 3;
    int32_t *here = errors_.get() + (backwards_ ? stride : 0);
    int32_t *below = errors_.get() + (backwards_ ? 0 : stride);
    if (keep != nullptr) {
        (backwards_ ? Diffuse<-1, true> : Diffuse<1, true>)(width_, values, keep, canvas, out, here, below);
    } else {
        (backwards_ ? Diffuse<-1, false> : Diffuse<1, false>)(width_, values, keep, canvas, out, here, below);
    }
    backwards_ = !backwards_;
}
