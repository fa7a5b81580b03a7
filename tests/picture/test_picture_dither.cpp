// The picture module's error diffusion pixel for pixel against a plain serpentine
// Floyd-Steinberg written here: each pixel, row by row and in alternate
// directions, takes its value, 7/16 of the error before it along the row and 3/16,
// 5/16 and 1/16 of the errors of the pixels above behind, above and above ahead
// (the sums rounded to the nearest 1/256 level), goes to the nearest panel level
// and leaves its error. Block means would hide a wrong weight; single pixels do not.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "gui/canvas_order.h"
#include "picture/dither.h"

namespace {

int32_t Floor_div(int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The panel level of `bits` bits nearest to an 8-bit value (the lower one on a
// tie), as it shows in 8 bits (its top bits repeated).
int32_t Nearest_widened(int32_t v, uint32_t bits) {
    int32_t best = 0;
    for (uint32_t level = 0; level < (1u << bits); ++level) {
        const auto widened = static_cast<int32_t>((level << (8 - bits)) | (level >> (2 * bits - 8)));
        if (std::abs(widened - v) < std::abs(best - v)) {
            best = widened;
        }
    }
    return best;
}

// width x height pixels of 8.8 values (three a pixel) to RGB565; where keep is set,
// the pixel takes `kept` and passes no error on.
std::vector<uint16_t> Floyd_steinberg(const std::vector<uint32_t> &values, const std::vector<uint8_t> &keep,
                                      uint32_t width, uint32_t height, uint16_t kept) {
    constexpr std::array<uint32_t, 3> Bits = {5, 6, 5};
    std::vector<uint16_t> out(std::size_t{width} * height);
    std::vector<int32_t> above(std::size_t{width} * 3, 0);
    std::vector<int32_t> errors(std::size_t{width} * 3, 0);
    for (uint32_t y = 0; y < height; ++y) {
        const int step = y % 2 == 0 ? 1 : -1;
        const auto error_above = [&](int64_t x, uint32_t c) {
            return x < 0 || x >= width ? 0 : above[3 * static_cast<std::size_t>(x) + c];
        };
        std::array<int32_t, 3> along = {0, 0, 0};
        for (uint32_t n = 0; n < width; ++n) {
            const uint32_t x = step > 0 ? n : width - 1 - n;
            const std::size_t at = std::size_t{y} * width + x;
            if (keep[at] != 0) {
                out[at] = kept;
                along = {0, 0, 0};
                std::fill_n(&errors[3 * std::size_t{x}], 3, 0);
                continue;
            }
            uint32_t colour = 0;
            for (uint32_t c = 0; c < 3; ++c) {
                const int32_t from_above =
                    3 * error_above(int64_t{x} - step, c) + 5 * error_above(x, c) + error_above(int64_t{x} + step, c);
                const int32_t wanted = static_cast<int32_t>(std::min<uint32_t>(values[3 * at + c], 255 << 8)) +
                                       Floor_div(from_above + 8, 16) + along[c];
                const int32_t level = Nearest_widened(std::clamp(Floor_div(wanted + 128, 256), 0, 255), Bits[c]);
                const int32_t error = wanted - level * 256;
                along[c] = Floor_div(7 * error + 8, 16);
                errors[3 * std::size_t{x} + c] = error;
                colour = colour << Bits[c] | static_cast<uint32_t>(level) >> (8 - Bits[c]);
            }
            out[at] = static_cast<uint16_t>(colour);
        }
        above.swap(errors);
    }
    return out;
}

uint32_t Noise(uint32_t &state) {
    state = state * 1103515245u + 12345u;
    return state >> 8;
}

TEST(Picture_dither, EachPixelIsAPlainSerpentineFloydSteinbergs) {
    constexpr uint32_t Width = 41;
    constexpr uint32_t Height = 17;
    constexpr uint16_t Kept = 0x07E0;
    uint32_t state = 7;
    // Noise, a ramp (small errors that carry far), and white and black (errors
    // against the ends of the range).
    std::vector<uint32_t> values(std::size_t{Width} * Height * 3);
    for (std::size_t k = 0; k < values.size(); ++k) {
        const std::size_t row = k / (3 * Width);
        values[k] = row < 6    ? Noise(state) % (256 << 8)
                    : row < 12 ? static_cast<uint32_t>(k % (3 * Width)) * 199 + 3000
                               : (Noise(state) % 3 == 0 ? 255u << 8 : Noise(state) % 512);
    }
    std::vector<uint8_t> none(std::size_t{Width} * Height, 0);
    std::vector<uint8_t> some(none.size());
    std::generate(some.begin(), some.end(), [&] { return static_cast<uint8_t>(Noise(state) % 9 == 0); });
    std::vector<uint8_t> bytes(values.size());
    std::transform(values.begin(), values.end(), bytes.begin(), [](uint32_t v) { return static_cast<uint8_t>(v >> 8); });
    std::vector<uint32_t> whole(values.size());
    std::transform(bytes.begin(), bytes.end(), whole.begin(), [](uint8_t b) { return uint32_t{b} << 8; });

    // The scaler's values (with and without transparent pixels), and a decoder's bytes.
    for (const int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind == 0 ? "values" : kind == 1 ? "values and transparent pixels" : "bytes");
        const std::vector<uint8_t> &keep = kind == 1 ? some : none;
        const std::vector<uint16_t> want = Floyd_steinberg(kind == 2 ? whole : values, keep, Width, Height, Kept);
        Picture_dither dither;
        ASSERT_TRUE(dither.init(Width, true));
        const std::vector<uint16_t> canvas(Width, To_canvas_order(Kept));
        std::vector<uint16_t> row(Width);
        for (uint32_t y = 0; y < Height; ++y) {
            const std::size_t at = std::size_t{y} * Width;
            if (kind == 2) {
                dither.row(&bytes[3 * at], row.data());
            } else {
                dither.row(&values[3 * at], kind == 1 ? &keep[at] : nullptr, canvas.data(), row.data());
            }
            for (uint32_t x = 0; x < Width; ++x) {
                ASSERT_EQ(From_canvas_order(row[x]), want[at + x]) << "at x " << x << ", y " << y;
            }
        }
    }
}

}  // namespace
