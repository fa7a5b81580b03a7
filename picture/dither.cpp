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
constexpr std::array<uint32_t, 3> Bits = {5, 6, 5};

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

void Picture_dither::row(const uint32_t *values, const uint8_t *keep, const uint16_t *canvas, uint16_t *out) {
    if (!on_) {
        for (uint32_t x = 0; x < width_; ++x) {
            if (keep != nullptr && keep[x] != 0) {
                out[x] = canvas[x];
                continue;
            }
            const uint32_t *v = values + 3 * x;
            const auto top = [](uint32_t value, uint32_t bits) { return ((value + 128) >> 8) >> (8 - bits); };
            out[x] = To_canvas_order(static_cast<uint16_t>(top(v[0], 5) << 11 | top(v[1], 6) << 5 | top(v[2], 5)));
        }
        return;
    }
    const std::size_t stride = (std::size_t{width_} + 2) * 3;
    int32_t *here = errors_.get();           // this row's, pixel x at 3 * (x + 1)
    int32_t *below = errors_.get() + stride;  // the next row's
    const int step = backwards_ ? -1 : 1;
    for (uint32_t n = 0; n < width_; ++n) {
        const uint32_t x = backwards_ ? width_ - 1 - n : n;
        const std::size_t at = 3 * (std::size_t{x} + 1);
        if (keep != nullptr && keep[x] != 0) {
            out[x] = canvas[x];
            continue;
        }
        std::array<uint32_t, 3> level{};
        for (uint32_t c = 0; c < 3; ++c) {
            const int32_t wanted = static_cast<int32_t>(values[3 * x + c]) + here[at + c];
            const auto clamped = static_cast<uint32_t>(std::clamp<int32_t>(wanted, 0, static_cast<int32_t>(Most)));
            const uint32_t index = (clamped + 128) >> 8;
            level[c] = c == 1 ? Nearest6[index] : Nearest5[index];
            const int32_t error = static_cast<int32_t>(clamped) - static_cast<int32_t>(Widened(level[c], Bits[c]) << 8);
            // 7/16 ahead, 3/16 behind below, 5/16 below, the rest ahead below: the
            // parts sum to the whole error.
            const int32_t ahead = error * 7 / 16;
            const int32_t behind_below = error * 3 / 16;
            const int32_t straight_below = error * 5 / 16;
            here[at + 3 * step + c] += ahead;
            below[at - 3 * step + c] += behind_below;
            below[at + c] += straight_below;
            below[at + 3 * step + c] += error - ahead - behind_below - straight_below;
        }
        out[x] = To_canvas_order(static_cast<uint16_t>(level[0] << 11 | level[1] << 5 | level[2]));
    }
    // The next row's errors become this row's; the row after starts clear.
    std::copy_n(below, stride, here);
    std::fill_n(below, stride, 0);
    backwards_ = !backwards_;
}
