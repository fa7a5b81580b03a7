// The PNG writer of tests/support/png_writer.h: CRC-32 and Adler-32 by hand, so
// that the tests' pictures need no library.
#include "tests/support/png_writer.h"

#include <algorithm>
#include <array>

namespace {

// Entry n is byte n shifted through the reflected CRC-32 polynomial, low bit first, so Png_chunk
// can take a whole byte per step. Entry 128 reaches bit 0 on the last shift and is the polynomial
// itself.
constexpr std::array<uint32_t, 256> Crc_table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> Crc = Crc_table();

// Most significant byte first, as PNG and the zlib checksum require: 320 becomes 00 00 01 40.
void Put32(std::string &out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((v >> shift) & 0xFF);
    }
}

// A zlib stream of stored deflate blocks.
std::string Stored_zlib(const std::string &data) {
    std::string out = "\x78\x01";
    std::size_t at = 0;
    // The body runs at least once, because even empty data needs a final block to end the stream.
    do {
        // A stored block's length has 16 bits: 70000 bytes become blocks of 65535 and 4465, only
        // the second marked last.
        const std::size_t length = std::min<std::size_t>(data.size() - at, 65535);
        const bool last = at + length == data.size();
        out += static_cast<char>(last ? 1 : 0);
        out += static_cast<char>(length & 0xFF);
        out += static_cast<char>(length >> 8);
        // The length is repeated with its bits inverted, which a reader checks.
        out += static_cast<char>(~length & 0xFF);
        out += static_cast<char>((~length >> 8) & 0xFF);
        out.append(data, at, length);
        at += length;
    } while (at < data.size());
    uint32_t a = 1;
    uint32_t b = 0;
    for (const char c : data) {
        // Adler-32 over the uncompressed data; reducing at each step keeps both sums within 16
        // bits.
        a = (a + static_cast<uint8_t>(c)) % 65521;
        b = (b + a) % 65521;
    }
    Put32(out, b << 16 | a);
    return out;
}

}  // namespace

std::string Png_chunk(const std::string &type, const std::string &data) {
    std::string out;
    Put32(out, static_cast<uint32_t>(data.size()));
    out += type;
    out += data;
    uint32_t crc = 0xFFFFFFFFu;
    // The CRC covers type and data but not the length, hence the start at 4.
    for (std::size_t i = 4; i < out.size(); ++i) {
        crc = Crc[(crc ^ static_cast<uint8_t>(out[i])) & 0xFF] ^ (crc >> 8);
    }
    Put32(out, crc ^ 0xFFFFFFFFu);
    return out;
}

std::string Png_bytes(const Png_picture &picture) {
    std::string header;
    Put32(header, picture.width);
    Put32(header, picture.height);
    header += static_cast<char>(picture.depth);
    header += static_cast<char>(picture.colour_type);
    header.append(3, '\0');  // deflate, adaptive filters, not interlaced
    return std::string("\x89PNG\r\n\x1a\n", 8) + Png_chunk("IHDR", header) + picture.before_data +
           Png_chunk("IDAT", Stored_zlib(picture.rows)) + Png_chunk("IEND", "");
}
