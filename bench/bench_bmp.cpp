// Cost of Gui_show_bmp on 320 x 240 pictures at every depth and compression it
// reads, split where the loader lets it be seen: the file reads alone (the same
// calls the loader makes), the loader over a stream in memory (decoding and
// drawing, the reads reduced to copies out of a file in memory), and the RLE decoder on its own.
//
// The pictures are the demo's picture (assets/fruits8.bmp) written again by this
// program at each depth into the working directory as bench-320x240-KIND.bmp, so
// bench/pillow_compare.py can time the same files.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/common.h"
#include "gui/bmp_format.h"
#include "gui/lcd_gui.h"
#include "tests/support/bmp_writer.h"

namespace {

constexpr int32_t Width = 320;
constexpr int32_t Height = 240;

struct Kind {
    const char *name;  // in file and benchmark names
    uint16_t bit_count;
    uint32_t compression;
};

constexpr std::array<Kind, 8> Kinds = {{
    {"1", 1, 0},
    {"4", 4, 0},
    {"8", 8, 0},
    {"16", 16, 0},
    {"24", 24, 0},
    {"32", 32, 0},
    {"rle8", 8, 1},
    {"rle4", 4, 2},
}};

std::string Path_of(const Kind &kind) { return std::string("bench-320x240-") + kind.name + ".bmp"; }

std::vector<uint8_t> Read_whole(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.eof() && !file) {
        throw std::runtime_error("cannot read " + path);
    }
    return bytes;
}

uint32_t Le32(const std::vector<uint8_t> &b, std::size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

// The demo picture as palette and indices, top row first. It is an uncompressed
// 8-bit Windows 3 BMP stored bottom row first; anything else is a changed asset.
struct Source_picture {
    std::vector<Bmp_rgb> palette;
    std::vector<uint32_t> indices;
};

Source_picture Demo_picture_source() {
    const std::vector<uint8_t> b = Read_whole(std::string(KV_SOURCE_DIR) + "/assets/fruits8.bmp");
    if (b.size() < 54 || Le32(b, 14) != 40 || Le32(b, 18) != Width || Le32(b, 22) != Height || b[28] != 8 ||
        Le32(b, 30) != 0) {
        throw std::runtime_error("assets/fruits8.bmp is no longer a 320 x 240 8-bit BMP");
    }
    Source_picture picture;
    const uint32_t entries = Le32(b, 46) != 0 ? Le32(b, 46) : 256;
    for (uint32_t i = 0; i < entries; ++i) {
        const std::size_t at = 54 + 4 * i;
        picture.palette.push_back({b[at + 2], b[at + 1], b[at]});
    }
    const uint32_t offset = Le32(b, 10);
    picture.indices.resize(std::size_t{Width} * Height);
    for (int32_t y = 0; y < Height; ++y) {
        for (int32_t x = 0; x < Width; ++x) {
            picture.indices[std::size_t(y) * Width + x] = b[offset + std::size_t(Height - 1 - y) * Width + x];
        }
    }
    return picture;
}

// Grey level 0 .. 255 of a colour, for the 1- and 4-bit forms.
uint32_t Grey(const Bmp_rgb &c) { return (299u * c.r + 587u * c.g + 114u * c.b) / 1000u; }

Bmp_picture Picture_of(const Kind &kind, const Source_picture &source) {
    Bmp_picture p = Bmp_make(Width, Height, kind.bit_count, 40, kind.compression);
    p.pixels.reserve(source.indices.size());
    if (kind.bit_count == 8) {
        p.palette = source.palette;
        p.pixels = source.indices;
    } else if (kind.bit_count <= 4) {
        const uint32_t levels = 1u << kind.bit_count;
        for (uint32_t i = 0; i < levels; ++i) {
            const auto v = static_cast<uint8_t>(i * 255 / (levels - 1));
            p.palette.push_back({v, v, v});
        }
        for (const uint32_t index : source.indices) {
            p.pixels.push_back(Grey(source.palette[index]) * levels / 256);
        }
    } else {
        for (const uint32_t index : source.indices) {
            const Bmp_rgb &c = source.palette[index];
            if (kind.bit_count == 16) {
                p.pixels.push_back(uint32_t{c.r} >> 3 << 10 | uint32_t{c.g} >> 3 << 5 | uint32_t{c.b} >> 3);
            } else {
                p.pixels.push_back(uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b);
            }
        }
    }
    return p;
}

// Writes every picture once per run of the program.
void Write_pictures() {
    static const bool written = [] {
        const Source_picture source = Demo_picture_source();
        for (const Kind &kind : Kinds) {
            if (!Bmp_write_file(Path_of(kind), Bmp_bytes(Picture_of(kind, source)))) {
                throw std::runtime_error("cannot write " + Path_of(kind));
            }
        }
        return true;
    }();
    (void)written;
}

void Check_drawn(benchmark::State &state, int result) {
    if (result != 0) {
        state.SkipWithError("the loader refused the picture");
    }
}

void BM_Gui_show_bmp(benchmark::State &state, const Kind &kind) {
    Write_pictures();
    bench::Demo_canvas();
    const std::string path = Path_of(kind);
    bench::Run(state, [&] {
        Check_drawn(state, Gui_show_bmp(path.c_str()));
    });
}

// The loader's file calls alone: open, size, the header block, the pixel data
// into a buffer made once, close.
void BM_bmp_read(benchmark::State &state, const Kind &kind) {
    Write_pictures();
    const std::string path = Path_of(kind);
    const std::vector<uint8_t> whole = Read_whole(path);
    const uint32_t offset = Le32(whole, 10);
    std::vector<uint8_t> block(Bmp_header_block);
    std::vector<uint8_t> data(whole.size() - offset);
    bench::Run(state, [&] {
        const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat status {};
        const bool read = fd >= 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                          pread(fd, block.data(), block.size(), 0) == static_cast<ssize_t>(block.size()) &&
                          pread(fd, data.data(), data.size(), offset) == static_cast<ssize_t>(data.size());
        if (fd >= 0) {
            close(fd);
        }
        if (!read) {
            state.SkipWithError("cannot read the picture");
        }
    });
}

// The loader over the file's bytes in a file in memory: its checks, decoding and
// drawing, with each read a copy out of memory and no open or close.
void BM_bmp_from_memory(benchmark::State &state, const Kind &kind) {
    Write_pictures();
    bench::Demo_canvas();
    const std::vector<uint8_t> whole = Read_whole(Path_of(kind));
    const int fd = memfd_create("bench-bmp", MFD_CLOEXEC);
    if (fd < 0 || pwrite(fd, whole.data(), whole.size(), 0) != static_cast<ssize_t>(whole.size())) {
        state.SkipWithError("cannot make the file in memory");
        if (fd >= 0) {
            close(fd);
        }
        return;
    }
    bench::Run(state, [&] {
        Check_drawn(state, Bmp_show_file(fd, whole.size()));
    });
    close(fd);
}

// The RLE decoder alone, into a working buffer made once; drawing it is the
// from-memory figure less this one.
void BM_bmp_rle_decode(benchmark::State &state, const Kind &kind) {
    Write_pictures();
    const std::vector<uint8_t> whole = Read_whole(Path_of(kind));
    const uint32_t offset = Le32(whole, 10);
    std::array<uint16_t, 256> colours{};
    std::vector<uint32_t> out(std::size_t{Width} * Height);
    bench::Run(state, [&] {
        if (!Bmp_decode_rle(whole.data() + offset, whole.size() - offset, kind.bit_count, Width, Height, colours,
                            out.data())) {
            state.SkipWithError("the stream has no end mark");
        }
    });
}

const int Registered = [] {
    for (const Kind &kind : Kinds) {
        benchmark::RegisterBenchmark((std::string("BM_Gui_show_bmp/") + kind.name).c_str(), BM_Gui_show_bmp, kind);
    }
    for (const Kind &kind : Kinds) {
        benchmark::RegisterBenchmark((std::string("BM_bmp_read/") + kind.name).c_str(), BM_bmp_read, kind);
    }
    for (const Kind &kind : Kinds) {
        benchmark::RegisterBenchmark((std::string("BM_bmp_from_memory/") + kind.name).c_str(), BM_bmp_from_memory,
                                     kind);
    }
    for (const Kind &kind : Kinds) {
        if (kind.compression != 0) {
            benchmark::RegisterBenchmark((std::string("BM_bmp_rle_decode/") + kind.name).c_str(), BM_bmp_rle_decode,
                                         kind);
        }
    }
    return 0;
}();

constexpr double Load_target_seconds = 0.25e-3;

}  // namespace

void bench::Summary(const Results &results, std::ostream &out) {
    for (const Kind &kind : Kinds) {
        const std::string name = kind.name;
        const auto load = results.find("BM_Gui_show_bmp/" + name);
        if (load == results.end()) {
            continue;
        }
        out << "picture load " << name << ": " << Milliseconds(load->second);
        const auto read = results.find("BM_bmp_read/" + name);
        const auto memory = results.find("BM_bmp_from_memory/" + name);
        if (read != results.end() && memory != results.end()) {
            out << " (file reads " << Milliseconds(read->second) << ", checks, decoding and drawing from memory "
                << Milliseconds(memory->second) << ")";
        }
        if (name == "8" || name == "24") {
            out << "; target under " << Milliseconds(Load_target_seconds) << ": "
                << (load->second.median < Load_target_seconds ? "met" : "MISSED");
        }
        out << "\n";
    }
}
