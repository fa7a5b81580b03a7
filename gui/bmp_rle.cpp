// Run-length decoding of 8-bit (RLE8) and 4-bit (RLE4) palette pictures into the
// loader's working buffer, so that a stream is drawn only once it is known whole.
#include "gui/bmp_format.h"

uint64_t Bmp_rle_limit(uint16_t width, uint16_t rows) {
    // The most wasteful well-formed stream spends two bytes on each pixel of a row,
    // its padding included (at most 8 pixels), two on each row end and two on the end.
    const uint64_t most_wasteful = 2 * (uint64_t{width} + 8) * rows + 2 * uint64_t{rows} + 2;
    return 2 * most_wasteful;
}

namespace {

// Escapes: a zero count followed by one of these, or by an absolute run's length.
constexpr uint8_t End_of_line = 0;
constexpr uint8_t End_of_picture = 1;
constexpr uint8_t Delta = 2;

// The output position of a run: x across, row counted from the bottom, both free
// to run past the picture (such pixels are dropped).
struct Cursor {
    std::size_t x = 0;
    std::size_t row = 0;
};

class Rle_output {
public:
    Rle_output(uint32_t *out, uint16_t width, uint16_t rows, const std::array<uint16_t, 256> &colours)
        : out_(out), width_(width), rows_(rows), colours_(colours) {}

    void put(const Cursor &at, uint8_t index) const {
        if (at.x < width_ && at.row < rows_) {
            out_[(rows_ - 1 - at.row) * width_ + at.x] = Bmp_pixel_set | colours_[index];
        }
    }

private:
    uint32_t *out_;
    std::size_t width_;
    std::size_t rows_;
    const std::array<uint16_t, 256> &colours_;
};

// Palette index of pixel k of an absolute run whose bytes start at `bytes`: for
// RLE4 two pixels a byte, the high nibble first.
inline uint8_t Run_index(const uint8_t *bytes, std::size_t k, bool four_bit) {
    if (!four_bit) {
        return bytes[k];
    }
    const uint8_t byte = bytes[k / 2];
    return (k & 1) != 0 ? byte & 0x0F : byte >> 4;
}

}  // namespace

bool Bmp_decode_rle(const uint8_t *stream, std::size_t size, uint16_t bit_count, uint16_t width, uint16_t rows,
                    const std::array<uint16_t, 256> &colours, uint32_t *out) {
    const bool four_bit = bit_count == 4;
    const Rle_output output(out, width, rows, colours);
    Cursor at;
    std::size_t i = 0;
    while (i + 2 <= size) {
        const uint8_t count = stream[i];
        const uint8_t value = stream[i + 1];
        i += 2;
        if (count > 0) {
            // Encoded run: `count` pixels of one index (RLE4: two alternating indices).
            const uint8_t first = four_bit ? value >> 4 : value;
            const uint8_t second = four_bit ? value & 0x0F : value;
            for (std::size_t k = 0; k < count; ++k, ++at.x) {
                output.put(at, (k & 1) != 0 ? second : first);
            }
            continue;
        }
        switch (value) {
        case End_of_line:
            at.x = 0;
            ++at.row;
            break;
        case End_of_picture:
            return true;
        case Delta:
            if (i + 2 > size) {
                return false;
            }
            at.x += stream[i];
            at.row += stream[i + 1];
            i += 2;
            break;
        default: {
            // Absolute run: `value` indices follow, padded to an even number of bytes.
            std::size_t bytes = four_bit ? (value + 1u) / 2 : value;
            bytes += bytes & 1;
            if (i + bytes > size) {
                return false;
            }
            for (std::size_t k = 0; k < value; ++k, ++at.x) {
                output.put(at, Run_index(stream + i, k, four_bit));
            }
            i += bytes;
            break;
        }
        }
    }
    return false;
}
