#pragma once
// A small PNG writer for test pictures and fuzz seeds: the chunks laid out as
// given, the pixel data in stored (uncompressed) deflate blocks, so that headers
// can declare what their data does not hold and chunks of any kind can be added.
#include <cstdint>
#include <string>
#include <vector>

// One chunk: length, type, data, CRC.
std::string Png_chunk(const std::string &type, const std::string &data);

struct Png_picture {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t depth = 8;
    uint8_t colour_type = 2;   // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
    std::string before_data;   // chunks between IHDR and IDAT (Png_chunk's)
    // The filtered rows (each a filter byte and the row's bytes), deflated as
    // stored blocks into one IDAT; may be shorter than the header says.
    std::string rows;
};

// The file's bytes: signature, IHDR, before_data, IDAT, IEND.
std::string Png_bytes(const Png_picture &picture);
