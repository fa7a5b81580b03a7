// Run-length decoding of 8-bit (RLE8) and 4-bit (RLE4) palette pictures into the
// loader's working buffer, so that a stream is drawn only once it is known whole,
// and the drawing of what it decoded.
#include <algorithm>

#include "gui/bmp_format.h"
#include "gui/canvas_span.h"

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

    // Where a run of `count` pixels from `at` lands: the first entry and how many
    // of its pixels are inside the picture (0 when none is).
    uint32_t *run(const Cursor &at, std::size_t count, std::size_t &inside) const {
        if (at.row >= rows_ || at.x >= width_) {
            inside = 0;
            return out_;
        }
        inside = count < width_ - at.x ? count : width_ - at.x;
        return out_ + (rows_ - 1 - at.row) * width_ + at.x;
    }

    uint32_t cell(uint8_t index) const { return Bmp_pixel_set | colours_[index]; }

private:
    uint32_t *out_;
    std::size_t width_;
    std::size_t rows_;
    const std::array<uint16_t, 256> &colours_;
};

// Palette index of pixel k of an absolute run whose bytes start at `bytes`: for
// RLE4 two pixels a byte, the high nibble first.
template <bool Four_bit>
uint8_t Run_index(const uint8_t *bytes, std::size_t k) {
    if constexpr (!Four_bit) {
        return bytes[k];
    } else {
        const uint8_t byte = bytes[k / 2];
        return (k & 1) != 0 ? byte & 0x0F : byte >> 4;
    }
}

// The decoder for one of the two forms, a run at a time: each run is clipped to
// the picture once and written along its row.
template <bool Four_bit>
bool Decode(const uint8_t *stream, std::size_t size, const Rle_output &output) {
    Cursor at;
    std::size_t i = 0;
    while (i + 2 <= size) {
        const uint8_t count = stream[i];
        const uint8_t value = stream[i + 1];
        i += 2;
        if (count > 0) {
            // Encoded run: `count` pixels of one index (RLE4: two alternating indices).
            std::size_t inside = 0;
            uint32_t *out = output.run(at, count, inside);
            const uint32_t first = output.cell(Four_bit ? value >> 4 : value);
            const uint32_t second = output.cell(Four_bit ? value & 0x0F : value);
            if (first == second) {
                std::fill_n(out, inside, first);
            } else {
                for (std::size_t k = 0; k < inside; ++k) {
                    out[k] = (k & 1) != 0 ? second : first;
                }
            }
            at.x += count;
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
            std::size_t bytes = Four_bit ? (value + 1u) / 2 : value;
            bytes += bytes & 1;
            if (i + bytes > size) {
                return false;
            }
            std::size_t inside = 0;
            uint32_t *out = output.run(at, value, inside);
            for (std::size_t k = 0; k < inside; ++k) {
                out[k] = output.cell(Run_index<Four_bit>(stream + i, k));
            }
            at.x += value;
            i += bytes;
            break;
        }
        }
    }
    return false;
}

}  // namespace

bool Bmp_decode_rle(const uint8_t *stream, std::size_t size, uint16_t bit_count, uint16_t width, uint16_t rows,
                    const std::array<uint16_t, 256> &colours, uint32_t *out) {
    const Rle_output output(out, width, rows, colours);
    return bit_count == 4 ? Decode<true>(stream, size, output) : Decode<false>(stream, size, output);
}

namespace {

// The RLE output (Bmp_pixel_set | stored colour, or 0 where no run drew) as a
// sparse area source, top row first.
struct Rle_cells {
    static constexpr bool sparse = true;
    using Row = const uint32_t *;
    const uint32_t *cells;
    uint16_t width;
    Row row(uint16_t k) const { return cells + std::size_t{width} * k; }
    void next(Row &row) const { row += width; }
    bool drawn(Row row, uint16_t x) const { return (row[x] & Bmp_pixel_set) != 0; }
    uint16_t colour(Row row, uint16_t x) const { return static_cast<uint16_t>(row[x]); }
};

}  // namespace

void Bmp_draw_rle(const Bmp_layout &layout, const uint32_t *cells) {
    const uint16_t width = layout.width;
    if (Gui_area_fits(0, 0, width, layout.rows)) {
        Gui_write_area(0, 0, width, layout.rows, Rle_cells{cells, width});
        return;
    }
    std::array<uint16_t, Bmp_span_chunk> span{};
    for (uint16_t y = 0; y < layout.rows; ++y) {
        const uint32_t *row = cells + std::size_t{width} * y;
        uint16_t x = 0;
        while (x < width) {
            if ((row[x] & Bmp_pixel_set) == 0) {
                ++x;
                continue;
            }
            const uint16_t from = x;
            uint16_t count = 0;
            while (x < width && count < span.size() && (row[x] & Bmp_pixel_set) != 0) {
                span[count++] = static_cast<uint16_t>(row[x++]);
            }
            Gui_set_span(from, y, span.data(), count);
        }
    }
}
