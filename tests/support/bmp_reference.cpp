// The picture loader as it was before its area and span writers: every pixel
// through Gui_set_pix, one at a time, in the file's row order. Kept as the
// reference that the loader's results, canvas bytes and messages are compared
// with (test_bmp_differential.cpp); it shares the header checks and the RLE
// decoder with the loader, and differs from it only in how pixels reach the
// canvas. Do not speed it up.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "tests/support/bmp_reference.h"

#include "gui/bmp_format.h"
#include "gui/lcd_gui.h"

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
        const ssize_t got = ::pread(fd, into, size, static_cast<off_t>(offset));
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

// Draws one stored row as canvas row y. Kept out of line so that its few values
// stay in registers across the call to Gui_set_pix (inlined into the row loop,
// the compiler kept the column counter in memory).
template <class Colour_of>
[[gnu::noinline]] void Draw_row(const uint8_t *row, uint16_t y, uint16_t width, Colour_of colour_of) {
    for (uint16_t x = 0; x < width; ++x) {
        Gui_set_pix(x, y, colour_of(row, x));
    }
}

// Draws every stored row; colour_of(row, x) gives the RGB565 colour of pixel x of
// a row. The first stored row is the picture's bottom row unless it is top-down.
template <class Colour_of>
void Draw_rows(const Bmp_layout &layout, const uint8_t *data, Colour_of colour_of) {
    for (uint32_t r = 0; r < layout.rows; ++r) {
        const auto y = static_cast<uint16_t>(layout.top_down ? r : layout.rows - 1 - r);
        Draw_row(data + std::size_t{r} * layout.stride, y, layout.width, colour_of);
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

// A little-endian stored pixel of 2, 3 or 4 bytes.
template <uint32_t Bytes>
uint32_t Stored_pixel(const uint8_t *p) {
    uint32_t pixel = uint32_t{p[0]} | uint32_t{p[1]} << 8;
    if constexpr (Bytes >= 3) {
        pixel |= uint32_t{p[2]} << 16;
    }
    if constexpr (Bytes == 4) {
        pixel |= uint32_t{p[3]} << 24;
    }
    return pixel;
}

// Draws a direct-colour picture of `Bytes` bytes a pixel; the conversion is chosen
// once for the picture, and the pixel reading is inlined into each.
template <uint32_t Bytes>
void Draw_direct(const Bmp_layout &layout, const uint8_t *data) {
    const auto pixel_at = [](const uint8_t *row, uint16_t x) { return Stored_pixel<Bytes>(row + Bytes * x); };
    switch (Direct_form_of(layout)) {
    case Direct_form::Rgb888:
        Draw_rows(layout, data, [&](const uint8_t *row, uint16_t x) {
            const uint32_t pixel = pixel_at(row, x);
            return Bmp_rgb565((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
        });
        break;
    case Direct_form::Rgb555:
        // Red and green move up one bit into RGB565's places; green's lowest bit stays 0.
        Draw_rows(layout, data, [&](const uint8_t *row, uint16_t x) {
            const uint32_t pixel = pixel_at(row, x);
            return static_cast<uint16_t>(((pixel & 0x7FE0) << 1) | (pixel & 0x001F));
        });
        break;
    case Direct_form::Rgb565:
        Draw_rows(layout, data, [&](const uint8_t *row, uint16_t x) {
            return static_cast<uint16_t>(pixel_at(row, x) & 0xFFFF);
        });
        break;
    case Direct_form::Other: {
        const Bmp_channel red = layout.channels[0];
        const Bmp_channel green = layout.channels[1];
        const Bmp_channel blue = layout.channels[2];
        Draw_rows(layout, data, [&](const uint8_t *row, uint16_t x) {
            const uint32_t pixel = pixel_at(row, x);
            return Bmp_rgb565(Bmp_channel_value(red, pixel), Bmp_channel_value(green, pixel),
                              Bmp_channel_value(blue, pixel));
        });
        break;
    }
    }
}

void Draw_uncompressed(const Bmp_layout &layout, const uint8_t *data, const std::array<uint16_t, 256> &colours) {
    switch (layout.bit_count) {
    case 1:
        Draw_rows(layout, data, [&](const uint8_t *row, uint16_t x) {
            return colours[(row[x >> 3] >> (7 - (x & 7))) & 1];
        });
        break;
    case 4:
        Draw_rows(layout, data, [&](const uint8_t *row, uint16_t x) {
            return colours[(x & 1) != 0 ? row[x >> 1] & 0x0F : row[x >> 1] >> 4];
        });
        break;
    case 8:
        Draw_rows(layout, data, [&](const uint8_t *row, uint16_t x) { return colours[row[x]]; });
        break;
    case 16:
        Draw_direct<2>(layout, data);
        break;
    case 24:
        Draw_direct<3>(layout, data);
        break;
    default:
        Draw_direct<4>(layout, data);
        break;
    }
}

}  // namespace

int Bmp_reference_show_file(int fd, uint64_t file_size) {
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

    // Entries past the file's palette stay 0: an index beyond it draws black.
    std::array<uint16_t, 256> colours{};
    for (uint32_t i = 0; i < layout.palette_entries; ++i) {
        const uint8_t *entry = block.data() + layout.palette_at + i * layout.palette_entry_size;
        colours[i] = Bmp_rgb565(entry[2], entry[1], entry[0]);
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
        // Row by row, top row first: the same order as one index over the buffer,
        // without a division per pixel.
        const uint32_t *cell = buffer.get();
        for (uint16_t y = 0; y < layout.rows; ++y) {
            for (uint16_t x = 0; x < layout.width; ++x, ++cell) {
                if ((*cell & Bmp_pixel_set) != 0) {
                    Gui_set_pix(x, y, static_cast<uint16_t>(*cell));
                }
            }
        }
        return 0;
    }

    auto *data = reinterpret_cast<uint8_t *>(buffer.get());
    if (!Read_at(fd, layout.data_offset, data, layout.data_size)) {
        return Refuse(Bmp_refusal::Short_file, form);
    }
    Draw_uncompressed(layout, data, colours);
    return 0;
}

int Bmp_reference_show(const char *path) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would wait for one for
    // ever; anything but a regular file (FIFO, device, socket, folder) is then
    // refused as a file that cannot be opened, before a byte is read.
    const Descriptor file(path != nullptr ? ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1);
    struct stat status {};
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        std::puts("open bmp file failed\r");
        return -1;
    }
    std::printf("open file %s sucess\r\n", path);
    return Bmp_reference_show_file(file.get(), static_cast<uint64_t>(status.st_size));
}
