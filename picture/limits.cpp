// The limits a picture's header must pass before anything is allocated for it
// (Picture_check_limits in picture/decoder.h).
#include <algorithm>
#include <string>

#include "picture/decoder.h"
#include "picture/picture.h"

Picture_status Picture_check_limits(uint32_t width, uint32_t height, uint32_t row_pixel_bytes, uint64_t decoder_bytes) {
    if (uint64_t{width} * height > Picture_max_pixels) {
        return {Picture_refusal::Too_large, std::to_string(width) + " x " + std::to_string(height)};
    }
    const uint64_t needed = std::max(uint64_t{width} * row_pixel_bytes, decoder_bytes);
    if (needed > Picture_memory_limit()) {
        Picture_status refused{Picture_refusal::Over_limit, {}};
        refused.needed = needed;
        return refused;
    }
    return {};
}
