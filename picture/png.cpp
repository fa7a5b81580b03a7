// PNG through libpng: every colour type and depth turned into 8-bit RGB or RGBA rows
// (palettes expanded, grey widened, 16-bit channels rounded, tRNS made alpha; gAMA is
// left alone), the orientation from an eXIf chunk before the pixel data, and rows
// streamed to the receiver as they are decoded (interlaced pictures are assembled
// whole first).
//
// The header's figures are checked against the limits before libpng is given the
// file, since libpng allocates its rows for the declared width as soon as the
// header is read; every chunk the module does not use (text, colour profiles, ...)
// is skipped unread, never inflated or kept.
//
// libpng reports errors by a long jump: Png_run holds no object with a destructor,
// and everything it allocates lives in the Png_state of its caller, which releases
// it however the decoding ends.
#include <png.h>

#include <array>
#include <csetjmp>
#include <cstring>

#include "picture/buffer.h"
#include "picture/decoder.h"

namespace {

// The most of a chunk read into memory: an eXIf chunk is read whole up to this
// (as much as a JPEG's EXIF segment can hold); longer chunks are skipped.
constexpr uint32_t Most_chunk = 64 * 1024;

// zlib's window and state while the pixel data is inflated.
constexpr uint64_t Inflate_bytes = 64 * 1024;

// The IHDR chunk's figures, which libpng is about to allocate for.
struct Png_header {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t depth = 0;
};

uint32_t Be32(const uint8_t *p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// The IHDR chunk that starts every PNG after its signature, read before libpng
// reads it (the stream is put back at the start); false when the file does not
// start with one, which libpng then reports in its own words.
bool Read_header(std::FILE *stream, Png_header &header) {
    std::array<uint8_t, 8 + 8 + 13> bytes{};
    const bool got = std::fread(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    std::rewind(stream);
    if (!got || Be32(&bytes[8]) != 13 || std::memcmp(&bytes[12], "IHDR", 4) != 0) {
        return false;
    }
    header.width = Be32(&bytes[16]);
    header.height = Be32(&bytes[20]);
    header.depth = bytes[24];
    return true;
}

// The most bytes a pixel takes in libpng's rows once expanded (16-bit grey and
// alpha widened to RGBA: 8), and what libpng allocates for the picture: two such
// rows (the row and the one before it, for the filters) and the inflater.
uint32_t Library_pixel_bytes(const Png_header &header) { return header.depth == 16 ? 8 : 4; }
uint64_t Library_bytes(const Png_header &header) {
    return Inflate_bytes + Most_chunk + 2 * (uint64_t{header.width} * Library_pixel_bytes(header) + 64);
}

struct Png_state {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::FILE *stream = nullptr;
    bool truncated = false;
    char message[128] = {};
    Png_header header;
    Picture_status status;
    Picture_info picture;
    Picture_buffer<uint8_t> pixels;     // a row, or the whole picture when interlaced
    Picture_buffer<png_bytep> rows;     // row pointers into pixels (interlaced)
    std::array<uint8_t, 256 * 4> palette{};  // RGBA, for a palette picture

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

// Every chunk but the few libpng needs to decode comes here (up to Most_chunk
// long; longer ones are skipped unread): the orientation is taken from eXIf, the
// rest is dropped.
int On_chunk(png_structp png, png_unknown_chunkp chunk) {
    auto &state = *static_cast<Png_state *>(png_get_user_chunk_ptr(png));
    if (std::memcmp(chunk->name, "eXIf", 4) == 0 && state.picture.orientation == 1) {
        state.picture.orientation = Exif_orientation(chunk->data, chunk->size);
    }
    return 1;  // handled: libpng keeps nothing of it
}

// A palette picture's colours as libpng would expand them: entries past the PLTE
// chunk's black, alpha from tRNS (opaque past it).
void Read_palette(Png_state &s) {
    png_colorp colours = nullptr;
    int count = 0;
    png_bytep alphas = nullptr;
    int alpha_count = 0;
    if (png_get_PLTE(s.png, s.info, &colours, &count) == 0) {
        return;  // libpng refuses a palette picture without one
    }
    png_get_tRNS(s.png, s.info, &alphas, &alpha_count, nullptr);
    for (int i = 0; i < 256; ++i) {
        uint8_t *entry = &s.palette[4 * static_cast<std::size_t>(i)];
        if (i < count) {
            entry[0] = colours[i].red;
            entry[1] = colours[i].green;
            entry[2] = colours[i].blue;
        }
        entry[3] = alphas != nullptr && i < alpha_count ? alphas[i] : 255;
    }
    s.picture.palette = s.palette.data();
}

// Holds no object with a destructor: a libpng error jumps out of it to the setjmp.
bool Png_run(Png_state &s, Picture_receiver &receiver) {
    if (setjmp(png_jmpbuf(s.png)) != 0) {
        return false;
    }
    png_set_read_fn(s.png, &s, On_read);
    // The module's own limit decides on size, with its own message.
    png_set_user_limits(s.png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_set_chunk_malloc_max(s.png, Most_chunk);
    // All but IHDR, PLTE, tRNS, IDAT and IEND, known to libpng or not, go to
    // On_chunk instead of being decoded (text inflated, profiles checked, ...).
    png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_read_user_chunk_fn(s.png, &s, On_chunk);
    png_read_info(s.png, s.info);

    const png_byte colour_type = png_get_color_type(s.png, s.info);
    const png_byte depth = png_get_bit_depth(s.png, s.info);
    const bool interlaced = png_get_interlace_type(s.png, s.info) != PNG_INTERLACE_NONE;
    s.picture.width = png_get_image_width(s.png, s.info);
    s.picture.height = png_get_image_height(s.png, s.info);
    s.picture.many_colours = colour_type != PNG_COLOR_TYPE_PALETTE && depth >= 8;
    const bool alpha = (colour_type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(s.png, s.info, PNG_INFO_tRNS) != 0;
    s.picture.channels = alpha ? 4 : 3;
    if (colour_type == PNG_COLOR_TYPE_PALETTE) {
        Read_palette(s);
    }
    const uint64_t row_bytes = uint64_t{s.picture.width} * s.picture.channels;
    // libpng's rows and ours, besides the receiver's.
    s.picture.decoder_bytes =
        Library_bytes(s.header) + row_bytes + (interlaced ? (row_bytes + sizeof(png_bytep)) * s.picture.height : 0);

    // Planned before libpng's rows are allocated (png_read_update_info).
    uint32_t reduction = 1;
    s.status = receiver.plan(s.picture, reduction);
    if (!s.status.ok()) {
        return false;
    }
    const bool indexed = s.picture.palette != nullptr && receiver.indexed();
    if (indexed) {
        png_set_packing(s.png);  // an index a byte
    } else {
        png_set_expand(s.png);
    }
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
    if (png_get_channels(s.png, s.info) != (indexed ? 1 : s.picture.channels)) {
        std::snprintf(s.message, sizeof s.message, "%d channels after expansion", png_get_channels(s.png, s.info));
        return false;
    }
    // Within the memory limit, so within a size_t.
    const auto row = static_cast<std::size_t>(row_bytes);
    s.pixels = Picture_buffer_of<uint8_t>(interlaced ? row * s.picture.height : row);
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
            s.rows[y] = s.pixels.get() + row * y;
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
    if (Read_header(file.stream, state.header)) {
        if (Picture_status refused =
                Picture_check_limits(state.header.width, state.header.height, Library_pixel_bytes(state.header),
                                     Library_bytes(state.header));
            !refused.ok()) {
            return refused;
        }
    }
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
