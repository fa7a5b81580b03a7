// The one file of the picture module that uses the canvas module's internal
// headers: the canvas's area and span writers (gui/canvas_span.h), and the BMP
// loader's header checks and RLE decoder (gui/bmp_format.h), through which BMP
// pictures of any size are read here with the same meaning as Gui_show_bmp gives
// them (palette entries past the file's palette are black, pixels no RLE run drew
// are left as the canvas has them).
#include <sys/types.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "gui/bmp_format.h"
#include "gui/canvas_order.h"
#include "gui/canvas_span.h"
#include "gui/lcd_gui.h"
#include "picture/buffer.h"
#include "picture/canvas_access.h"
#include "picture/decoder.h"

// Reads one pixel of the canvas as it is stored, in the picture's own coordinates. A position
// outside the area gives 0, which a caller cannot tell from a stored colour of 0.
uint16_t Picture_canvas_stored(uint16_t x, uint16_t y) {
    if (!Gui_area_fits(x, y, 1, 1)) {
        return 0;
    }
    // The area test above has ruled out unknown rotations and positions off the
    // panel.
    uint16_t px = 0;
    uint16_t py = 0;
    Gui_panel_position(Image.rotate, x, y, px, py);
    // The buffer is laid out by the panel's own width whatever the rotation, so the index uses the
    // mapped px and py, not x and y.
    return Image.buf[std::size_t{py} * Panel.width + px];
}

namespace {

// Lets Gui_write_area take its pixels from a plain array of stored colours: row k starts at width
// * k, with no padding between rows, so `width` must be the width the array was filled with.
struct Stored_rows {
    static constexpr bool sparse = false;
    using Row = const uint16_t *;
    const uint16_t *stored;
    uint16_t width;
    Row row(uint16_t k) const { return stored + std::size_t{width} * k; }
    // `count` is in pixels of two bytes each. The colours are copied as they stand, since they are
    // already in stored form.
    void decode(Row row, uint16_t *out, uint16_t count) const { std::memmove(out, row, std::size_t{count} * 2); }
};

}  // namespace

// Takes one of two ways: an area that fits goes out in a single call, anything else row by row in
// spans. `stored` must hold width * height colours, rows packed one after another.
void Picture_draw(uint16_t x, uint16_t y, uint16_t width, uint16_t height, const uint16_t *stored) {
    if (Gui_area_fits(x, y, width, height)) {
        Gui_write_area(x, y, width, height, Stored_rows{stored, width});
        return;
    }
    for (uint16_t k = 0; k < height; ++k) {
        // `from` has 32 bits so that adding a chunk near a width of 65535 cannot wrap to a small
        // number and keep the loop going.
        for (uint32_t from = 0; from < width; from += Bmp_span_chunk) {
            const auto count = static_cast<uint16_t>(std::min<uint32_t>(Bmp_span_chunk, width - from));
            Gui_set_span(static_cast<uint16_t>(x + from), static_cast<uint16_t>(y + k),
                         stored + std::size_t{width} * k + from, count);
        }
    }
}

namespace {

// Reads `size` bytes at `offset` of the picture's stream; false on a read error or
// when the file ends first.
bool Read_at(std::FILE *stream, uint64_t offset, uint8_t *into, std::size_t size) {
    // The seek is from the file's start, so a read does not depend on where the last one ended.
    // With an item size of 1, fread returns bytes, and a short count shows as a failure.
    return ::fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(into, 1, size, stream) == size;
}

Picture_status Corrupt(const std::string &why) { return {Picture_refusal::Corrupt, why}; }

// Turns the BMP loader's reasons into the module's own. `form` supplies the header figure quoted
// in the text, so it must be the one the refused check worked on.
Picture_status Bmp_refused(Bmp_refusal why, const Bmp_form &form) {
    switch (why) {
    case Bmp_refusal::None: return {};
    case Bmp_refusal::Short_file:
    case Bmp_refusal::Rle_unfinished: return {Picture_refusal::Truncated, {}};
    case Bmp_refusal::Not_bmp: return {Picture_refusal::Not_picture, {}};
    case Bmp_refusal::Header_size:
        return Corrupt("BMP info header size " + std::to_string(form.header_size) + " not supported");
    case Bmp_refusal::Compression:
        return Corrupt("BMP compression " + std::to_string(form.compression) + " not supported at " +
                       std::to_string(form.bit_count) + " bits");
    case Bmp_refusal::Bit_count: return Corrupt("BMP bit count " + std::to_string(form.bit_count) + " not supported");
    case Bmp_refusal::Width: return Corrupt("BMP width " + std::to_string(form.width) + " not valid");
    case Bmp_refusal::Too_large: return Corrupt("BMP wider or taller than 65535 pixels");
    case Bmp_refusal::Rle_top_down: return Corrupt("BMP compressed picture stored top row first");
    case Bmp_refusal::Data_offset: return Corrupt("BMP pixel data offset " + std::to_string(form.data_offset) + " not valid");
    case Bmp_refusal::No_memory: return {Picture_refusal::No_memory, {}};
    }
    return {};
}

// RGB of pixel x of a stored uncompressed row.
void Bmp_pixel(const Bmp_layout &layout, const std::array<std::array<uint8_t, 3>, 256> &palette, const uint8_t *row,
               uint32_t x, uint8_t *rgb) {
    switch (layout.bit_count) {
    case 1:
    case 4:
    case 8: {
        const uint32_t bits = layout.bit_count;
        const uint32_t bit = x * bits;
        // Packed pixels run from a byte's high bits down. At 4 bits, x = 2 is bit 8: byte 1,
        // shifted by 4, the high half; x = 3 is bit 12: the same byte, shifted by 0, the low half.
        const uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        // An index has at most 8 bits and the palette 256 entries, so no bounds check is needed
        // whatever the file holds.
        std::memcpy(rgb, palette[index].data(), 3);
        return;
    }
    // The file stores blue first; the receiver wants red first.
    case 24:
        rgb[0] = row[3 * x + 2];
        rgb[1] = row[3 * x + 1];
        rgb[2] = row[3 * x];
        return;
    default: {
        const uint32_t bytes = layout.bit_count / 8;
        const uint8_t *p = row + std::size_t{x} * bytes;
        // Put together byte by byte, low byte first, so the result is the same on a host of either
        // byte order. The channel descriptions then pick red, green and blue out of it.
        const uint32_t pixel = bytes == 2 ? uint32_t{p[0]} | uint32_t{p[1]} << 8
                                          : uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
        for (uint32_t c = 0; c < 3; ++c) {
            rgb[c] = static_cast<uint8_t>(Bmp_channel_value(layout.channels[c], pixel));
        }
        return;
    }
    }
}

}  // namespace

// Works in a fixed order: header checks, limits, plan, buffers, begin, then rows. A run-length
// picture is decoded whole before begin; an uncompressed one is read a row at a time, so it can
// still be refused after some rows were handed over.
Picture_status Bmp_picture_decode(const Picture_file &file, Picture_receiver &receiver) {
    std::FILE *const stream = file.stream;
    std::array<uint8_t, Bmp_header_block> block{};
    // A small picture's whole file may be shorter than the header block, so only what exists is
    // asked for; Bmp_read_form then judges whether that is enough.
    const auto block_size = static_cast<std::size_t>(std::min<uint64_t>(block.size(), file.size));
    Bmp_form form;
    if (!Read_at(stream, 0, block.data(), block_size)) {
        return {Picture_refusal::Truncated, {}};
    }
    if (const Bmp_refusal why = Bmp_read_form(block.data(), block_size, form); why != Bmp_refusal::None) {
        return Bmp_refused(why, form);
    }
    Bmp_layout layout;
    if (const Bmp_refusal why = Bmp_check_form(form, block.data(), block_size, file.size, 0xFFFF, 0xFFFF, layout);
        why != Bmp_refusal::None) {
        return Bmp_refused(why, form);
    }
    // An empty picture succeeds without a single call to the receiver, so a caller cannot count on
    // plan or begin having run.
    if (layout.width == 0 || layout.rows == 0) {
        return {};
    }
    // Starts all black, which is what an index past the file's own palette then shows.
    std::array<std::array<uint8_t, 3>, 256> palette{};
    for (uint32_t i = 0; i < layout.palette_entries; ++i) {
        const uint8_t *entry = block.data() + layout.palette_at + i * layout.palette_entry_size;
        palette[i] = {entry[2], entry[1], entry[0]};
    }
    const bool rle = layout.compression == Bmp_compression::Rle8 || layout.compression == Bmp_compression::Rle4;
    const std::size_t cells = std::size_t{layout.width} * layout.rows;
    Picture_info info;
    info.width = layout.width;
    info.height = layout.rows;
    // Run-length pictures need alpha to mark the pixels no run drew.
    info.channels = rle ? 4 : 3;
    info.many_colours = layout.bit_count > 16;
    // Run-length: the compressed data, 4 bytes a cell and a 4-byte-a-pixel row, so 100 x 50 with
    // 2000 bytes of data counts 2000 + 20000 + 400 = 22400. Otherwise one stored row and one RGB
    // row. Keep this in step with the buffers allocated below.
    info.decoder_bytes = rle ? uint64_t{layout.data_size} + cells * 4 + uint64_t{layout.width} * 4
                             : uint64_t{layout.stride} + uint64_t{layout.width} * 3;
    if (Picture_status status = Picture_check_limits(info.width, info.height, 4, info.decoder_bytes); !status.ok()) {
        return status;
    }
    // Not used after plan: most_reduction stays at 1, so no other choice is open to the receiver.
    uint32_t reduction = 1;
    if (Picture_status status = receiver.plan(info, reduction); !status.ok()) {
        return status;
    }
    // One buffer serves all rows, so the receiver must be done with the pixels when its row call
    // returns.
    const Picture_buffer<uint8_t> out = Picture_buffer_of<uint8_t>(std::size_t{layout.width} * info.channels);
    if (!out) {
        return {Picture_refusal::No_memory, {}};
    }

    if (rle) {
        const Picture_buffer<uint8_t> runs = Picture_buffer_of<uint8_t>(layout.data_size);
        const Picture_buffer<uint32_t> decoded = Picture_buffer_of<uint32_t>(cells);
        if (!runs || !decoded) {
            return {Picture_refusal::No_memory, {}};
        }
        if (!Read_at(stream, layout.data_offset, runs.get(), layout.data_size)) {
            return {Picture_refusal::Truncated, {}};
        }
        // Indices rather than colours come out of the decoder; the palette is applied
        // per row below.
        std::array<uint16_t, 256> indices{};
        for (uint32_t i = 0; i < 256; ++i) {
            indices[i] = static_cast<uint16_t>(i);
        }
        // Zero lacks the Bmp_pixel_set flag, so a cell that no run writes stays recognisable as
        // undrawn. This has to come before the decoding.
        std::fill_n(decoded.get(), cells, 0u);
        if (!Bmp_decode_rle(runs.get(), layout.data_size, layout.bit_count, layout.width, layout.rows, indices,
                            decoded.get())) {
            return {Picture_refusal::Truncated, {}};
        }
        // Comes only after the runs decoded without error, so a damaged stream is refused before
        // the receiver allocates.
        if (Picture_status status = receiver.begin(layout.width, layout.rows); !status.ok()) {
            return status;
        }
        for (uint32_t y = 0; y < layout.rows; ++y) {
            const uint32_t *row = &decoded[std::size_t{y} * layout.width];
            for (uint32_t x = 0; x < layout.width; ++x) {
                uint8_t *p = &out[4 * std::size_t{x}];
                // The flag, not the index, tells a drawn pixel: index 0 is a valid colour.
                if ((row[x] & Bmp_pixel_set) != 0) {
                    std::memcpy(p, palette[row[x] & 0xFF].data(), 3);
                    p[3] = 255;
                } else {
                    std::memset(p, 0, 4);
                }
            }
            receiver.row(out.get());
        }
        return {};
    }

    const Picture_buffer<uint8_t> stored = Picture_buffer_of<uint8_t>(layout.stride);
    if (!stored) {
        return {Picture_refusal::No_memory, {}};
    }
    if (Picture_status status = receiver.begin(layout.width, layout.rows); !status.ok()) {
        return status;
    }
    for (uint32_t y = 0; y < layout.rows; ++y) {
        // Rows must go out top first, but are usually stored bottom first: of 3 such rows, y = 0
        // reads stored row 2.
        const uint32_t index = layout.top_down ? y : layout.rows - 1 - y;
        const uint64_t at = uint64_t{index} * layout.stride;
        // The last stored row may lack its padding (Bmp_check_form allows it).
        const auto length = static_cast<std::size_t>(std::min<uint64_t>(layout.stride, layout.data_size - std::min<uint64_t>(at, layout.data_size)));
        // Clears the previous row's bytes, so that a last row without its padding leaves zeros
        // there.
        std::fill_n(stored.get(), layout.stride, uint8_t{0});
        if (length < layout.row_bytes || !Read_at(stream, layout.data_offset + at, stored.get(), length)) {
            return {Picture_refusal::Truncated, {}};
        }
        for (uint32_t x = 0; x < layout.width; ++x) {
            Bmp_pixel(layout, palette, stored.get(), x, &out[3 * std::size_t{x}]);
        }
        receiver.row(out.get());
    }
    return {};
}
