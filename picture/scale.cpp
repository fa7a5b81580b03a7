// The resampler of picture/scale.h: the taps of each output pixel on each axis,
// made once for the picture, then the two passes row by row.
#include "picture/scale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace {

constexpr uint32_t One = 1u << Picture_scaler::Weight_bits;

// The lanes of Picture_scaler's packed palette: 21 bits hold the sum of 8,224
// 8-bit values.
constexpr uint32_t Lane_bits = 21;
constexpr uint64_t Lane_mask = (uint64_t{1} << Lane_bits) - 1;
constexpr uint32_t Most_lane_taps = Lane_mask / 255;

// Most taps an output pixel of this axis can have.
uint64_t Most_taps(const Scale_axis &axis) {
    if (axis.to >= axis.from) {
        return 2;
    }
    return (axis.from + axis.to - 1) / axis.to + 1;
}

}  // namespace

uint64_t Scale_bytes(const Scale_axis &across, const Scale_axis &down, uint32_t channels) {
    const auto axis_bytes = [](const Scale_axis &axis) {
        return axis.count * (uint64_t{12} + 2 * Most_taps(axis));
    };
    return axis_bytes(across) + axis_bytes(down) + uint64_t{across.from} * channels * 2 +
           uint64_t{across.count} * channels * 2 + uint64_t{across.count} * down.count * channels * 4;
}

bool Picture_scaler::Make_taps(const Scale_axis &axis, Axis_taps &out) {
    const uint64_t most = Most_taps(axis);
    out.taps = Picture_buffer_of<Taps>(axis.count);
    out.weights = Picture_buffer_of<uint16_t>(axis.count * most);
    if (!out.taps || !out.weights) {
        return false;
    }
    uint32_t at = 0;
    for (uint32_t k = 0; k < axis.count; ++k) {
        const uint64_t g = axis.first + k;
        Taps &taps = out.taps[k];
        uint16_t *w = &out.weights[at];
        taps.at = at;
        if (axis.to == axis.from) {
            taps.first = static_cast<uint32_t>(g);
            taps.taps = 1;
            w[0] = One;
        } else if (axis.to < axis.from) {
            // Output g covers [g * from, (g + 1) * from) in units of 1/to of a source
            // pixel; source pixel i covers [i * to, (i + 1) * to).
            const uint64_t start = g * axis.from;
            const uint64_t end = start + axis.from;
            const uint64_t first = start / axis.to;
            const uint64_t last = (end - 1) / axis.to;
            taps.first = static_cast<uint32_t>(first);
            taps.taps = static_cast<uint32_t>(last - first + 1);
            uint32_t sum = 0;
            uint32_t largest = 0;
            for (uint64_t i = first; i <= last; ++i) {
                const uint64_t overlap = std::min(end, (i + 1) * axis.to) - std::max(start, i * axis.to);
                const auto weight = static_cast<uint16_t>((overlap * One + axis.from / 2) / axis.from);
                const auto t = static_cast<uint32_t>(i - first);
                w[t] = weight;
                sum += weight;
                if (weight > w[largest]) {
                    largest = t;
                }
            }
            // Rounding must not brighten or darken: the weights sum to one exactly.
            w[largest] = static_cast<uint16_t>(w[largest] + One - sum);
        } else {
            // Centre of output g in source pixels, c = ((2g + 1) * from - to) / (2 * to):
            // its left neighbour and the right one's share, in exact arithmetic where
            // the product fits 63 bits (every picture but the most extreme fills of a
            // picture a pixel high), else in double precision.
            int64_t left = 0;
            uint32_t right_share = 0;  // of One
            if (2 * g + 1 <= static_cast<uint64_t>(INT64_MAX) / 4 / axis.from && axis.to <= static_cast<uint64_t>(INT64_MAX) / 4) {
                const int64_t twice_to = static_cast<int64_t>(2 * axis.to);
                const int64_t num = static_cast<int64_t>((2 * g + 1) * axis.from) - static_cast<int64_t>(axis.to);
                left = num >= 0 ? num / twice_to : -((-num + twice_to - 1) / twice_to);
                const int64_t frac = num - left * twice_to;
                right_share = static_cast<uint32_t>((frac * One + twice_to / 2) / twice_to);
            } else {
                const double centre = (static_cast<double>(g) + 0.5) * axis.from / static_cast<double>(axis.to) - 0.5;
                const double floor = std::floor(centre);
                left = static_cast<int64_t>(std::min(floor, static_cast<double>(axis.from)));
                right_share = static_cast<uint32_t>(std::lround((centre - floor) * One));
            }
            right_share = std::min(right_share, One);
            if (left < 0) {
                taps.first = 0;
                taps.taps = 1;
                w[0] = One;
            } else if (left + 1 >= static_cast<int64_t>(axis.from)) {
                taps.first = axis.from - 1;
                taps.taps = 1;
                w[0] = One;
            } else {
                taps.first = static_cast<uint32_t>(left);
                taps.taps = 2;
                w[1] = static_cast<uint16_t>(right_share);
                w[0] = static_cast<uint16_t>(One - right_share);
            }
        }
        at += taps.taps;
    }
    return true;
}

bool Picture_scaler::init(const Scale_axis &across, const Scale_axis &down, uint32_t channels, const uint8_t *palette) {
    channels_ = channels;
    indexed_ = palette != nullptr;
    if (indexed_) {
        for (uint32_t i = 0; i < 256; ++i) {
            std::array<uint16_t, 4> &entry = palette_[i];
            Widen(palette + 4 * i, entry.data(), 1, channels);
            if (channels == 3) {
                entry[3] = 0;
                const uint8_t *rgb = palette + 4 * i;
                packed_[i] = uint64_t{rgb[0]} | uint64_t{rgb[1]} << Lane_bits | uint64_t{rgb[2]} << (2 * Lane_bits);
                pairs_[i] = uint64_t{rgb[0]} | uint64_t{rgb[1]} << 32;
            }
        }
    }
    from_across_ = across.from;
    across_count_ = across.count;
    down_count_ = down.count;
    source_row_ = 0;
    first_output_ = 0;
    across_identity_ = across.to == across.from;
    if (!Make_taps(across, across_) || !Make_taps(down, down_)) {
        return false;
    }
    line_ = Picture_buffer_of<uint16_t>(std::size_t{across.from} * channels);
    resampled_ = Picture_buffer_of<uint16_t>(std::size_t{across.count} * channels);
    const std::size_t sums = std::size_t{across.count} * down.count * channels;
    sums_ = Picture_buffer_of<uint32_t>(sums);
    if (!line_ || !resampled_ || !sums_) {
        return false;
    }
    // 1:1 down, each output row is one source row's, written whole.
    down_identity_ = down.to == down.from;
    if (!down_identity_) {
        std::fill_n(sums_.get(), sums, 0u);
    }
    return true;
}

// 8-bit pixels to 8.8 values, premultiplied by alpha where there is one.
void Picture_scaler::Widen(const uint8_t *pixels, uint16_t *out, uint32_t count, uint32_t channels) {
    if (channels == 4) {
        for (uint32_t x = 0; x < count; ++x, pixels += 4, out += 4) {
            const uint32_t alpha = pixels[3];
            for (uint32_t k = 0; k < 3; ++k) {
                out[k] = static_cast<uint16_t>((pixels[k] * alpha * 257 + 128) >> 8);
            }
            out[3] = static_cast<uint16_t>(alpha << 8);
        }
        return;
    }
    for (std::size_t k = 0; k < std::size_t{count} * channels; ++k) {
        out[k] = static_cast<uint16_t>(pixels[k] << 8);
    }
}

// Across from a row of palette indices: each tap's colour from the palette, so a
// pixel is read once, as one byte, and never expanded or widened.
//
// Without alpha, an output pixel of four taps or more (an area average) adds the
// colours of all its taps but the first two and the last unweighted, three
// channels in one addition: those cover a whole source pixel each and so have the
// same weight, `base` (the first two and the last may not: the first and last may
// be cut by the edges, and the rounding went to the largest weight, which Make_taps
// finds first at the first or second tap). The weighted sum is base times that sum
// and the three other taps weighted.
template <uint32_t C>
void Picture_scaler::Resample_indexed(const uint8_t *indices, uint16_t *resampled) const {
    for (uint32_t x = 0; x < across_count_; ++x, resampled += C) {
        const Taps &taps = across_.taps[x];
        const uint16_t *w = &across_.weights[taps.at];
        const uint8_t *in = indices + taps.first;
        if (C == 3 && taps.taps >= 4 && taps.taps <= Most_lane_taps) {
            // Two sums side by side, so that the additions do not wait on each other.
            const uint32_t last = taps.taps - 1;
            uint64_t even = 0;
            uint64_t odd = 0;
            uint32_t t = 2;
            for (; t + 1 < last; t += 2) {
                even += packed_[in[t]];
                odd += packed_[in[t + 1]];
            }
            if (t < last) {
                even += packed_[in[t]];
            }
            const uint64_t lanes = even + odd;
            // Red and green in the halves of one word, blue alone: no weighted sum
            // passes 255 << Weight_bits, so none carries into the other half.
            const uint64_t base = w[2];
            uint64_t red_green = base * ((lanes & Lane_mask) | ((lanes >> Lane_bits) & Lane_mask) << 32);
            uint64_t blue = base * (lanes >> (2 * Lane_bits));
            for (const uint32_t e : {0u, 1u, last}) {
                red_green += w[e] * pairs_[in[e]];
                blue += w[e] * (packed_[in[e]] >> (2 * Lane_bits));
            }
            const auto value = [](uint64_t weighted) {
                return static_cast<uint16_t>((Half + (static_cast<uint32_t>(weighted) << 8)) >> Weight_bits);
            };
            resampled[0] = value(red_green & 0xFFFFFFFFu);
            resampled[1] = value(red_green >> 32);
            resampled[2] = value(blue);
            continue;
        }
        std::array<uint32_t, C> sum;
        sum.fill(Half);
        for (uint32_t t = 0; t < taps.taps; ++t) {
            const std::array<uint16_t, 4> &colour = palette_[in[t]];
            for (uint32_t k = 0; k < C; ++k) {
                sum[k] += w[t] * uint32_t{colour[k]};
            }
        }
        for (uint32_t k = 0; k < C; ++k) {
            resampled[k] = static_cast<uint16_t>(sum[k] >> Weight_bits);
        }
    }
}

template <uint32_t C>
void Picture_scaler::Resample(const uint16_t *line, uint16_t *resampled) const {
    for (uint32_t x = 0; x < across_count_; ++x, resampled += C) {
        const Taps &taps = across_.taps[x];
        const uint16_t *w = &across_.weights[taps.at];
        const uint16_t *in = line + std::size_t{taps.first} * C;
        std::array<uint32_t, C> sum;
        sum.fill(Half);
        for (uint32_t t = 0; t < taps.taps; ++t, in += C) {
            for (uint32_t k = 0; k < C; ++k) {
                sum[k] += w[t] * uint32_t{in[k]};
            }
        }
        for (uint32_t k = 0; k < C; ++k) {
            resampled[k] = static_cast<uint16_t>(sum[k] >> Weight_bits);
        }
    }
}

void Picture_scaler::row(const uint8_t *pixels) {
    const uint32_t i = source_row_++;
    while (first_output_ < down_count_ &&
           down_.taps[first_output_].first + down_.taps[first_output_].taps <= i) {
        ++first_output_;
    }
    if (first_output_ >= down_count_ || down_.taps[first_output_].first > i || across_count_ == 0) {
        return;  // no output row takes this source row
    }
    const uint32_t c = channels_;
    uint16_t *resampled = resampled_.get();
    if (indexed_) {
        // Identity across too: its one tap a pixel, of weight one.
        if (c == 4) {
            Resample_indexed<4>(pixels, resampled);
        } else {
            Resample_indexed<3>(pixels, resampled);
        }
    } else if (across_identity_) {
        // 1:1 across: the window's pixels straight into the resampled row.
        Widen(pixels + std::size_t{across_.taps[0].first} * c, resampled, across_count_, c);
    } else {
        // The part of the row that any output pixel takes, then each output pixel's taps.
        const uint32_t from = across_.taps[0].first;
        const Taps &last = across_.taps[across_count_ - 1];
        const uint32_t to = std::min(from_across_, last.first + last.taps);
        uint16_t *line = line_.get() + std::size_t{from} * c;
        Widen(pixels + std::size_t{from} * c, line, to - from, c);
        if (c == 4) {
            Resample<4>(line - std::size_t{from} * 4, resampled);
        } else {
            Resample<3>(line - std::size_t{from} * 3, resampled);
        }
    }
    const std::size_t row_values = std::size_t{across_count_} * c;
    for (uint32_t j = first_output_; j < down_count_ && down_.taps[j].first <= i; ++j) {
        const Taps &taps = down_.taps[j];
        if (i >= taps.first + taps.taps) {
            continue;
        }
        uint32_t *sums = &sums_[j * row_values];
        if (down_identity_) {
            for (std::size_t k = 0; k < row_values; ++k) {
                sums[k] = uint32_t{resampled[k]} << Weight_bits;
            }
            continue;
        }
        const uint32_t weight = down_.weights[taps.at + (i - taps.first)];
        for (std::size_t k = 0; k < row_values; ++k) {
            sums[k] += weight * uint32_t{resampled[k]};
        }
    }
}
