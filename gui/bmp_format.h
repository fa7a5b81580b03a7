#pragma once
// The picture loader's inner pieces, shared by its source files and its fuzz target:
// the BMP headers read into a form, the checks that turn a form into a layout the
// decoder can trust, the colour conversions and the RLE decoder.
//
// All sizes are bytes and all positions are byte offsets from the file's start,
// unless a name says pixels.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>

// Largest span the loader reads at the file's start in one go: file header, the
// largest info header and a full palette of 256 four-byte entries.
inline constexpr std::size_t Bmp_header_block = 14 + 124 + 12 + 256 * 4;

// Values of biCompression the loader knows.
enum class Bmp_compression : uint32_t { Rgb = 0, Rle8 = 1, Rle4 = 2, Bitfields = 3 };

// Why a file is refused; each has its own message (see Bmp_show_stream).
enum class Bmp_refusal {
    None,
    Not_bmp,           // no "BM" at the start
    Header_size,       // biSize other than 12, 40, 52, 56, 108, 124
    Short_file,        // file too short for its headers, palette or pixels, or a read failed
    Compression,       // unknown compression, or one that does not fit the bit count
    Bit_count,         // not 1, 4, 8, 16, 24 or 32
    Width,             // negative width
    Too_large,         // wider or taller than the canvas
    Rle_top_down,      // compressed rows stored top row first (the format forbids it)
    Data_offset,       // bfOffBits inside the headers and palette, or past the file's end
    Rle_unfinished,    // the compressed stream ends before its end-of-picture mark
    No_memory,         // the working buffer cannot be obtained
};

// The header fields as the file holds them.
struct Bmp_form {
    uint32_t header_size = 0;   // biSize: 12 for the OS/2 form
    int32_t width = 0;          // biWidth, pixels
    int32_t height = 0;         // biHeight, pixels; negative: rows stored top row first
    uint16_t bit_count = 0;     // biBitCount
    uint32_t compression = 0;   // biCompression
    uint32_t colours_used = 0;  // biClrUsed
    uint32_t data_offset = 0;   // bfOffBits: where the pixel data starts
};

// One colour channel of a direct-colour pixel: (pixel & mask) >> shift, then
// widened or narrowed to 8 bits.
struct Bmp_channel {
    uint32_t mask = 0;
    uint8_t shift = 0;
    uint8_t left = 0;   // 8-bit value = channel << left (channels narrower than 8 bits)
    uint8_t right = 0;  // 8-bit value = channel >> right (channels wider than 8 bits)
};

// Everything the decoder needs, checked against the file's size and the canvas.
struct Bmp_layout {
    uint16_t width = 0;            // pixels
    uint16_t rows = 0;             // pixels
    bool top_down = false;         // first stored row is the picture's top row
    uint16_t bit_count = 0;
    Bmp_compression compression = Bmp_compression::Rgb;
    uint32_t palette_at = 0;       // offset of the first palette entry
    uint32_t palette_entries = 0;  // entries the file holds (0 for direct colour)
    uint32_t palette_entry_size = 4;
    std::array<Bmp_channel, 3> channels{};  // red, green, blue (direct colour)
    uint32_t stride = 0;           // bytes from one stored row to the next
    uint32_t row_bytes = 0;        // bytes a row's pixels take, without padding
    uint32_t data_offset = 0;
    uint32_t data_size = 0;        // bytes of pixel data read (the stream, for RLE)
    uint32_t data_in_file = 0;     // bytes the pixel data takes in the file
};

// Direct-colour masks whose conversion to RGB565 is a few fixed shifts; any other
// masks take the general channel arithmetic, which gives the same colours for
// these three but costs variable shifts on every pixel.
enum class Bmp_direct_form { Rgb888, Rgb555, Rgb565, Other };

// The form of a layout's channel masks.
Bmp_direct_form Bmp_direct_form_of(const Bmp_layout &layout);

// RGB565 from 8-bit components: the top 5, 6 and 5 bits.
constexpr uint16_t Bmp_rgb565(uint32_t red, uint32_t green, uint32_t blue) {
    return static_cast<uint16_t>(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
}

// The channel that `mask` selects. Channels are widened by shifting alone (no bit
// replication), so the 5-5-5 form gives green in the upper five bits of RGB565's
// six-bit field, and F800/07E0/001F gives back RGB565 unchanged.
Bmp_channel Bmp_channel_of(uint32_t mask);

// 8-bit value of a channel in a pixel.
constexpr uint32_t Bmp_channel_value(const Bmp_channel &c, uint32_t pixel) {
    return (((pixel & c.mask) >> c.shift) << c.left) >> c.right;
}

// Reads the form from the first `size` bytes of the file. Refuses Not_bmp,
// Header_size or Short_file.
Bmp_refusal Bmp_read_form(const uint8_t *block, std::size_t size, Bmp_form &form);

// Checks a form against the file (its first `size` bytes are in `block`, its whole
// length is `file_size`) and the canvas size in pixels, and lays it out.
Bmp_refusal Bmp_check_form(const Bmp_form &form, const uint8_t *block, std::size_t size, uint64_t file_size,
                           uint16_t canvas_width, uint16_t canvas_height, Bmp_layout &layout);

// Bytes of the compressed stream worth reading for a picture of this size: twice
// what the most wasteful well-formed stream needs, so a huge file cannot exhaust
// memory.
uint64_t Bmp_rle_limit(uint16_t width, uint16_t rows);

// Marks an entry of the RLE output that a run has set; unmarked entries keep the
// canvas as it was.
inline constexpr uint32_t Bmp_pixel_set = 0x10000;

// Decodes an RLE8 (bit_count 8) or RLE4 (bit_count 4) stream of `size` bytes into
// `out`, width x rows entries with the canvas's top row first: each entry is
// Bmp_pixel_set | colours[index] where a run put a pixel, else 0 (the loader's
// colours are in canvas byte order). Pixels past the width or above the top row
// are dropped. Returns false when the stream ends before its end-of-picture mark.
bool Bmp_decode_rle(const uint8_t *stream, std::size_t size, uint16_t bit_count, uint16_t width, uint16_t rows,
                    const std::array<uint16_t, 256> &colours, uint32_t *out);

// The fast decoders of a picture whose runs draw every pixel: an RLE8 stream of
// `size` bytes into palette indices (a byte a pixel), an RLE4 stream into stored
// colours (colours[index], canvas byte order); out holds width x rows entries, the
// top row first. Each sets the entries of the pixels its runs put, and may also
// set entries past a run's end in its row (the runs that follow set theirs);
// entries no run reaches keep what they held. Pixels past the width or above the
// top row are dropped. `drawn` is set to the number of pixels the runs put (no
// pixel is put twice, so every entry holds its pixel's index or colour when it is
// width x rows; else decode with Bmp_decode_rle). Returns false when the stream
// ends before its end-of-picture mark.
bool Bmp_decode_rle8_indices(const uint8_t *stream, std::size_t size, uint32_t width, uint32_t rows, uint8_t *out,
                             std::size_t &drawn);
bool Bmp_decode_rle4_stored(const uint8_t *stream, std::size_t size, uint32_t width, uint32_t rows,
                            const std::array<uint16_t, 256> &colours, uint16_t *out, std::size_t &drawn);

// Draws what Bmp_decode_rle gave for the picture of `layout`: where it lands on the
// panel, as one area; else row by row, top row first, each run of drawn pixels
// through the span writer. Pixels no run drew are left as they are.
void Bmp_draw_rle(const Bmp_layout &layout, const uint32_t *cells);

// Pixels of a row that go to the span writer at a time, where a picture does not
// land on the panel whole.
inline constexpr uint16_t Bmp_span_chunk = 256;

// A picture the loader's front end has read and checked, as it hands it to a
// drawing: every value the drawing reads is inside the buffers given here.
struct Bmp_pixels {
    const Bmp_layout &layout;
    const std::array<uint16_t, 256> &colours;  // the palette in canvas byte order; entries past the file's are 0
    const uint8_t *rows;       // uncompressed: the stored rows, layout.stride apart, in the file's order
    const uint8_t *indices;    // RLE8 whose runs draw every pixel: its palette indices, top row first
    const uint16_t *stored;    // RLE4 whose runs draw every pixel: its stored colours, top row first
    const uint32_t *cells;     // RLE with pixels no run draws: what Bmp_decode_rle gave, top row first
    const uint8_t *stream;     // RLE: the compressed stream, known to end in its end mark
    std::size_t stream_size;
};

// Draws a picture onto the canvas, every pixel with the meaning of Gui_set_pix.
using Bmp_draw = void (*)(const Bmp_pixels &picture);

// The loader's drawing: whole pictures through the canvas's area writer, the rest
// through its span writer (gui/bmp_draw.cpp).
void Bmp_draw_picture(const Bmp_pixels &picture);

// The loader's front end, everything but the drawing: reads the picture in `fd`, a
// regular file of `file_size` bytes (read by position, not closed), prints the
// header and palette lines, checks it, reads its pixel data (and decodes an RLE
// stream, which must be whole) and hands it to `draw`. Prints why it refuses a
// file. Returns 0 when drawn (or empty), -1 when refused, with the canvas unchanged.
int Bmp_load_file(int fd, uint64_t file_size, Bmp_draw draw);

// Gui_show_bmp's opening of `path`: a regular file, or "open bmp file failed\r" and
// -1; then "open file %s sucess\r\n" and Bmp_load_file with `draw`.
int Bmp_load_path(const char *path, Bmp_draw draw);

// Gui_show_bmp after the file is open: Bmp_load_file with the loader's drawing.
int Bmp_show_file(int fd, uint64_t file_size);

// The loader's working buffers come from the C allocator, where a failure is a null
// pointer: the nothrow operator new of libstdc++ throws and catches inside, and
// ends the process when not even the exception can be allocated.
// Bmp_allocate is std::malloc (gui/bmp_buffer.cpp, alone in its file so that a
// test can link a failing one in its place).
void *Bmp_allocate(std::size_t bytes);

struct Bmp_free {
    void operator()(void *p) const noexcept { std::free(p); }
};
template <class T>
using Bmp_buffer = std::unique_ptr<T[], Bmp_free>;

// A buffer of `count` uninitialised T, or null when it cannot be had.
template <class T>
Bmp_buffer<T> Bmp_buffer_of(std::size_t count) {
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
        return nullptr;
    }
    return Bmp_buffer<T>(static_cast<T *>(Bmp_allocate(count * sizeof(T))));
}
