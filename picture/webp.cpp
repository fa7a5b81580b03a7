// WebP through libwebp: the file read whole (the library decodes from memory) once
// the picture's size has passed the limits, decoded into RGB or RGBA at the
// reduction the receiver asks for by libwebp's own scaling (an area average while
// it decodes), so a large photo never exists whole; with the EXIF orientation of an
// extended file's EXIF chunk.
//
// What libwebp keeps whatever the reduction: the file, and for a lossless picture
// (or lossless alpha) its pixels at full size, 4 bytes each, and an alpha plane;
// counted in the picture's memory before anything is read.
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

// The file's first bytes, read for its features: a simple file's header lies in its
// first 30 bytes, an extended file's size and flags in its VP8X chunk at its start.
constexpr std::size_t Head_bytes = 4096;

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

// Memory libwebp takes for the picture beside the file and its output, generously:
// a lossy picture's rows of macroblocks; the whole-size pixels of a lossless
// picture, 4 bytes each (its back references reach any earlier pixel); for alpha
// beside lossy colour, the alpha plane and its lossless decoding's whole-size
// pixels, 5 bytes a pixel in all (a 12-megapixel picture with alpha takes 61 MiB).
// An extended file whose picture chunk lies past the bytes read (after a large ICC
// profile or alpha chunk) is of a form not known yet: counted as lossless.
uint64_t Library_bytes(const WebPBitstreamFeatures &f) {
    const uint64_t pixels = uint64_t(f.width) * uint64_t(f.height);
    uint64_t bytes = 256 * 1024 + uint64_t(f.width) * 128 + pixels / 16;
    if (f.has_alpha != 0 && f.format != 2) {
        bytes += pixels * 5;
    } else if (f.format != 1) {
        bytes += pixels * 4;
    }
    return bytes;
}

// The file's `size` bytes read whole and decoded by `config` (its features and
// options set) into `height` rows of `stride` bytes at `pixels`.
Picture_status Decode(std::FILE *stream, std::size_t size, WebPDecoderConfig &config, uint8_t *pixels, std::size_t stride,
                      uint32_t height) {
    const Picture_buffer<uint8_t> data = Picture_buffer_of<uint8_t>(size);
    if (!data) {
        return {Picture_refusal::No_memory, {}};
    }
    if (std::fseek(stream, 0, SEEK_SET) != 0 || std::fread(data.get(), 1, size, stream) != size) {
        return {Picture_refusal::Truncated, {}};
    }
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels;
    config.output.u.RGBA.stride = static_cast<int>(stride);
    config.output.u.RGBA.size = stride * height;
    const VP8StatusCode decoded = WebPDecode(data.get(), size, &config);
    WebPFreeDecBuffer(&config.output);
    if (decoded == VP8_STATUS_OUT_OF_MEMORY) {
        return {Picture_refusal::No_memory, {}};
    }
    // A file that ends early (the library tells it from the RIFF and chunk sizes).
    if (decoded == VP8_STATUS_NOT_ENOUGH_DATA || decoded == VP8_STATUS_SUSPENDED) {
        return {Picture_refusal::Truncated, {}};
    }
    if (decoded != VP8_STATUS_OK) {
        return {Picture_refusal::Corrupt, "WebP data not valid"};
    }
    return {};
}

}  // namespace

Picture_status Webp_decode(const Picture_file &file, Picture_receiver &receiver) {
    WebPDecoderConfig config;
    if (WebPInitDecoderConfig(&config) == 0) {
        return {Picture_refusal::Corrupt, "libwebp's version does not match"};
    }
    std::array<uint8_t, Head_bytes> head{};
    const std::size_t got = std::fread(head.data(), 1, head.size(), file.stream);
    const VP8StatusCode header = WebPGetFeatures(head.data(), got, &config.input);
    const WebPBitstreamFeatures &features = config.input;
    if (header == VP8_STATUS_NOT_ENOUGH_DATA) {
        return {Picture_refusal::Truncated, {}};
    }
    if (header != VP8_STATUS_OK || features.width <= 0 || features.height <= 0) {
        return {Picture_refusal::Corrupt, "WebP header not valid"};
    }
    if (features.has_animation != 0) {
        return {Picture_refusal::Not_supported, "animated WebP"};
    }
    const auto size = static_cast<std::size_t>(std::min<uint64_t>(file.size, SIZE_MAX / 2));
    Picture_info info;
    info.width = static_cast<uint32_t>(features.width);
    info.height = static_cast<uint32_t>(features.height);
    info.channels = features.has_alpha != 0 ? 4 : 3;
    info.orientation = Orientation(file.stream, file.size);
    info.most_reduction = 8;
    info.kept_bytes_a_pixel = info.channels;
    info.decoder_bytes = uint64_t{size} + Library_bytes(features);
    // Before the file is read whole and libwebp allocates: its rows hold 4 bytes a
    // pixel (ARGB) at full width.
    if (Picture_status status = Picture_check_limits(info.width, info.height, 4, info.decoder_bytes); !status.ok()) {
        return status;
    }
    uint32_t reduction = 1;
    if (Picture_status status = receiver.plan(info, reduction); !status.ok()) {
        return status;
    }
    const uint32_t width = (info.width + reduction - 1) / reduction;
    const uint32_t height = (info.height + reduction - 1) / reduction;
    const std::size_t stride = std::size_t{width} * info.channels;
    config.options.use_scaling = reduction > 1 ? 1 : 0;
    config.options.scaled_width = static_cast<int>(width);
    config.options.scaled_height = static_cast<int>(height);
    config.output.colorspace = info.channels == 4 ? MODE_RGBA : MODE_RGB;
    const Picture_buffer<uint8_t> pixels = Picture_buffer_of<uint8_t>(stride * height);
    if (!pixels) {
        return {Picture_refusal::No_memory, {}};
    }
    // The file's bytes are given back once decoded, before the receiver allocates
    // its own buffers: the two never take memory at once.
    if (Picture_status status = Decode(file.stream, size, config, pixels.get(), stride, height); !status.ok()) {
        return status;
    }
    if (Picture_status status = receiver.begin(width, height); !status.ok()) {
        return status;
    }
    for (uint32_t y = 0; y < height; ++y) {
        receiver.row(pixels.get() + stride * y);
    }
    return {};
}

#else

Picture_status Webp_decode(const Picture_file &, Picture_receiver &) { return {Picture_refusal::Unsupported, "WebP"}; }

#endif
