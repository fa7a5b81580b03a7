// The plain tiled loader (see tiled_loader.h).
#include "bench/tiled_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "gui/canvas_order.h"

namespace bench {
namespace {

constexpr uint32_t Canvas_width = 320;   // logical, rotation 3
constexpr uint32_t Canvas_height = 240;
// Also the distance in elements between neighbouring picture columns in the frame.
constexpr uint32_t Frame_width = 240;    // panel
// The canvas is ten tiles wide and seven and a half high, so the last row of tiles has 16 rows.
constexpr uint32_t Tile = 32;

uint32_t Le16(const uint8_t *p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }
uint32_t Le32(const uint8_t *p) { return Le16(p) | Le16(p + 2) << 16; }

// Four bytes as a little-endian word (the buffer always holds them).
uint32_t Word_at(const uint8_t *p) {
    // Copied rather than read through a cast pointer, because a 24-bit pixel can start at any
    // address.
    uint32_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (!Host_is_little_endian) {
        w = __builtin_bswap32(w);
    }
    return w;
}

// Palette entries and directly converted pixels all pass through here, so the drawing loops can
// store what they get unchanged.
uint16_t Stored(uint32_t rgb565) { return To_canvas_order(static_cast<uint16_t>(rgb565)); }

uint32_t Rgb565(uint32_t r, uint32_t g, uint32_t b) { return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3; }

// Takes 0x..RRGGBB and ignores the top byte, which the masks remove. For example 0xAA336699 gives
// 0x3000 | 0x0320 | 0x0013 = 0x3333.
uint16_t From_888(uint32_t p) { return Stored((p >> 8 & 0xF800) | (p >> 5 & 0x07E0) | (p >> 3 & 0x1F)); }

// Buffers here come from malloc, which does not spend time clearing them, so they must go back
// through free and not delete.
struct Free {
    void operator()(void *p) const { std::free(p); }
};

// Logical (x, y) of rotation 3 is frame element (319 - x) * 240 + y: a picture
// column is a run of consecutive elements. Within a tile, each column is written
// along the buffer while the rows it reads stay in the cache. Row y of the
// picture starts at top + y * step; colour_of(row, x) gives a pixel's colour.
template <class Colour_of>
void Draw_tiled(uint32_t width, uint32_t height, uint16_t *frame, const uint8_t *top, std::ptrdiff_t step,
                Colour_of colour_of) {
    for (uint32_t y0 = 0; y0 < height; y0 += Tile) {
        const uint32_t rows = y0 + Tile < height ? Tile : height - y0;
        // The product has to be signed: step is negative when the rows are stored bottom first.
        const uint8_t *first = top + step * std::ptrdiff_t(y0);
        for (uint32_t x0 = 0; x0 < width; x0 += Tile) {
            const uint32_t x1 = x0 + Tile < width ? x0 + Tile : width;
            for (uint32_t x = x0; x < x1; ++x) {
                // Column 0 of the tile at y0 = 32 starts at 319 * 240 + 32 = 76592; the next
                // column starts 240 elements earlier.
                uint16_t *out = frame + (Canvas_width - 1 - x) * Frame_width + y0;
                const uint8_t *row = first;
                for (uint32_t k = 0; k < rows; ++k, row += step) {
                    out[k] = colour_of(row, x);
                }
            }
        }
    }
}

// RLE8 / RLE4 into `out` (width x height stored colours, top row first), a run
// at a time.
template <bool four>
void Decode_rle(const uint8_t *s, const uint8_t *end, uint32_t width, uint32_t height,
                const std::array<uint16_t, 256> &table, uint16_t *out) {
    // x and row follow the stream even outside the picture; fitting() then yields 0 and nothing is
    // stored.
    uint32_t x = 0;
    uint32_t row = 0;  // from the bottom
    // How many of n pixels from x land in the picture.
    const auto fitting = [&](uint32_t n) { return row < height && x < width ? std::min(n, width - x) : 0u; };
    const auto at = [&] { return out + std::size_t{height - 1 - row} * width + x; };
    while (end - s >= 2) {
        const uint32_t count = s[0];
        const uint32_t value = s[1];
        s += 2;
        if (count > 0) {
            const uint32_t n = fitting(count);
            uint16_t *d = at();
            // An RLE4 run alternates two indices, high half first: count 5 with value 0x12 gives
            // 1, 2, 1, 2, 1. In RLE8 both colours are the same, so the plain fill below serves it.
            const uint16_t a = table[four ? value >> 4 : value];
            const uint16_t b = table[four ? value & 15 : value];
            if (a == b) {
                std::fill_n(d, n, a);
            } else {
                for (uint32_t k = 0; k < n; ++k) {
                    d[k] = (k & 1) != 0 ? b : a;
                }
            }
            // Advances by the full count, not by the clipped n. At x = 318 of 320 a run of 5
            // stores 2 pixels and leaves x at 323, so the rest of that line is dropped until the
            // end-of-line code.
            x += count;
        } else if (value == 0) {
            x = 0;
            ++row;
        } else if (value == 1) {
            return;
        } else if (value == 2) {
            if (end - s < 2) {
                return;
            }
            // A delta code moves right and towards the top of the picture, as row counts from the
            // bottom.
            x += s[0];
            row += s[1];
            s += 2;
        } else {
            // Literal pixels are padded to an even byte count: 5 pixels take 3 bytes in RLE4,
            // padded to 4, and 5 padded to 6 in RLE8. Without the padding the next code would be
            // read one byte early.
            uint32_t bytes = four ? (value + 1) / 2 : value;
            bytes += bytes & 1;
            if (static_cast<uint32_t>(end - s) < bytes) {
                return;
            }
            const uint32_t n = fitting(value);
            uint16_t *d = at();
            for (uint32_t k = 0; k < n; ++k) {
                if constexpr (four) {
                    d[k] = table[(k & 1) != 0 ? s[k / 2] & 15 : s[k / 2] >> 4];
                } else {
                    d[k] = table[s[k]];
                }
            }
            x += value;
            s += bytes;
        }
    }
}

}  // namespace

bool Tiled_load(const char *path, uint16_t *frame) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat status {};
    // 54 bytes hold both headers, so the fixed field reads below need no further checks.
    if (::fstat(fd, &status) != 0 || status.st_size < 54 || status.st_size > (1 << 22)) {
        ::close(fd);
        return false;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    // Four bytes more than the file, so a 24-bit pixel can be read as a word.
    const std::unique_ptr<uint8_t, Free> file(static_cast<uint8_t *>(std::malloc(size + 4)));
    // A short read counts as failure. The result is kept so that the descriptor is closed on
    // either outcome.
    const bool read = file && ::read(fd, file.get(), size) == static_cast<ssize_t>(size);
    ::close(fd);
    if (!read) {
        return false;
    }
    const uint8_t *f = file.get();
    // The last 24-bit pixel may end exactly at the end of the file, and reading it as a word then
    // takes in one of these bytes.
    std::memset(file.get() + size, 0, 4);
    const uint32_t offset = Le32(f + 10);
    // Signed, so that a negative height (top row first) is refused by the test below.
    const auto width = static_cast<int32_t>(Le32(f + 18));
    const auto height = static_cast<int32_t>(Le32(f + 22));
    const uint32_t bpp = Le16(f + 28);
    const uint32_t compression = Le32(f + 30);
    if (Le32(f + 14) != 40 || width <= 0 || height <= 0 || width > int32_t{Canvas_width} ||
        height > int32_t{Canvas_height} || offset >= size) {
        return false;
    }
    const auto w = static_cast<uint32_t>(width);
    const auto h = static_cast<uint32_t>(height);
    // Rows are padded to whole 4-byte words: 5 pixels of 24 bits are 120 bits, which makes 16
    // bytes.
    const uint32_t stride = (w * bpp + 31) / 32 * 4;

    // Zero-filled with 256 entries, so an index beyond a short palette still reads inside the
    // table.
    std::array<uint16_t, 256> table{};
    if (bpp <= 8) {
        const uint32_t used = Le32(f + 46);
        const uint32_t entries = used != 0 && used <= (1u << bpp) ? used : 1u << bpp;
        if (54 + 4 * entries > size) {
            return false;
        }
        for (uint32_t i = 0; i < entries; ++i) {
            const uint8_t *e = f + 54 + 4 * i;
            table[i] = Stored(Rgb565(e[2], e[1], e[0]));
        }
    }
    if (compression == 1 || compression == 2) {
        // Rows of an RLE stream have no fixed position, so tiles cannot address them; the picture
        // is decoded whole first.
        const std::unique_ptr<uint16_t, Free> decoded(static_cast<uint16_t *>(std::malloc(std::size_t{w} * h * 2)));
        if (!decoded) {
            return false;
        }
        if (compression == 2) {
            Decode_rle<true>(f + offset, f + size, w, h, table, decoded.get());
        } else {
            Decode_rle<false>(f + offset, f + size, w, h, table, decoded.get());
        }
        Draw_tiled(w, h, frame, reinterpret_cast<const uint8_t *>(decoded.get()), static_cast<std::ptrdiff_t>(w) * 2,
                   [](const uint8_t *row, uint32_t x) { return reinterpret_cast<const uint16_t *>(row)[x]; });
        return true;
    }
    // Once this holds, every stored row lies inside the file's bytes, and the loops below need no
    // checks of their own.
    if (compression != 0 || offset + std::size_t{stride} * h > size) {
        return false;
    }
    // Picture row y (top first) is stored row h - 1 - y.
    const uint8_t *top = f + offset + std::size_t{stride} * (h - 1);
    // Converted before the minus sign, since negating the unsigned stride would give a large
    // positive step.
    const std::ptrdiff_t up = -static_cast<std::ptrdiff_t>(stride);
    switch (bpp) {
    case 1:
        // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1.
        Draw_tiled(w, h, frame, top, up,
                   [&](const uint8_t *row, uint32_t x) { return table[(row[x >> 3] >> (7 - (x & 7))) & 1]; });
        return true;
    case 4:
        // Even x takes the high half of the byte (shift 4), odd x the low half (shift 0).
        Draw_tiled(w, h, frame, top, up,
                   [&](const uint8_t *row, uint32_t x) { return table[(row[x >> 1] >> (4 * (~x & 1))) & 15]; });
        return true;
    case 8:
        Draw_tiled(w, h, frame, top, up, [&](const uint8_t *row, uint32_t x) { return table[row[x]]; });
        return true;
    case 16:
        Draw_tiled(w, h, frame, top, up, [](const uint8_t *row, uint32_t x) {
            uint16_t p;
            std::memcpy(&p, row + 2 * x, sizeof p);
            if constexpr (!Host_is_little_endian) {
                p = __builtin_bswap16(p);
            }
            // Widens 5-5-5 to 5-6-5: red and green move up one bit, blue stays, and the new lowest
            // green bit is 0. White, 0x7FFF, becomes 0xFFDF.
            return Stored(((uint32_t{p} << 1) & 0xFFC0) | (p & 0x1F));
        });
        return true;
    case 24:
        Draw_tiled(w, h, frame, top, up, [](const uint8_t *row, uint32_t x) { return From_888(Word_at(row + 3 * x)); });
        return true;
    case 32:
        Draw_tiled(w, h, frame, top, up, [](const uint8_t *row, uint32_t x) { return From_888(Word_at(row + 4 * x)); });
        return true;
    default:
        return false;
    }
}

}  // namespace bench
