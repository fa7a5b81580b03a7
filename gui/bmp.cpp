// BMP pictures: Gui_show_bmp reads a picture file of 1, 4, 8, 16, 24 or 32 bits per
// pixel (uncompressed, bitfields, RLE8 or RLE4) and draws it with its top-left
// corner at logical (0, 0), every pixel with the meaning of Gui_set_pix, through
// the canvas's area and span writers (gui/canvas_span.h).
//
// Reads: the headers and palette in one read from the file's start, then the pixel
// data (every row with its padding, or the whole compressed stream) in one read
// into the working buffer. Nothing is drawn until all of it is in and checked.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "gui/bmp_format.h"
#include "gui/bmp_rows.h"
#include "gui/canvas_order.h"
#include "gui/canvas_span.h"
#include "gui/lcd_gui.h"

// The file is opened, measured and read with 64-bit offsets (open64, fstat64,
// pread64) whatever the build defines: with a 32-bit off_t, fstat fails on a file
// over 2 GiB (EOVERFLOW) on 32-bit boards, where the same picture draws on 64-bit ones.

namespace {

// An open file descriptor, closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads `size` bytes at `offset`, through short reads and interruptions; false on
// a read error or when the file ends first.
bool Read_at(int fd, uint64_t offset, uint8_t *into, std::size_t size) {
    while (size > 0) {
        const ssize_t got = ::pread64(fd, into, size, static_cast<off64_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        into += got;
        size -= static_cast<std::size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

int Refuse(Bmp_refusal why, const Bmp_form &form, std::size_t buffer_size = 0) {
    switch (why) {
    case Bmp_refusal::None:
        return 0;
    case Bmp_refusal::Not_bmp:
        std::printf("bmp file has no BM signature\r\n");
        break;
    case Bmp_refusal::Header_size:
        std::printf("bmp info header size %u not supported\r\n", static_cast<unsigned>(form.header_size));
        break;
    case Bmp_refusal::Short_file:
        std::printf("bmp file too short or unreadable\r\n");
        break;
    case Bmp_refusal::Compression:
        std::printf("bmp compression %u not supported at %d bits\r\n", static_cast<unsigned>(form.compression),
                    form.bit_count);
        break;
    case Bmp_refusal::Bit_count:
        std::printf("bmp bit count %d not supported\r\n", form.bit_count);
        break;
    case Bmp_refusal::Width:
        std::printf("bmp width %d not valid\r\n", static_cast<int>(form.width));
        break;
    case Bmp_refusal::Too_large:
        std::puts("bmp file size larger than the size of screen!\r");
        break;
    case Bmp_refusal::Rle_top_down:
        std::printf("bmp compressed picture stored top row first not supported\r\n");
        break;
    case Bmp_refusal::Data_offset:
        std::printf("bmp pixel data offset %u not valid\r\n", static_cast<unsigned>(form.data_offset));
        break;
    case Bmp_refusal::Rle_unfinished:
        std::printf("bmp compressed data ends before its end mark\r\n");
        break;
    case Bmp_refusal::No_memory:
        std::printf("bmp working buffer of %zu bytes not obtained\r\n", buffer_size);
        break;
    }
    return -1;
}

// The stored rows of an uncompressed picture as an area source: row(k) is the
// picture's row k, top row first, wherever the file keeps it, decoded by a row
// decoder of gui/bmp_rows.h.
template <class Decoder>
struct Stored_rows {
    static constexpr bool sparse = false;
    using Row = const uint8_t *;
    const uint8_t *top;
    std::ptrdiff_t step;  // from one picture row to the next below it
    const Decoder &decoder;
    Row row(uint16_t k) const { return top + step * std::ptrdiff_t{k}; }
    void decode(Row row, uint16_t *out, uint16_t count) const { decoder(row, 0, count, out); }
};

static_assert(Bmp_span_chunk % 8 == 0, "a row decoder starts at a multiple of 8 pixels");

// Draws every stored row. Where the whole picture lands on the panel, the canvas
// writes it as an area in its own order; otherwise (a canvas larger than the
// panel, an unknown rotation) row by row in the file's order, bottom row first
// unless top-down, through the span writer, so every pixel has Gui_set_pix's
// meaning with its messages in the same order.
template <class Decoder>
void Draw_rows(const Bmp_layout &layout, const uint8_t *data, const Decoder &decoder) {
    const uint16_t width = layout.width;
    const uint16_t rows = layout.rows;
    if (Gui_area_fits(0, 0, width, rows)) {
        const std::ptrdiff_t stride = layout.stride;
        const uint8_t *top = layout.top_down ? data : data + stride * (rows - 1);
        Gui_write_area(0, 0, width, rows, Stored_rows<Decoder>{top, layout.top_down ? stride : -stride, decoder});
        return;
    }
    std::array<uint16_t, Bmp_span_chunk> span{};
    for (uint32_t r = 0; r < rows; ++r) {
        const auto y = static_cast<uint16_t>(layout.top_down ? r : rows - 1 - r);
        const uint8_t *row = data + std::size_t{r} * layout.stride;
        // Counted in 32 bits: a row may be 65,535 pixels long on a large canvas.
        for (uint32_t x0 = 0; x0 < width; x0 += Bmp_span_chunk) {
            const auto count = static_cast<uint16_t>(std::min<uint32_t>(Bmp_span_chunk, width - x0));
            decoder(row, x0, count, span.data());
            Gui_set_span(static_cast<uint16_t>(x0), y, span.data(), count);
        }
    }
}

// Direct-colour masks whose conversion to RGB565 is a few fixed shifts; any other
// masks take the general channel arithmetic, which gives the same colours for
// these three but costs variable shifts on every pixel.
enum class Direct_form { Rgb888, Rgb555, Rgb565, Other };

Direct_form Direct_form_of(const Bmp_layout &layout) {
    const uint32_t red = layout.channels[0].mask;
    const uint32_t green = layout.channels[1].mask;
    const uint32_t blue = layout.channels[2].mask;
    if (red == 0xFF0000 && green == 0x00FF00 && blue == 0x0000FF) {
        return Direct_form::Rgb888;
    }
    if (red == 0x7C00 && green == 0x03E0 && blue == 0x001F) {
        return Direct_form::Rgb555;
    }
    if (red == 0xF800 && green == 0x07E0 && blue == 0x001F) {
        return Direct_form::Rgb565;
    }
    return Direct_form::Other;
}

template <class Form>
void Draw_form(const Bmp_layout &layout, const uint8_t *data, Form form = {}) {
    Draw_rows(layout, data, Bmp_row_direct<Form>(form));
}

// Draws a direct-colour picture of 16 or 32 bits a pixel; the conversion is chosen
// once for the picture.
template <uint32_t Bytes>
void Draw_direct(const Bmp_layout &layout, const uint8_t *data) {
    const Direct_form form = Direct_form_of(layout);
    if constexpr (Bytes == 4) {
        if (form == Direct_form::Rgb888) {
            return Draw_form<Bmp_888_in_4>(layout, data);
        }
    } else {
        if (form == Direct_form::Rgb555) {
            return Draw_form<Bmp_555>(layout, data);
        }
        if (form == Direct_form::Rgb565) {
            return Draw_form<Bmp_565>(layout, data);
        }
    }
    Draw_form(layout, data, Bmp_masks<Bytes>{layout.channels});
}

// `colours` in canvas byte order.
void Draw_uncompressed(const Bmp_layout &layout, const uint8_t *data, const std::array<uint16_t, 256> &colours) {
    switch (layout.bit_count) {
    case 1:
        Draw_rows(layout, data, Bmp_row_1(colours));
        break;
    case 4:
        Draw_rows(layout, data, Bmp_row_4(colours));
        break;
    case 8:
        Draw_rows(layout, data, Bmp_row_8(colours));
        break;
    case 16:
        Draw_direct<2>(layout, data);
        break;
    case 24:
        Draw_form<Bmp_888_in_3>(layout, data);
        break;
    default:
        Draw_direct<4>(layout, data);
        break;
    }
}

}  // namespace

int Bmp_show_file(int fd, uint64_t file_size) {
    Bmp_form form;
    std::array<uint8_t, Bmp_header_block> block{};
    const auto block_size = static_cast<std::size_t>(std::min<uint64_t>(block.size(), file_size));
    if (!Read_at(fd, 0, block.data(), block_size)) {
        return Refuse(Bmp_refusal::Short_file, form);
    }
    if (const Bmp_refusal why = Bmp_read_form(block.data(), block_size, form); why != Bmp_refusal::None) {
        return Refuse(why, form);
    }
    std::printf("bmp w*h: %d x %d bit_coun:%d\r\n", static_cast<int>(form.width), static_cast<int>(form.height),
                form.bit_count);

    Bmp_layout layout;
    if (const Bmp_refusal why = Bmp_check_form(form, block.data(), block_size, file_size, Image.width, Image.height,
                                               layout);
        why != Bmp_refusal::None) {
        return Refuse(why, form);
    }
    if (layout.bit_count <= 8) {
        std::printf("palette:%d buf_size:%d \r\n", static_cast<int>(layout.palette_entries * layout.palette_entry_size),
                    static_cast<int>(layout.data_in_file));
    }
    if (layout.width == 0 || layout.rows == 0) {
        return 0;
    }

    // The palette in canvas byte order. Entries past the file's palette stay 0: an
    // index beyond it draws black.
    std::array<uint16_t, 256> colours{};
    for (uint32_t i = 0; i < layout.palette_entries; ++i) {
        const uint8_t *entry = block.data() + layout.palette_at + i * layout.palette_entry_size;
        colours[i] = To_canvas_order(Bmp_rgb565(entry[2], entry[1], entry[0]));
    }

    // w x h x 4 bytes: a decoded RLE pixel each, or the stored rows, which never
    // take more than 4 bytes a pixel with their padding.
    const std::size_t cells = std::size_t{layout.width} * layout.rows;
    const Bmp_buffer<uint32_t> buffer = Bmp_buffer_of<uint32_t>(cells);
    if (!buffer) {
        return Refuse(Bmp_refusal::No_memory, form, cells * sizeof(uint32_t));
    }

    if (layout.compression == Bmp_compression::Rle8 || layout.compression == Bmp_compression::Rle4) {
        const Bmp_buffer<uint8_t> stream = Bmp_buffer_of<uint8_t>(layout.data_size);
        if (!stream) {
            return Refuse(Bmp_refusal::No_memory, form, layout.data_size);
        }
        if (!Read_at(fd, layout.data_offset, stream.get(), layout.data_size)) {
            return Refuse(Bmp_refusal::Short_file, form);
        }
        std::fill_n(buffer.get(), cells, 0u);
        if (!Bmp_decode_rle(stream.get(), layout.data_size, layout.bit_count, layout.width, layout.rows, colours,
                            buffer.get())) {
            return Refuse(Bmp_refusal::Rle_unfinished, form);
        }
        Bmp_draw_rle(layout, buffer.get());
        return 0;
    }

    auto *data = reinterpret_cast<uint8_t *>(buffer.get());
    if (!Read_at(fd, layout.data_offset, data, layout.data_size)) {
        return Refuse(Bmp_refusal::Short_file, form);
    }
    // Bytes the file did not fill (a last row without its padding) are zero rather
    // than left over.
    std::fill(data + layout.data_size, data + std::size_t{layout.stride} * layout.rows, uint8_t{0});
    Draw_uncompressed(layout, data, colours);
    return 0;
}

int Gui_show_bmp(const char *path) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would wait for one for
    // ever; anything but a regular file (FIFO, device, socket, folder) is then
    // refused as a file that cannot be opened, before a byte is read.
    const Descriptor file(path != nullptr ? ::open64(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1);
    struct stat64 status {};
    if (file.get() < 0 || ::fstat64(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        std::puts("open bmp file failed\r");
        return -1;
    }
    std::printf("open file %s sucess\r\n", path);
    return Bmp_show_file(file.get(), static_cast<uint64_t>(status.st_size));
}
