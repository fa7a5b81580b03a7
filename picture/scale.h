#pragma once
// Resampling of decoded rows to the size drawn, one axis after the other: each
// source row is first resampled across, then added into the output rows it
// contributes to, so no more than one source row is held at a time.
//
// Shrinking averages each output pixel's whole area of the source (a box filter
// with fractional edges), which leaves no aliasing on fine patterns; enlarging
// interpolates linearly between the two nearest source pixels (centres aligned,
// edges held). Values are 8.8 fixed point (a level of 0..255 times 256); colours of
// pictures with alpha are premultiplied by it, so transparent pixels add nothing.
#include <array>
#include <cstddef>
#include <cstdint>

#include "picture/buffer.h"

// One axis: a source of `from` pixels scaled to `to` (virtual) pixels, of which the
// output keeps `count` from `first` on.
struct Scale_axis {
    uint32_t from = 0;
    uint64_t to = 0;
    uint64_t first = 0;
    uint32_t count = 0;
};

// Bytes Picture_scaler::init allocates for these axes and channels.
uint64_t Scale_bytes(const Scale_axis &across, const Scale_axis &down, uint32_t channels);

class Picture_scaler {
public:
    // Allocates for the axes; false when memory is short. channels: 3 or 4 (the
    // fourth is straight alpha on input). With a palette (256 entries of red, green,
    // blue and straight alpha), rows are of palette indices, each taken as its
    // colour, which is widened once here instead of once a pixel.
    bool init(const Scale_axis &across, const Scale_axis &down, uint32_t channels, const uint8_t *palette = nullptr);
    // The next source row, top first: across.from pixels of `channels` bytes, or
    // of one palette index.
    void row(const uint8_t *pixels);
    // The output once every source row is in: count_across x count_down pixels of
    // `channels` weighted sums, pixel (x, y)'s channel c at (y * count_across + x) *
    // channels + c; its value in 8.8 (premultiplied where there is alpha) is
    // (sum + Half) >> Weight_bits.
    const uint32_t *sums() const { return sums_.get(); }

    static constexpr uint32_t Weight_bits = 14;
    static constexpr uint32_t Half = 1u << (Weight_bits - 1);

private:
    // The taps of one output pixel on one axis: `taps` source pixels from `first`,
    // their weights (summing to 1 << Weight_bits) at weights_[at ..].
    struct Taps {
        uint32_t first;
        uint32_t taps;
        uint32_t at;
    };
    struct Axis_taps {
        Picture_buffer<Taps> taps;
        Picture_buffer<uint16_t> weights;
    };
    static bool Make_taps(const Scale_axis &axis, Axis_taps &out);
    static void Widen(const uint8_t *pixels, uint16_t *out, uint32_t count, uint32_t channels);
    template <uint32_t C>
    void Resample(const uint16_t *line, uint16_t *resampled) const;
    template <uint32_t C>
    void Resample_indexed(const uint8_t *indices, uint16_t *resampled) const;

    uint32_t channels_ = 3;
    uint32_t from_across_ = 0;
    uint32_t across_count_ = 0;
    uint32_t down_count_ = 0;
    uint32_t source_row_ = 0;   // index of the next source row
    uint32_t first_output_ = 0; // first output row whose taps have not all gone by
    bool across_identity_ = false;
    bool down_identity_ = false;
    bool indexed_ = false;
    // The palette's colours in 8.8 (premultiplied by alpha for 4 channels), four
    // values an entry whatever the channels, for one aligned load each.
    std::array<std::array<uint16_t, 4>, 256> palette_{};
    // Without alpha, the 8-bit colours side by side in 21-bit lanes, so that the
    // colours of a run of pixels add up in one addition a pixel.
    std::array<uint64_t, 256> packed_{};
    std::array<uint64_t, 256> pairs_{};  // red and green in the halves of a word
    Axis_taps across_;
    Axis_taps down_;
    Picture_buffer<uint16_t> line_;     // the source row in 8.8
    Picture_buffer<uint16_t> resampled_;  // the row resampled across
    Picture_buffer<uint32_t> sums_;     // the output, weighted sums
};
