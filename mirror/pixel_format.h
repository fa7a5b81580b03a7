#pragma once
// Pixels as a source stores them (16, 24 or 32 bits, each channel a run of bits
// at some place) converted to 8-bit red, green and blue.
#include <cstdint>
#include <string>

struct Pixel_format {
    uint32_t bits = 32;  // bits a pixel: 16, 24 or 32
    // Each channel's lowest bit and its width, in the pixel read as a number.
    uint32_t red_shift = 16, red_bits = 8;
    uint32_t green_shift = 8, green_bits = 8;
    uint32_t blue_shift = 0, blue_bits = 8;
    bool big_endian = false;  // the pixel's bytes stored most significant first
};

// The format of a channel mask (0xF800 ...): false when its bits are not one run,
// or it is empty or wider than 16 bits.
bool Pixel_channel_of_mask(uint64_t mask, uint32_t &shift, uint32_t &bits);

// The formats of --fb-geometry: 16 RGB565, 24 and 32 bits with blue in the first
// byte (as Linux framebuffers store them, XRGB8888 and RGB888 of DRM's names).
Pixel_format Pixel_format_of_depth(uint32_t bits);

// Whether the mirror can read it: false with the reason.
bool Pixel_format_usable(const Pixel_format &format, std::string &why);

// `count` pixels from `in` (stored as `format` says) to 3 bytes each at `out`.
void Pixel_row_to_rgb(const Pixel_format &format, const uint8_t *in, uint32_t count, uint8_t *out);
