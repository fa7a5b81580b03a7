// BMP pictures: Gui_show_bmp reads a picture file of 1, 4, 8, 16, 24 or 32 bits per
// pixel (uncompressed, bitfields, RLE8 or RLE4) and draws it with its top-left
// corner at logical (0, 0), every pixel with the meaning of Gui_set_pix.
//
// This file is the loader's front end: the file's opening, its reads, the checks
// and every message; the drawing is handed a picture known whole (gui/bmp_draw.cpp
// for the loader; the tests' per-pixel reference has its own).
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
#include "gui/canvas_order.h"
#include "gui/lcd_gui.h"
#include "gui/printable_text.h"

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

}  // namespace

int Bmp_load_file(int fd, uint64_t file_size, Bmp_draw draw) {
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

    // w x h x 4 bytes: a decoded RLE pixel each (an index or a stored colour at the
    // start, or a marked cell), or the stored rows, which never take more than 4
    // bytes a pixel with their padding.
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
        // The fast decoding; a picture whose runs leave pixels undrawn is decoded
        // again into marked cells, so that those pixels keep the canvas.
        const bool eight = layout.bit_count == 8;
        auto *indices = reinterpret_cast<uint8_t *>(buffer.get());
        auto *stored = reinterpret_cast<uint16_t *>(buffer.get());
        std::size_t drawn = 0;
        const bool whole =
            eight ? Bmp_decode_rle8_indices(stream.get(), layout.data_size, layout.width, layout.rows, indices, drawn)
                  : Bmp_decode_rle4_stored(stream.get(), layout.data_size, layout.width, layout.rows, colours, stored,
                                           drawn);
        if (!whole) {
            return Refuse(Bmp_refusal::Rle_unfinished, form);
        }
        if (drawn == cells) {
            draw(Bmp_pixels{layout, colours, nullptr, eight ? indices : nullptr, eight ? nullptr : stored, nullptr,
                            stream.get(), layout.data_size});
            return 0;
        }
        std::fill_n(buffer.get(), cells, 0u);
        Bmp_decode_rle(stream.get(), layout.data_size, layout.bit_count, layout.width, layout.rows, colours,
                       buffer.get());
        draw(Bmp_pixels{layout, colours, nullptr, nullptr, nullptr, buffer.get(), stream.get(), layout.data_size});
        return 0;
    }

    auto *data = reinterpret_cast<uint8_t *>(buffer.get());
    if (!Read_at(fd, layout.data_offset, data, layout.data_size)) {
        return Refuse(Bmp_refusal::Short_file, form);
    }
    // Bytes the file did not fill (a last row without its padding) are zero rather
    // than left over.
    std::fill(data + layout.data_size, data + std::size_t{layout.stride} * layout.rows, uint8_t{0});
    draw(Bmp_pixels{layout, colours, data, nullptr, nullptr, nullptr, nullptr, 0});
    return 0;
}

int Bmp_show_file(int fd, uint64_t file_size) { return Bmp_load_file(fd, file_size, Bmp_draw_picture); }

int Bmp_load_path(const char *path, Bmp_draw draw) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would wait for one for
    // ever; anything but a regular file (FIFO, device, socket, folder) is then
    // refused as a file that cannot be opened, before a byte is read.
    const Descriptor file(path != nullptr ? ::open64(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1);
    struct stat64 status {};
    if (file.get() < 0 || ::fstat64(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        std::puts("open bmp file failed\r");
        return -1;
    }
    std::printf("open file %s sucess\r\n", Printable_text(path).c_str());
    return Bmp_load_file(file.get(), static_cast<uint64_t>(status.st_size), draw);
}

int Gui_show_bmp(const char *path) { return Bmp_load_path(path, Bmp_draw_picture); }
