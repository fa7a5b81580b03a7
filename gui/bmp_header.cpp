// The picture loader's header reading and checks: everything is validated here,
// before a single pixel is decoded, so the decoder can index without further tests.
#include <algorithm>

#include "gui/bmp_format.h"

namespace {

constexpr uint32_t Le16(const uint8_t *p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }

constexpr uint32_t Le32(const uint8_t *p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

constexpr int32_t Le32_signed(const uint8_t *p) { return static_cast<int32_t>(Le32(p)); }

// Info header sizes read: OS/2 (12), Windows 3 (40), the two bitfield extensions
// (52, 56), V4 (108) and V5 (124).
constexpr std::array<uint32_t, 6> Known_header_sizes = {12, 40, 52, 56, 108, 124};

constexpr std::array<uint16_t, 6> Known_bit_counts = {1, 4, 8, 16, 24, 32};

// Where the colour masks of a bitfields picture lie: right after the 40 bytes of
// the Windows 3 header, whether they extend that header or are part of a larger one.
constexpr std::size_t Masks_at = 14 + 40;
constexpr std::size_t Masks_size = 12;

template <class T, std::size_t N>
constexpr bool Contains(const std::array<T, N> &table, uint32_t value) {
    return std::find(table.begin(), table.end(), value) != table.end();
}

}  // namespace

Bmp_channel Bmp_channel_of(uint32_t mask) {
    if (mask == 0) {
        return {};
    }
    const auto shift = static_cast<uint8_t>(__builtin_ctz(mask));
    const int bits = 32 - __builtin_clz(mask >> shift);
    return {mask, shift, static_cast<uint8_t>(bits < 8 ? 8 - bits : 0), static_cast<uint8_t>(bits > 8 ? bits - 8 : 0)};
}

Bmp_direct_form Bmp_direct_form_of(const Bmp_layout &layout) {
    const uint32_t red = layout.channels[0].mask;
    const uint32_t green = layout.channels[1].mask;
    const uint32_t blue = layout.channels[2].mask;
    if (red == 0xFF0000 && green == 0x00FF00 && blue == 0x0000FF) {
        return Bmp_direct_form::Rgb888;
    }
    if (red == 0x7C00 && green == 0x03E0 && blue == 0x001F) {
        return Bmp_direct_form::Rgb555;
    }
    if (red == 0xF800 && green == 0x07E0 && blue == 0x001F) {
        return Bmp_direct_form::Rgb565;
    }
    return Bmp_direct_form::Other;
}

Bmp_refusal Bmp_read_form(const uint8_t *block, std::size_t size, Bmp_form &form) {
    if (size < 2) {
        return Bmp_refusal::Short_file;
    }
    if (block[0] != 'B' || block[1] != 'M') {
        return Bmp_refusal::Not_bmp;
    }
    if (size < 18) {
        return Bmp_refusal::Short_file;
    }
    form = {};
    form.header_size = Le32(block + 14);
    form.data_offset = Le32(block + 10);
    if (!Contains(Known_header_sizes, form.header_size)) {
        return Bmp_refusal::Header_size;
    }
    if (size < 14 + form.header_size) {
        return Bmp_refusal::Short_file;
    }
    if (form.header_size == 12) {
        // OS/2: unsigned 16-bit width and height, no compression, full palettes.
        form.width = static_cast<int32_t>(Le16(block + 18));
        form.height = static_cast<int32_t>(Le16(block + 20));
        form.bit_count = static_cast<uint16_t>(Le16(block + 24));
    } else {
        form.width = Le32_signed(block + 18);
        form.height = Le32_signed(block + 22);
        form.bit_count = static_cast<uint16_t>(Le16(block + 28));
        form.compression = Le32(block + 30);
        form.colours_used = Le32(block + 46);
    }
    return Bmp_refusal::None;
}

Bmp_refusal Bmp_check_form(const Bmp_form &form, const uint8_t *block, std::size_t size, uint64_t file_size,
                           uint16_t canvas_width, uint16_t canvas_height, Bmp_layout &layout) {
    if (form.compression > static_cast<uint32_t>(Bmp_compression::Bitfields)) {
        return Bmp_refusal::Compression;
    }
    const uint16_t bpp = form.bit_count;
    if (!Contains(Known_bit_counts, bpp)) {
        return Bmp_refusal::Bit_count;
    }
    const auto compression = static_cast<Bmp_compression>(form.compression);
    const bool fits_depth = compression == Bmp_compression::Rgb ||
                            (compression == Bmp_compression::Rle8 && bpp == 8) ||
                            (compression == Bmp_compression::Rle4 && bpp == 4) ||
                            (compression == Bmp_compression::Bitfields && (bpp == 16 || bpp == 32));
    if (!fits_depth) {
        return Bmp_refusal::Compression;
    }
    if (form.width < 0) {
        return Bmp_refusal::Width;
    }
    // Compared as the file's signed values, so no width or height is cut to 16 bits.
    const int64_t rows = form.height < 0 ? -int64_t{form.height} : int64_t{form.height};
    if (form.width > canvas_width || rows > canvas_height) {
        return Bmp_refusal::Too_large;
    }
    const bool rle = compression == Bmp_compression::Rle8 || compression == Bmp_compression::Rle4;
    if (rle && form.height < 0) {
        return Bmp_refusal::Rle_top_down;
    }

    layout = {};
    layout.width = static_cast<uint16_t>(form.width);
    layout.rows = static_cast<uint16_t>(rows);
    layout.top_down = form.height < 0;
    layout.bit_count = bpp;
    layout.compression = compression;

    uint64_t headers_end = 14 + uint64_t{form.header_size};
    if (compression == Bmp_compression::Bitfields) {
        if (form.header_size == 40) {
            headers_end += Masks_size;
        }
        if (size < Masks_at + Masks_size) {
            return Bmp_refusal::Short_file;
        }
        for (std::size_t i = 0; i < 3; ++i) {
            layout.channels[i] = Bmp_channel_of(Le32(block + Masks_at + 4 * i));
        }
    } else if (bpp == 16) {
        // 16-bit without bitfields is always the 5-5-5 form, whatever the header.
        layout.channels = {Bmp_channel_of(0x7C00), Bmp_channel_of(0x03E0), Bmp_channel_of(0x001F)};
    } else {
        layout.channels = {Bmp_channel_of(0xFF0000), Bmp_channel_of(0x00FF00), Bmp_channel_of(0x0000FF)};
    }

    uint64_t palette_end = headers_end;
    if (bpp <= 8) {
        const uint32_t full = 1u << bpp;
        layout.palette_entries = form.colours_used >= 1 && form.colours_used <= full ? form.colours_used : full;
        layout.palette_entry_size = form.header_size == 12 ? 3 : 4;
        layout.palette_at = static_cast<uint32_t>(headers_end);
        palette_end += uint64_t{layout.palette_entries} * layout.palette_entry_size;
    }
    // The block holds the whole file when it is shorter than the block, so a header
    // or palette beyond the block is beyond the file.
    if (palette_end > size) {
        return Bmp_refusal::Short_file;
    }
    if (form.data_offset < palette_end || form.data_offset > file_size) {
        return Bmp_refusal::Data_offset;
    }
    layout.data_offset = form.data_offset;

    const uint64_t row_bits = uint64_t{layout.width} * bpp;
    layout.stride = static_cast<uint32_t>((row_bits + 31) / 32 * 4);
    layout.row_bytes = static_cast<uint32_t>((row_bits + 7) / 8);
    const uint64_t available = file_size - form.data_offset;
    if (rle) {
        layout.data_size = static_cast<uint32_t>(std::min(available, Bmp_rle_limit(layout.width, layout.rows)));
        layout.data_in_file = layout.data_size;
    } else {
        // Some writers leave out the last row's padding; nothing else may be missing.
        const uint64_t all = uint64_t{layout.stride} * layout.rows;
        const uint64_t needed = layout.rows == 0 ? 0 : all - layout.stride + layout.row_bytes;
        if (available < needed) {
            return Bmp_refusal::Short_file;
        }
        layout.data_size = static_cast<uint32_t>(std::min(all, available));
        layout.data_in_file = static_cast<uint32_t>(all);
    }
    return Bmp_refusal::None;
}
