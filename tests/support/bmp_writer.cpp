/*
 * Turns a Bmp_picture into the bytes of a BMP file. Bmp_bytes first settles the pixel data (given
 * bytes, an RLE stream or padded rows), then appends headers, masks and palette, and last patches
 * in the data offset and the file size, which are known only once the parts before them are laid
 * out. Both encoders walk the stored rows, map each to its canvas row with Stored_row and read it
 * through Pixel. Most fields are written as given, without checks against each other, which is how
 * faulty files are made.
 */
#include "tests/support/bmp_writer.h"

#include <cstdlib>
#include <fstream>

namespace {

void Put16(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// The low half goes first, so the result is little-endian: 0x11223344 becomes 44 33 22 11.
void Put32(std::vector<uint8_t> &out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Overwrites four bytes that must already exist, so the fields are appended as zeros first.
void Set32(std::vector<uint8_t> &out, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// Widened to 64 bits because the absolute value of the lowest int32_t does not fit in 32 bits.
uint32_t Rows(const Bmp_picture &p) { return static_cast<uint32_t>(std::abs(static_cast<int64_t>(p.height))); }

// Positions past the end of `pixels` read as 0, so a picture with few or no pixels still yields
// full rows.
uint32_t Pixel(const Bmp_picture &p, uint32_t x, uint32_t y) {
    const std::size_t i = std::size_t{y} * static_cast<uint32_t>(p.width) + x;
    return i < p.pixels.size() ? p.pixels[i] : 0;
}

// Canvas row of the n-th stored row.
uint32_t Stored_row(const Bmp_picture &p, uint32_t n) { return p.height < 0 ? n : Rows(p) - 1 - n; }

std::vector<uint8_t> Uncompressed(const Bmp_picture &p) {
    std::vector<uint8_t> out;
    if (p.width < 0) {
        return out;  // no rows for a negative width
    }
    const auto width = static_cast<uint32_t>(p.width);
    // Rows are rounded up to whole 4-byte words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
    // gives 4 words, so 16 bytes.
    const uint32_t stride = (width * p.bit_count + 31) / 32 * 4;
    for (uint32_t n = 0; n < Rows(p); ++n) {
        std::vector<uint8_t> row(stride, 0);
        const uint32_t y = Stored_row(p, n);
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t v = Pixel(p, x, y);
            switch (p.bit_count) {
            // The leftmost pixel takes the highest bit: x = 10 lands in byte 1, shifted left by 5.
            case 1: row[x / 8] |= static_cast<uint8_t>((v & 1) << (7 - x % 8)); break;
            case 4: row[x / 2] |= static_cast<uint8_t>((v & 0xF) << (x % 2 == 0 ? 4 : 0)); break;
            case 8: row[x] = static_cast<uint8_t>(v); break;
            default:
                for (uint32_t b = 0; b < p.bit_count / 8u; ++b) {
                    row[x * (p.bit_count / 8u) + b] = b < 4 ? static_cast<uint8_t>(v >> (8 * b)) : 0;
                }
            }
        }
        // Cuts the last row to the bytes its pixels need; the 16-byte row of 5 pixels at 24 bits
        // shrinks to 15.
        if (n + 1 == Rows(p) && !p.last_row_padded) {
            row.resize((width * p.bit_count + 7) / 8);
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

}  // namespace

std::vector<uint8_t> Bmp_rle_stream(const Bmp_picture &p) {
    std::vector<uint8_t> out;
    if (p.width < 0) {
        return out;
    }
    const bool four = p.compression == 2;
    const auto width = static_cast<uint32_t>(p.width);
    for (uint32_t n = 0; n < Rows(p); ++n) {
        const uint32_t y = Stored_row(p, n);
        uint32_t x = 0;
        while (x < width) {
            uint32_t same = 1;
            while (x + same < width && same < 255 && Pixel(p, x + same, y) == Pixel(p, x, y)) {
                ++same;
            }
            // An absolute run cannot be shorter than 3, as the counts 0, 1 and 2 after a zero byte
            // are the end-of-row, end-of-picture and delta codes. One or two differing pixels at
            // the row's end therefore become encoded runs of length 1.
            if (same >= 2 || width - x < 3) {
                // Encoded run; RLE4 repeats one index in both nibbles.
                const uint32_t v = Pixel(p, x, y);
                out.push_back(static_cast<uint8_t>(same));
                out.push_back(static_cast<uint8_t>(four ? (v & 0xF) * 0x11 : v));
                x += same;
                continue;
            }
            // Absolute run up to the next repeat.
            uint32_t count = 1;
            // Stops before a pixel that equals its successor, leaving it to an encoded run. For a
            // row 1 2 3 3 the count stops at 2, is raised to 3 below, and the last 3 follows as a
            // run of 1.
            while (x + count < width && count < 255 &&
                   (x + count + 1 >= width || Pixel(p, x + count, y) != Pixel(p, x + count + 1, y))) {
                ++count;
            }
            if (count < 3) {
                count = 3;  // the shortest absolute run; width - x >= 3 here
            }
            out.push_back(0);
            out.push_back(static_cast<uint8_t>(count));
            std::vector<uint8_t> bytes;
            for (uint32_t k = 0; k < count; ++k) {
                const uint32_t v = Pixel(p, x + k, y);
                if (!four) {
                    bytes.push_back(static_cast<uint8_t>(v));
                } else if (k % 2 == 0) {
                    bytes.push_back(static_cast<uint8_t>((v & 0xF) << 4));
                } else {
                    bytes.back() |= static_cast<uint8_t>(v & 0xF);
                }
            }
            // Absolute runs fill whole 16-bit words: 5 RLE4 pixels take 3 bytes and get one zero
            // byte, which the count does not include.
            if (bytes.size() % 2 != 0) {
                bytes.push_back(0);
            }
            out.insert(out.end(), bytes.begin(), bytes.end());
            x += count;
        }
        out.push_back(0);
        out.push_back(0);
    }
    out.push_back(0);
    out.push_back(1);
    return out;
}

std::vector<uint8_t> Bmp_bytes(const Bmp_picture &p) {
    std::vector<uint8_t> data;
    // Given data wins over `pixels` and the compression, even when it is an empty vector.
    if (p.data) {
        data = *p.data;
    } else if (p.compression == 1 || p.compression == 2) {
        data = Bmp_rle_stream(p);
    } else {
        data = Uncompressed(p);
    }

    std::vector<uint8_t> out;
    out.push_back(p.signature[0]);
    out.push_back(p.signature[1]);
    Put32(out, 0);  // file size, set below
    Put32(out, 0);
    Put32(out, 0);  // data offset, set below
    Put32(out, p.header_size);
    const bool os2 = p.header_size == 12;
    if (os2) {
        // Only the low 16 bits are kept here, so a height of -2 is stored as 0xFFFE.
        Put16(out, static_cast<uint32_t>(p.width));
        Put16(out, static_cast<uint32_t>(p.height));
        Put16(out, 1);
        Put16(out, p.bit_count);
    } else {
        Put32(out, static_cast<uint32_t>(p.width));
        Put32(out, static_cast<uint32_t>(p.height));
        Put16(out, 1);
        Put16(out, p.bit_count);
        Put32(out, p.compression);
        Put32(out, static_cast<uint32_t>(data.size()));
        Put32(out, 2835);  // 72 dpi
        Put32(out, 2835);
        Put32(out, p.colours_used.value_or(static_cast<uint32_t>(p.palette.size())));
        Put32(out, 0);
        // A header of 40 bytes or 52 bytes gets three masks, one of 56 or more also the alpha
        // mask.
        if (p.header_size > 40 || p.compression == 3) {
            for (std::size_t i = 0; i < (p.header_size >= 56 ? 4u : 3u); ++i) {
                Put32(out, p.masks[i]);
            }
        }
        if (p.header_size >= 108) {
            Put32(out, 0x73524742);  // 'sRGB'
        }
        // Brings the header to its declared size, with zeros for fields not written above: a
        // 124-byte header ends at byte 138. The extra 12 keep the three masks that follow a
        // 40-byte header.
        out.resize(14 + p.header_size + (p.header_size == 40 && p.compression == 3 ? 12 : 0), 0);
    }
    for (const Bmp_rgb &c : p.palette) {
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        if (!os2) {
            out.push_back(0);
        }
    }
    const uint32_t offset = p.data_offset.value_or(static_cast<uint32_t>(out.size()));
    // A larger offset opens a gap of zeros before the data. A smaller one is stored as it is and
    // moves nothing, so it then points into the headers or palette.
    if (offset > out.size()) {
        out.resize(offset, 0);
    }
    Set32(out, 10, offset);
    out.insert(out.end(), data.begin(), data.end());
    Set32(out, 2, static_cast<uint32_t>(out.size()));
    return out;
}

bool Bmp_write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

Bmp_picture Bmp_make(int32_t width, int32_t height, uint16_t bit_count, uint32_t header_size, uint32_t compression) {
    Bmp_picture p;
    p.width = width;
    p.height = height;
    p.bit_count = bit_count;
    p.header_size = header_size;
    p.compression = compression;
    return p;
}
