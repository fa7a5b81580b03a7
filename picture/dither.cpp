// Error diffusion to RGB565 (picture/dither.h).
//
// Each channel is a serial chain from pixel to pixel: what a pixel wants is its
// value, what the row above passed down to it and 7/16 of the previous pixel's
// error, and that error needs the pixel's level first. So a row is dithered in two
// passes. The first, with no chain, adds to each value the 3/16, 5/16 and 1/16 of
// the errors of the three pixels above (kept from the last row), a loop the
// compiler vectorises. The second walks the row along the chain, which it keeps
// short: one table lookup by the wanted value gives 7 times its level, so that
// 7 times the error, from which the 7/16 carried on is a shift, is one
// subtraction; the wanted value is not clamped to black and white (the table
// reaches past both ends, see Margin). What the row keeps for the next is that
// 7 times the error (and a half of 16, for the rounding), which the first pass
// divides by 7 exactly.
#include "picture/dither.h"

#include <algorithm>
#include <array>

#include "gui/canvas_order.h"

namespace {

constexpr uint32_t Widened(uint32_t level, uint32_t bits) {
    return (level << (8 - bits)) | (level >> (2 * bits - 8));
}

// The nearest panel level (0 .. 2^bits - 1) of an 8-bit value.
constexpr uint32_t Nearest(uint32_t v, uint32_t bits) {
    uint32_t best = 0;
    const auto distance = [v, bits](uint32_t l) {
        const uint32_t w = Widened(l, bits);
        return w > v ? w - v : v - w;
    };
    for (uint32_t level = 1; level < (1u << bits); ++level) {
        if (distance(level) < distance(best)) {
            best = level;
        }
    }
    return best;
}

constexpr int32_t Most = 255 << 8;  // white, 8.8

// How far past black and white a wanted value can reach, in 8.8. What the row
// above passes down is taken from 16 bits of sixteenths, so it is at most 2048.
// Inside black .. white an error is at most half the widest gap between two levels
// and half a level of rounding, 4.5 levels; past either end the level is black or
// white, and the error is what came in: at most 2048 from above and 7/16 of the
// previous error (and a half) along, so never more than (2048 * 16 + 8) / 9, nor
// any wanted value past either end by more. In practice the errors stay within the
// 4.5 levels; the margin makes every wanted value a place in the table whatever
// the picture.
constexpr int32_t Passed_down = 2048;
constexpr int32_t Largest_error = (Passed_down * 16 + 8) / 9 + 1;
constexpr int32_t Margin = (Largest_error + 128) / 256 + 1;  // levels beyond each end
constexpr int32_t Entries = 256 + 2 * Margin;
// Added to a wanted value (8.8) so that >> 8 gives its place in the table: the
// margin, and the half level that rounds to the nearest 8-bit level.
constexpr int32_t Bias = Margin * 256 + 128;
static_assert(Bias - Largest_error >= 0 && (Most + Largest_error + Bias) >> 8 < Entries,
              "every wanted value has its place in the table");

// The inverse of 7 modulo 2^16: 7 * 28087 = 3 * 65536 + 1.
constexpr uint32_t Inverse_of_7 = 28087;
static_assert(7 * Inverse_of_7 % 65536 == 1, "the inverse of 7");

struct Quantiser {
    // 7 times the level of each place, in biased 8.8, less 8: then 7 times a
    // wanted value less it is 7 times the error and the 8 that rounds the 7/16.
    std::array<int32_t, Entries> seven5{};  // red and blue
    std::array<int32_t, Entries> seven6{};  // green
    // Each level's bits in place in an RGB565 colour in canvas byte order, so that
    // a pixel's colour is the three or'ed.
    std::array<uint16_t, Entries> red{};
    std::array<uint16_t, Entries> green{};
    std::array<uint16_t, Entries> blue{};
};

constexpr Quantiser Make_quantiser() {
    Quantiser q;
    for (int32_t t = 0; t < Entries; ++t) {
        const auto v = static_cast<uint32_t>(std::clamp(t - Margin, 0, 255));
        const uint32_t l5 = Nearest(v, 5);
        const uint32_t l6 = Nearest(v, 6);
        const auto seven = [](uint32_t widened) { return 7 * (static_cast<int32_t>(widened << 8) + Bias) - 8; };
        q.seven5[t] = seven(Widened(l5, 5));
        q.seven6[t] = seven(Widened(l6, 6));
        q.red[t] = To_canvas_order(static_cast<uint16_t>(l5 << 11));
        q.green[t] = To_canvas_order(static_cast<uint16_t>(l6 << 5));
        q.blue[t] = To_canvas_order(static_cast<uint16_t>(l5));
    }
    return q;
}
constexpr Quantiser Levels = Make_quantiser();

// The two kinds of row, value k being pixel k / 3's channel k % 3 in 8.8: from the
// scaler, and 8-bit pixels from a decoder.
struct Value_row {
    const uint32_t *values;
    int32_t operator[](std::size_t k) const { return static_cast<int32_t>(std::min<uint32_t>(values[k], Most)); }
};
struct Byte_row {
    const uint8_t *rgb;
    int32_t operator[](std::size_t k) const { return int32_t{rgb[k]} << 8; }
};

// Each channel's top bits of pixel x's values rounded to 8 bits.
template <class Input>
uint16_t Plain(const Input &input, uint32_t x) {
    const auto top = [&](uint32_t c, uint32_t bits) {
        return static_cast<uint32_t>(input[3 * std::size_t{x} + c] + 128) >> (16 - bits);
    };
    return To_canvas_order(static_cast<uint16_t>(top(0, 5) << 11 | top(1, 6) << 5 | top(2, 5)));
}

// What a row keeps for an error e, modulo 2^16: 7e + 8, the value the second pass
// has at hand (see Quantiser). The pixels beyond the ends, and every pixel before
// the first row, keep that of no error.
constexpr int16_t No_error = 8;

// The first pass of a row walked in direction Step: each value, biased, with what
// the row above (walked the other way) passed down, rounded from sixteenths:
// 3/16 of the error of the pixel above and behind, 5/16 of the one above, 1/16 of
// the one above and ahead. kept[3 * x + c]: the row above's 7e + 8; a pixel of no
// error lies beyond each end, so what went past the edges is lost. Their sum is 7
// times the sixteenths and 72: less 16, it is 7 times the sixteenths and the 8
// that rounds them, which the inverse of 7 gives exactly in 16 bits.
template <int Step, class Input>
void Take_from_above(uint32_t width, const Input &input, const int16_t *kept, int32_t *wanted) {
    constexpr std::ptrdiff_t Ahead = 3 * Step;
    // Signed: kept[k - Ahead] reaches before the row's start (into its margin).
    const auto count = static_cast<std::ptrdiff_t>(3 * std::size_t{width});
    for (std::ptrdiff_t k = 0; k < count; ++k) {
        const auto sum = static_cast<uint16_t>(3 * kept[k - Ahead] + 5 * kept[k] + kept[k + Ahead] - 16);
        const auto above = static_cast<int16_t>(static_cast<uint16_t>(sum * Inverse_of_7));
        wanted[k] = input[k] + Bias + (above >> 4);
    }
}

// The second pass, along the row in direction Step: each pixel's level, and its
// error, which goes 7/16 to the pixel ahead and, as 7e + 8, into `kept` for the
// next row. Where keep[x] is set, out[x] takes canvas[x] and no error passes
// through.
template <int Step, bool Keep>
void Diffuse(uint32_t width, const int32_t *wanted, const uint8_t *keep, const uint16_t *canvas, uint16_t *out,
             int16_t *kept) {
    int32_t carry[3] = {0, 0, 0};
    for (uint32_t n = 0; n < width; ++n) {
        const uint32_t x = Step > 0 ? n : width - 1 - n;
        const int32_t *w = wanted + 3 * std::size_t{x};
        int16_t *e = kept + 3 * std::size_t{x};
        if (Keep && keep[x] != 0) {
            out[x] = canvas[x];
            for (uint32_t c = 0; c < 3; ++c) {
                e[c] = No_error;
                carry[c] = 0;
            }
            continue;
        }
        uint16_t colour = 0;
        for (uint32_t c = 0; c < 3; ++c) {
            const int32_t value = w[c] + carry[c];
            const auto t = static_cast<uint32_t>(value) >> 8;
            const int32_t seven_errors = 7 * value - (c == 1 ? Levels.seven6 : Levels.seven5)[t];
            carry[c] = seven_errors >> 4;
            e[c] = static_cast<int16_t>(seven_errors);
            colour |= (c == 0 ? Levels.red : c == 1 ? Levels.green : Levels.blue)[t];
        }
        out[x] = colour;
    }
}

}  // namespace

bool Picture_dither::init(uint32_t width, bool on) {
    width_ = width;
    on_ = on;
    backwards_ = false;
    if (on) {
        const std::size_t errors = (std::size_t{width} + 2) * 3;
        errors_ = Picture_buffer_of<int16_t>(errors);
        wanted_ = Picture_buffer_of<int32_t>(std::size_t{width} * 3);
        if (!errors_ || !wanted_) {
            return false;
        }
        std::fill_n(errors_.get(), errors, No_error);
    }
    return true;
}

template <class Input>
void Picture_dither::Run(const Input &input, const uint8_t *keep, const uint16_t *canvas, uint16_t *out) {
    if (!on_) {
        for (uint32_t x = 0; x < width_; ++x) {
            out[x] = keep != nullptr && keep[x] != 0 ? canvas[x] : Plain(input, x);
        }
        return;
    }
    int16_t *errors = errors_.get() + 3;
    int32_t *wanted = wanted_.get();
    if (backwards_) {
        Take_from_above<-1>(width_, input, errors, wanted);
        (keep != nullptr ? Diffuse<-1, true> : Diffuse<-1, false>)(width_, wanted, keep, canvas, out, errors);
    } else {
        Take_from_above<1>(width_, input, errors, wanted);
        (keep != nullptr ? Diffuse<1, true> : Diffuse<1, false>)(width_, wanted, keep, canvas, out, errors);
    }
    backwards_ = !backwards_;
}

void Picture_dither::row(const uint32_t *values, const uint8_t *keep, const uint16_t *canvas, uint16_t *out) {
    Run(Value_row{values}, keep, canvas, out);
}

void Picture_dither::row(const uint8_t *rgb, uint16_t *out) { Run(Byte_row{rgb}, nullptr, nullptr, out); }
