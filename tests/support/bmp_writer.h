#pragma once
// A small BMP writer for test pictures and fuzz seeds: every header form, depth and
// compression the loader reads, with hooks to write files that are wrong on purpose.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Bmp_rgb {
    uint8_t r, g, b;
};

struct Bmp_picture {
    int32_t width = 0;             // biWidth, pixels
    int32_t height = 0;            // biHeight, pixels; negative: rows stored top row first
    uint16_t bit_count = 24;
    uint32_t header_size = 40;     // 12 (OS/2), 40, 52, 56, 108 or 124
    uint32_t compression = 0;      // 0 RGB, 1 RLE8, 2 RLE4, 3 bitfields
    std::vector<Bmp_rgb> palette;  // 4-byte entries, 3-byte for OS/2
    std::optional<uint32_t> colours_used;  // biClrUsed; palette.size() when not given
    // Red, green, blue, alpha: after a 40-byte header when compression is 3, and
    // inside the larger headers always (as some writers do for any compression).
    std::array<uint32_t, 4> masks{};
    // |height| rows of `width`, top row first: palette indices, or the stored pixel
    // value (16 and 32 bits: the little-endian word; 24 bits: 0xRRGGBB).
    std::vector<uint32_t> pixels;
    // When set, written as the pixel data in place of `pixels` (RLE streams, faults).
    std::optional<std::vector<uint8_t>> data;
    bool last_row_padded = true;
    std::optional<uint32_t> data_offset;   // bfOffBits; right after the palette when not given
    std::array<uint8_t, 2> signature{'B', 'M'};
};

// The file's bytes. With compression 1 or 2 and no `data`, the pixels are encoded
// as RLE8 / RLE4 (repeats as encoded runs, the rest as absolute runs, a row end
// after every row and the end-of-picture mark).
std::vector<uint8_t> Bmp_bytes(const Bmp_picture &picture);

// The RLE stream Bmp_bytes writes for a picture of compression 1 or 2.
std::vector<uint8_t> Bmp_rle_stream(const Bmp_picture &picture);

// Writes bytes to `path`; returns false on failure.
bool Bmp_write_file(const std::string &path, const std::vector<uint8_t> &bytes);

// A picture of the given size and form, its pixels all 0 and no palette.
Bmp_picture Bmp_make(int32_t width, int32_t height, uint16_t bit_count, uint32_t header_size = 40,
                     uint32_t compression = 0);
