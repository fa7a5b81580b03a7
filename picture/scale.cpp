// The resampler of picture/scale.h: the taps of each output pixel on each axis,
// made once for the picture, then the two passes row by row.
#include "picture/scale.h"

#include <algorithm>

namespace {

constexpr uint32_t One = 1u << Picture_scaler::Weight_bits;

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
            // Centre of output g in source pixels, c = ((2g + 1) * from - to) / (2 * to).
            const int64_t twice_to = static_cast<int64_t>(2 * axis.to);
            const int64_t num = static_cast<int64_t>((2 * g + 1) * axis.from) - static_cast<int64_t>(axis.to);
            int64_t left = num >= 0 ? num / twice_to : -((-num + twice_to - 1) / twice_to);
            const int64_t frac = num - left * twice_to;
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
                w[1] = static_cast<uint16_t>((frac * One + twice_to / 2) / twice_to);
                w[0] = static_cast<uint16_t>(One - w[1]);
            }
        }
        at += taps.taps;
    }
    return true;
}

bool Picture_scaler::init(const Scale_axis &across, const Scale_axis &down, uint32_t channels) {
    channels_ = channels;
    from_across_ = across.from;
    across_count_ = across.count;
    down_count_ = down.count;
    source_row_ = 0;
    first_output_ = 0;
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
    std::fill_n(sums_.get(), sums, 0u);
    return true;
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
    // The part of the row that any output pixel takes, in 8.8.
    const uint32_t from = across_.taps[0].first;
    const Taps &last = across_.taps[across_count_ - 1];
    const uint32_t to = std::min(from_across_, last.first + last.taps);
    uint16_t *line = line_.get();
    if (c == 4) {
        for (uint32_t x = from; x < to; ++x) {
            const uint8_t *p = pixels + std::size_t{x} * 4;
            const uint32_t alpha = p[3];
            for (uint32_t k = 0; k < 3; ++k) {
                line[x * 4 + k] = static_cast<uint16_t>((p[k] * alpha * 257 + 128) >> 8);
            }
            line[x * 4 + 3] = static_cast<uint16_t>(alpha << 8);
        }
    } else {
        for (std::size_t k = std::size_t{from} * c; k < std::size_t{to} * c; ++k) {
            line[k] = static_cast<uint16_t>(pixels[k] << 8);
        }
    }
    uint16_t *resampled = resampled_.get();
    for (uint32_t x = 0; x < across_count_; ++x) {
        const Taps &taps = across_.taps[x];
        const uint16_t *w = &across_.weights[taps.at];
        const uint16_t *in = line + std::size_t{taps.first} * c;
        for (uint32_t k = 0; k < c; ++k) {
            uint32_t sum = Half;
            for (uint32_t t = 0; t < taps.taps; ++t) {
                sum += w[t] * uint32_t{in[t * c + k]};
            }
            resampled[x * c + k] = static_cast<uint16_t>(sum >> Weight_bits);
        }
    }
    const std::size_t row_values = std::size_t{across_count_} * c;
    for (uint32_t j = first_output_; j < down_count_ && down_.taps[j].first <= i; ++j) {
        const Taps &taps = down_.taps[j];
        if (i >= taps.first + taps.taps) {
            continue;
        }
        const uint32_t weight = down_.weights[taps.at + (i - taps.first)];
        uint32_t *sums = &sums_[j * row_values];
        for (std::size_t k = 0; k < row_values; ++k) {
            sums[k] += weight * uint32_t{resampled[k]};
        }
    }
}
