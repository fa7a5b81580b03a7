// Run-length decoding of 8-bit (RLE8) and 4-bit (RLE4) palette pictures into the
// loader's working buffer, so that a stream is drawn only once it is known whole,
// and the drawing of what it decoded. A picture whose runs draw every pixel takes a
// fast decoding where a run is a fill and an absolute run a copy: RLE8 into palette
// indices, its rows then drawn as an 8-bit picture's; RLE4 straight into stored
// colours. A picture with pixels no run draws is decoded into marked cells of
// stored colours, so that those pixels keep the canvas as it was.
#include <algorithm>
#include <cstring>

#include "gui/bmp_format.h"
#include "gui/bmp_rows.h"
#include "gui/canvas_span.h"
#include "gui/pixel_kernels.h"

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

// Walks a stream of `size` bytes a run at a time, with the cursor and the escapes
// here and the runs handed to `runs`: runs.encoded(at, count, value) for an
// encoded run of `count` pixels (one index, RLE4 two alternating ones), and
// runs.absolute(at, count, bytes, left) for an absolute run of `count` indices
// whose bytes (all of them in the stream) start at `bytes`, `left` stream bytes
// from there to the stream's end. Returns false when the stream ends before its
// end-of-picture mark.
template <bool Four_bit, class Runs>
bool Walk_runs(const uint8_t *stream, std::size_t size, Runs &runs) {
    Cursor at;
    std::size_t i = 0;
    while (i + 2 <= size) {
        const uint8_t count = stream[i];
        const uint8_t value = stream[i + 1];
        i += 2;
        if (count > 0) {
            runs.encoded(at, count, value);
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
            runs.absolute(at, value, stream + i, size - i);
            at.x += value;
            i += bytes;
            break;
        }
        }
    }
    return false;
}

// The runs into marked cells, each clipped to the picture once and written along
// its row.
template <bool Four_bit>
struct Cell_runs {
    const Rle_output &output;
    void encoded(const Cursor &at, std::size_t count, uint8_t value) const {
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
    }
    void absolute(const Cursor &at, std::size_t count, const uint8_t *bytes, std::size_t) const {
        std::size_t inside = 0;
        uint32_t *out = output.run(at, count, inside);
        for (std::size_t k = 0; k < inside; ++k) {
            out[k] = output.cell(Run_index<Four_bit>(bytes, k));
        }
    }
};

// The fast decoders, for pictures whose runs draw every pixel. Runs land in raster
// order (the cursor only moves on: along a row, to a later row, past the right
// edge where its pixels are dropped), so no pixel is written twice by a run and
// the pixels the runs write add up to the pixels drawn.
//
// Short runs are the common case (a photograph's RLE8 stream is runs of two to
// eight pixels), and their cost is the branches on their lengths and kinds, not
// their stores. So a run with room after it in its row writes a fixed Reach pixels
// and then, only when it is longer, the rest; the pixels written past its end lie
// further along the row, where the runs that follow write theirs. When the runs
// draw every pixel, each pixel was last written by its own run; when they do not,
// the caller decodes the stream again into marked cells.
constexpr std::size_t Reach = 16;

// Eight RLE8 pixels of one index, the first at the lowest address.
uint64_t Eight_of(uint8_t index) { return index * uint64_t{0x0101010101010101u}; }

// An RLE8 run's first Reach indices: an encoded run's `value` repeated, or
// (`absolute` all ones) an absolute run's bytes, selected by masks rather than a
// branch (which kind follows which is the stream's own pattern, and a branch on it
// misses often); then the rest of a longer run.
void Rle8_run(const uint8_t *bytes, uint32_t absolute, uint8_t value, std::size_t count, uint8_t *out) {
    const uint64_t take = uint64_t{absolute} | uint64_t{absolute} << 32;
    const uint64_t repeated = Eight_of(value) & ~take;
    std::array<uint64_t, Reach / 8> words;
    std::memcpy(words.data(), bytes, sizeof words);
    for (uint64_t &word : words) {
        word = (word & take) | repeated;
    }
    std::memcpy(out, words.data(), sizeof words);
    if (count > Reach) {
        if (absolute != 0) {
            std::memcpy(out + Reach, bytes + Reach, count - Reach);
        } else {
            std::memset(out + Reach, value, count - Reach);
        }
    }
}

// RLE8 into palette indices, a byte a pixel. The loop keeps its cursor in plain
// variables: the stores through the index bytes may alias any object whose
// address the loop has seen, which would send a cursor kept in one back to memory
// at every run.
bool Decode_rle8_indices(const uint8_t *stream, std::size_t size, uint32_t width, uint32_t rows, uint8_t *out,
                         std::size_t &drawn) {
    std::size_t x = 0;
    std::size_t row = 0;
    std::size_t set = 0;
    // The first entry of the cursor's row, null when the row is above the top.
    uint8_t *line = rows > 0 ? out + std::size_t{rows - 1} * width : nullptr;
    const auto move_to_row = [&](std::size_t to) {
        row = to;
        line = row < rows ? out + (rows - 1 - row) * std::size_t{width} : nullptr;
    };
    std::size_t i = 0;
    bool whole = false;
    while (i + 2 <= size) {
        const uint8_t count = stream[i];
        const uint8_t value = stream[i + 1];
        i += 2;
        // An escape (a zero count and a value up to Delta), tested as one number so
        // that the test does not branch on the count first.
        if ((uint32_t{count} << 8 | value) <= Delta) {
            if (value == End_of_line) {
                x = 0;
                move_to_row(row + 1);
                continue;
            }
            if (value == End_of_picture) {
                whole = true;
                break;
            }
            if (i + 2 > size) {
                break;
            }
            x += stream[i];
            move_to_row(row + stream[i + 1]);
            i += 2;
            continue;
        }
        // All ones for an absolute run (`value` indices follow, padded to an even
        // number of bytes), else 0.
        const uint32_t absolute = 0u - uint32_t{count == 0};
        const std::size_t pixels = count | (value & absolute);
        const std::size_t bytes = (value + (value & 1u)) & absolute;
        if (i + bytes > size) {
            break;
        }
        if (line != nullptr && x + (pixels > Reach ? pixels : Reach) <= width && i + Reach <= size) {
            Rle8_run(stream + i, absolute, value, pixels, line + x);
            set += pixels;
        } else if (line != nullptr && x < width) {
            const std::size_t inside = pixels < width - x ? pixels : width - x;
            if (absolute != 0) {
                std::memcpy(line + x, stream + i, inside);
            } else {
                std::memset(line + x, value, inside);
            }
            set += inside;
        }
        x += pixels;
        i += bytes;
    }
    drawn = set;
    return whole;
}

// RLE4 straight into stored colours, with the same reach (an encoded run writes its
// pair of colours, an absolute run a Group of pixels through the 4-bit row
// decoder). Colours rather than indices: RLE4's runs are long (a grey picture's
// stream is mostly runs of ten pixels and more), and filling their colours costs
// less than drawing indices through the 8-bit gather afterwards.
class Rle4_output {
public:
    static constexpr std::size_t Group = 8;   // pixels of an absolute run decoded at least
    static constexpr std::size_t Ahead = 16;  // stream bytes after a run's two that the short form may read

    Rle4_output(uint16_t *out, uint32_t width, uint32_t rows, const std::array<uint16_t, 256> &colours)
        : out_(out), width_(width), rows_(rows), colours_(colours), absolute_(colours) {}

    // Where a run of `count` pixels from `at` lands, and how many of its pixels
    // are inside the picture (0 when none is).
    uint16_t *run(const Cursor &at, std::size_t count, std::size_t &inside) {
        if (at.row >= rows_ || at.x >= width_) {
            inside = 0;
            return out_;
        }
        inside = count < width_ - at.x ? count : width_ - at.x;
        drawn_ += inside;
        return out_ + (rows_ - 1 - at.row) * width_ + at.x;
    }

    // Where a run of `count` pixels from `at` lands when it has Reach pixels of room
    // in its row, else null.
    uint16_t *roomy_run(const Cursor &at, std::size_t count) {
        if (at.row >= rows_ || at.x + (count > Reach ? count : Reach) > width_) {
            return nullptr;
        }
        drawn_ += count;
        return out_ + (rows_ - 1 - at.row) * width_ + at.x;
    }

    // An encoded run of `inside` pixels: two alternating indices, the high half
    // first.
    void fill(uint16_t *out, std::size_t inside, uint8_t value) const {
        const uint64_t pattern = Pattern(value);
        std::size_t k = 0;
        for (; k + 4 <= inside; k += 4) {
            std::memcpy(out + k, &pattern, sizeof pattern);
        }
        for (; k < inside; ++k) {
            out[k] = colours_[(k & 1) != 0 ? value & 0x0F : value >> 4];
        }
    }

    // The same with room: Reach pixels, then the rest of a longer run.
    void roomy_fill(uint16_t *out, std::size_t count, uint8_t value) const {
        const uint64_t pattern = Pattern(value);
        for (std::size_t k = 0; k < Reach; k += 4) {
            std::memcpy(out + k, &pattern, sizeof pattern);
        }
        if (count > Reach) {
            fill(out + Reach, count - Reach, value);
        }
    }

    // An absolute run's `inside` pixels from its bytes.
    void absolute(const uint8_t *bytes, std::size_t inside, uint16_t *out) const {
        absolute_(bytes, 0, static_cast<uint16_t>(inside), out);
    }

    // The same with room and Ahead bytes of stream after the run's two: a Group,
    // then the rest of a longer run.
    void roomy_absolute(const uint8_t *bytes, std::size_t count, uint16_t *out) const {
        absolute_(bytes, 0, Group, out);
        if (count > Group) {
            absolute_(bytes, Group, static_cast<uint16_t>(count - Group), out + Group);
        }
    }

    // The runs as Walk_runs hands them over.
    void encoded(const Cursor &at, std::size_t count, uint8_t value) {
        if (uint16_t *out = roomy_run(at, count); out != nullptr) {
            roomy_fill(out, count, value);
        } else {
            std::size_t inside = 0;
            out = run(at, count, inside);
            fill(out, inside, value);
        }
    }
    void absolute(const Cursor &at, std::size_t count, const uint8_t *bytes, std::size_t left) {
        if (uint16_t *out = left >= Ahead ? roomy_run(at, count) : nullptr; out != nullptr) {
            roomy_absolute(bytes, count, out);
        } else {
            std::size_t inside = 0;
            out = run(at, count, inside);
            absolute(bytes, inside, out);
        }
    }

    std::size_t drawn() const { return drawn_; }

private:
    // Four pixels of an encoded run, the first at the lowest address.
    uint64_t Pattern(uint8_t value) const {
        const uint32_t first = colours_[value >> 4];
        const uint32_t second = colours_[value & 0x0F];
        return pixels::Four(first, second, first, second);
    }

    uint16_t *out_;
    std::size_t width_;
    std::size_t rows_;
    const std::array<uint16_t, 256> &colours_;
    Bmp_row_4 absolute_;
    std::size_t drawn_ = 0;
};

}  // namespace

bool Bmp_decode_rle8_indices(const uint8_t *stream, std::size_t size, uint32_t width, uint32_t rows, uint8_t *out,
                             std::size_t &drawn) {
    return Decode_rle8_indices(stream, size, width, rows, out, drawn);
}

bool Bmp_decode_rle4_stored(const uint8_t *stream, std::size_t size, uint32_t width, uint32_t rows,
                            const std::array<uint16_t, 256> &colours, uint16_t *out, std::size_t &drawn) {
    Rle4_output output(out, width, rows, colours);
    const bool whole = Walk_runs<true>(stream, size, output);
    drawn = output.drawn();
    return whole;
}

bool Bmp_decode_rle(const uint8_t *stream, std::size_t size, uint16_t bit_count, uint16_t width, uint16_t rows,
                    const std::array<uint16_t, 256> &colours, uint32_t *out) {
    const Rle_output output(out, width, rows, colours);
    if (bit_count == 4) {
        Cell_runs<true> runs{output};
        return Walk_runs<true>(stream, size, runs);
    }
    Cell_runs<false> runs{output};
    return Walk_runs<false>(stream, size, runs);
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
