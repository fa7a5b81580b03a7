// The EXIF orientation tag: a TIFF header (byte order and the first directory's
// offset), then the directory's twelve-byte entries, of which tag 0x0112 (a SHORT)
// is the orientation. Every offset is checked against the block before it is read.
#include <cstddef>
#include <cstdint>

#include "picture/decoder.h"

namespace {

constexpr uint16_t Orientation_tag = 0x0112;
constexpr uint16_t Short_type = 3;
constexpr std::size_t Entry_size = 12;

struct Tiff_reader {
    const uint8_t *block;
    std::size_t size;
    bool big_endian;

    bool has(std::size_t at, std::size_t bytes) const { return at <= size && bytes <= size - at; }
    uint32_t u16(std::size_t at) const {
        return big_endian ? uint32_t{block[at]} << 8 | block[at + 1] : uint32_t{block[at + 1]} << 8 | block[at];
    }
    uint32_t u32(std::size_t at) const {
        return big_endian ? u16(at) << 16 | u16(at + 2) : u16(at + 2) << 16 | u16(at);
    }
};

}  // namespace

uint8_t Exif_orientation(const uint8_t *block, std::size_t size) {
    if (block == nullptr || size < 8) {
        return 1;
    }
    Tiff_reader tiff{block, size, false};
    if (block[0] == 'M' && block[1] == 'M') {
        tiff.big_endian = true;
    } else if (block[0] != 'I' || block[1] != 'I') {
        return 1;
    }
    if (tiff.u16(2) != 42) {
        return 1;
    }
    const std::size_t directory = tiff.u32(4);
    if (!tiff.has(directory, 2)) {
        return 1;
    }
    const std::size_t entries = tiff.u16(directory);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t entry = directory + 2 + i * Entry_size;
        if (!tiff.has(entry, Entry_size)) {
            return 1;
        }
        if (tiff.u16(entry) != Orientation_tag) {
            continue;
        }
        // One SHORT, held in the entry's value field itself.
        if (tiff.u16(entry + 2) != Short_type || tiff.u32(entry + 4) != 1) {
            return 1;
        }
        const uint32_t value = tiff.u16(entry + 8);
        return value >= 1 && value <= 8 ? static_cast<uint8_t>(value) : 1;
    }
    return 1;
}
