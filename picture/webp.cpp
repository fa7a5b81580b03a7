// WebP through libwebp: the file read whole (the library decodes from memory),
// decoded into RGB or RGBA once the picture's size has passed the limits, with the
// EXIF orientation of an extended file's EXIF chunk.
#include "picture/decoder.h"

#if defined(KV_PICTURE_HAVE_WEBP)

#include <sys/types.h>
#include <webp/decode.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "picture/buffer.h"

namespace {

uint32_t Le32(const uint8_t *p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The orientation in the EXIF chunk of the RIFF container, if it has one: the
// chunks' headers walked in the file, and that chunk's body read alone.
uint8_t Orientation(std::FILE *stream, uint64_t size) {
    constexpr uint32_t Most_exif = 1 << 16;
    uint64_t at = 12;
    std::array<uint8_t, 8> chunk{};
    while (at + 8 <= size) {
        if (::fseeko(stream, static_cast<off_t>(at), SEEK_SET) != 0 ||
            std::fread(chunk.data(), 1, chunk.size(), stream) != chunk.size()) {
            return 1;
        }
        const uint32_t length = Le32(chunk.data() + 4);
        if (std::memcmp(chunk.data(), "EXIF", 4) == 0) {
            const Picture_buffer<uint8_t> body = Picture_buffer_of<uint8_t>(Most_exif);
            if (!body) {
                return 1;
            }
            const std::size_t got = std::fread(body.get(), 1, std::min(length, Most_exif), stream);
            // Some writers keep JPEG's "Exif\0\0" in front of the TIFF header.
            if (got >= 6 && std::memcmp(body.get(), "Exif\0\0", 6) == 0) {
                return Exif_orientation(body.get() + 6, got - 6);
            }
            return Exif_orientation(body.get(), got);
        }
        at += 8 + uint64_t{length} + (length & 1);
    }
    return 1;
}

}  // namespace

Picture_status Webp_decode(const Picture_file &file, Picture_receiver &receiver) {
    // The features from the file's start; the whole file is read once the picture
    // has passed the limits.
    std::array<uint8_t, 4096> head{};
    const std::size_t got = std::fread(head.data(), 1, head.size(), file.stream);
    WebPBitstreamFeatures features;
    const VP8StatusCode header = WebPGetFeatures(head.data(), got, &features);
    if (header == VP8_STATUS_NOT_ENOUGH_DATA) {
        return {Picture_refusal::Truncated, {}};
    }
    if (header != VP8_STATUS_OK || features.width <= 0 || features.height <= 0) {
        return {Picture_refusal::Corrupt, "WebP header not valid"};
    }
    if (features.has_animation != 0) {
        return {Picture_refusal::Corrupt, "animated WebP not supported"};
    }
    const auto size = static_cast<std::size_t>(std::min<uint64_t>(file.size, SIZE_MAX / 2));
    Picture_info info;
    info.width = static_cast<uint32_t>(features.width);
    info.height = static_cast<uint32_t>(features.height);
    info.channels = features.has_alpha != 0 ? 4 : 3;
    info.orientation = Orientation(file.stream, file.size);
    const std::size_t stride = std::size_t{info.width} * info.channels;
    info.decoder_bytes = uint64_t{size} + uint64_t{stride} * info.height + 256 * 1024;
    uint32_t reduction = 1;
    if (Picture_status status = receiver.plan(info, reduction); !status.ok()) {
        return status;
    }
    const Picture_buffer<uint8_t> data = Picture_buffer_of<uint8_t>(size);
    if (!data) {
        return {Picture_refusal::No_memory, {}};
    }
    if (std::fseek(file.stream, 0, SEEK_SET) != 0 || std::fread(data.get(), 1, size, file.stream) != size) {
        return {Picture_refusal::Truncated, {}};
    }
    const Picture_buffer<uint8_t> pixels = Picture_buffer_of<uint8_t>(stride * info.height);
    if (!pixels) {
        return {Picture_refusal::No_memory, {}};
    }
    const std::size_t bytes = stride * info.height;
    const uint8_t *decoded = info.channels == 4
                                 ? WebPDecodeRGBAInto(data.get(), size, pixels.get(), bytes, static_cast<int>(stride))
                                 : WebPDecodeRGBInto(data.get(), size, pixels.get(), bytes, static_cast<int>(stride));
    if (decoded == nullptr) {
        return {Picture_refusal::Corrupt, "WebP data not valid"};
    }
    if (Picture_status status = receiver.begin(info.width, info.height); !status.ok()) {
        return status;
    }
    for (uint32_t y = 0; y < info.height; ++y) {
        receiver.row(pixels.get() + stride * y);
    }
    return {};
}

#else

Picture_status Webp_decode(const Picture_file &, Picture_receiver &) { return {Picture_refusal::Unsupported, "WebP"}; }

#endif
