// PNG through libpng: every colour type and depth turned into 8-bit RGB or RGBA rows
// (palettes expanded, grey widened, 16-bit channels rounded, tRNS made alpha; gAMA is
// left alone), the orientation from an eXIf chunk before the pixel data, and rows
// streamed to the receiver as they are decoded (interlaced pictures are assembled
// whole first).
//
// libpng reports errors by a long jump: Png_run holds no object with a destructor,
// and everything it allocates lives in the Png_state of its caller, which releases
// it however the decoding ends.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "picture/buffer.h"
#include "picture/decoder.h"
#include "picture/picture.h"

namespace {

struct Png_state {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::FILE *stream = nullptr;
    bool truncated = false;
    char message[128] = {};
    Picture_status status;
    Picture_info picture;
    Picture_buffer<uint8_t> pixels;     // a row, or the whole picture when interlaced
    Picture_buffer<png_bytep> rows;     // row pointers into pixels (interlaced)

    Png_state(const Png_state &) = delete;
    Png_state &operator=(const Png_state &) = delete;
    Png_state() = default;
    ~Png_state() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

Png_state &State_of(png_structp png) { return *static_cast<Png_state *>(png_get_error_ptr(png)); }

[[noreturn]] void On_error(png_structp png, png_const_charp message) {
    Png_state &state = State_of(png);
    std::snprintf(state.message, sizeof state.message, "%s", message != nullptr ? message : "libpng error");
    png_longjmp(png, 1);
}

void On_warning(png_structp, png_const_charp) {}

void On_read(png_structp png, png_bytep into, png_size_t size) {
    auto &state = *static_cast<Png_state *>(png_get_io_ptr(png));
    if (std::fread(into, 1, size, state.stream) != size) {
        state.truncated = true;
        png_error(png, "file ends early");
    }
}

// Holds no object with a destructor: a libpng error jumps out of it to the setjmp.
bool Png_run(Png_state &s, Picture_receiver &receiver) {
    if (setjmp(png_jmpbuf(s.png)) != 0) {
        return false;
    }
    png_set_read_fn(s.png, &s, On_read);
    // The module's own limit decides on size, with its own message.
    png_set_user_limits(s.png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_read_info(s.png, s.info);

    const png_byte colour_type = png_get_color_type(s.png, s.info);
    const png_byte depth = png_get_bit_depth(s.png, s.info);
    const bool interlaced = png_get_interlace_type(s.png, s.info) != PNG_INTERLACE_NONE;
    s.picture.width = png_get_image_width(s.png, s.info);
    s.picture.height = png_get_image_height(s.png, s.info);
    s.picture.many_colours = colour_type != PNG_COLOR_TYPE_PALETTE && depth >= 8;
#if defined(PNG_eXIf_SUPPORTED)
    png_uint_32 exif_size = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(s.png, s.info, &exif_size, &exif) != 0) {
        s.picture.orientation = Exif_orientation(exif, exif_size);
    }
#endif
    png_set_expand(s.png);
    if (depth == 16) {
        png_set_scale_16(s.png);
    }
    if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(s.png);
    }
    if (interlaced) {
        png_set_interlace_handling(s.png);
    }
    png_read_update_info(s.png, s.info);
    s.picture.channels = static_cast<uint8_t>(png_get_channels(s.png, s.info));
    if (s.picture.channels != 3 && s.picture.channels != 4) {
        std::snprintf(s.message, sizeof s.message, "%d channels after expansion", s.picture.channels);
        return false;
    }
    const std::size_t row_bytes = std::size_t{s.picture.width} * s.picture.channels;
    // zlib's window and libpng's rows, besides the picture's rows.
    s.picture.decoder_bytes = 64 * 1024 + 3 * uint64_t{row_bytes} +
                              (interlaced ? uint64_t{row_bytes + sizeof(png_bytep)} * s.picture.height : 0);

    uint32_t reduction = 1;
    s.status = receiver.plan(s.picture, reduction);
    if (!s.status.ok()) {
        return false;
    }
    s.pixels = Picture_buffer_of<uint8_t>(interlaced ? row_bytes * s.picture.height : row_bytes);
    if (interlaced) {
        s.rows = Picture_buffer_of<png_bytep>(s.picture.height);
    }
    if (!s.pixels || (interlaced && !s.rows)) {
        s.status = {Picture_refusal::No_memory, {}};
        return false;
    }
    s.status = receiver.begin(s.picture.width, s.picture.height);
    if (!s.status.ok()) {
        return false;
    }
    if (interlaced) {
        for (uint32_t y = 0; y < s.picture.height; ++y) {
            s.rows[y] = s.pixels.get() + row_bytes * y;
        }
        png_read_image(s.png, s.rows.get());
        for (uint32_t y = 0; y < s.picture.height; ++y) {
            receiver.row(s.rows[y]);
        }
    } else {
        for (uint32_t y = 0; y < s.picture.height; ++y) {
            png_read_row(s.png, s.pixels.get(), nullptr);
            receiver.row(s.pixels.get());
        }
    }
    return true;
}

}  // namespace

Picture_status Png_decode(const Picture_file &file, Picture_receiver &receiver) {
    Png_state state;
    state.stream = file.stream;
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, On_error, On_warning);
    if (state.png == nullptr) {
        return {Picture_refusal::No_memory, {}};
    }
    state.info = png_create_info_struct(state.png);
    if (state.info == nullptr) {
        return {Picture_refusal::No_memory, {}};
    }
    if (Png_run(state, receiver)) {
        return {};
    }
    if (!state.status.ok()) {
        return state.status;
    }
    if (state.truncated) {
        return {Picture_refusal::Truncated, {}};
    }
    // libpng's own allocations failed ("Out of memory", "Insufficient memory ...").
    if (std::strstr(state.message, "memory") != nullptr) {
        return {Picture_refusal::No_memory, {}};
    }
    return {Picture_refusal::Corrupt, state.message};
}
