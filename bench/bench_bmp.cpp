// Cost of Gui_show_bmp on 320 x 240 pictures at every depth and compression it
// reads, split where the loader lets it be seen: the file reads alone (the same
// calls the loader makes), the loader over a stream in memory (decoding and
// drawing, the reads reduced to copies out of a file in memory), the RLE decoders on
// their own and an RLE stream walked with nothing written (what any decoder of it
// costs at least); and the loader again with the generic forms of the pixel kernels.
// The summary sets each RLE load against the 8-bit one of the same run.
//
// The pictures are those of bench/pictures.h, the same files loader_rounds and
// bench/pillow_compare.py time side by side.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <iomanip>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/common.h"
#include "bench/pictures.h"
#include "gui/bmp_format.h"
#include "gui/lcd_gui.h"
#include "gui/pixel_kernels.h"

namespace {

using bench::Picture_kind;
using bench::Picture_kinds;
using bench::Picture_path;
using bench::Read_whole;
using bench::Write_pictures;
constexpr int32_t Width = bench::Picture_width;
constexpr int32_t Height = bench::Picture_height;

uint32_t Le32(const std::vector<uint8_t> &b, std::size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

void Check_drawn(benchmark::State &state, int result) {
    if (result != 0) {
        state.SkipWithError("the loader refused the picture");
    }
}

void BM_Gui_show_bmp(benchmark::State &state, const Picture_kind &kind) {
    Write_pictures();
    bench::Demo_canvas();
    const std::string path = Picture_path(kind);
    bench::Run(state, [&] {
        Check_drawn(state, Gui_show_bmp(path.c_str()));
    });
}

// The same with the generic forms of the pixel kernels, as a processor without a
// vector unit (a 32-bit Pi OS built without NEON) runs them, on this machine.
void BM_Gui_show_bmp_generic(benchmark::State &state, const Picture_kind &kind) {
    Pixel_kernels_use(Pixel_kernel_set::Generic);
    BM_Gui_show_bmp(state, kind);
    Pixel_kernels_reset();
}

// The loader's file calls alone: open, size, the header block, the pixel data
// into a buffer made once, close.
void BM_bmp_read(benchmark::State &state, const Picture_kind &kind) {
    Write_pictures();
    const std::string path = Picture_path(kind);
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
void BM_bmp_from_memory(benchmark::State &state, const Picture_kind &kind) {
    Write_pictures();
    bench::Demo_canvas();
    const std::vector<uint8_t> whole = Read_whole(Picture_path(kind));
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

// The RLE decoder into marked cells alone (the loader's decoding of a picture with
// pixels no run draws), into a working buffer made once.
void BM_bmp_rle_decode(benchmark::State &state, const Picture_kind &kind) {
    Write_pictures();
    const std::vector<uint8_t> whole = Read_whole(Picture_path(kind));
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

// The fast RLE decoders (RLE8 into indices, RLE4 into stored colours), as the
// loader decodes a picture whose runs draw every pixel.
void BM_bmp_rle_decode_fast(benchmark::State &state, const Picture_kind &kind) {
    Write_pictures();
    const std::vector<uint8_t> whole = Read_whole(Picture_path(kind));
    const uint32_t offset = Le32(whole, 10);
    std::array<uint16_t, 256> colours{};
    std::vector<uint16_t> out(std::size_t{Width} * Height);
    bench::Run(state, [&] {
        std::size_t drawn = 0;
        const uint8_t *stream = whole.data() + offset;
        const std::size_t size = whole.size() - offset;
        if (!(kind.bit_count == 8
                  ? Bmp_decode_rle8_indices(stream, size, Width, Height, reinterpret_cast<uint8_t *>(out.data()), drawn)
                  : Bmp_decode_rle4_stored(stream, size, Width, Height, colours, out.data(), drawn))) {
            state.SkipWithError("the stream has no end mark");
        }
    });
}

// The RLE stream walked run by run with nothing written: each run's place, from
// the one before, and its pixels counted, with the fast decoder's arithmetic for a
// run's kind. A decoder that finds each run from the one before takes at least
// this; against the 8-bit load it says how much of an RLE load is the walk itself.
template <bool Four_bit>
void Walk_rle(benchmark::State &state, const uint8_t *stream, std::size_t size) {
    bench::Run(state, [&] {
        std::size_t i = 0;
        std::size_t pixels = 0;
        bool whole_stream = false;
        while (i + 2 <= size) {
            const uint8_t count = stream[i];
            const uint8_t value = stream[i + 1];
            i += 2;
            if ((uint32_t{count} << 8 | value) <= 2) {  // end of line, of picture, delta
                if (value == 1) {
                    whole_stream = true;
                    break;
                }
                i += value == 2 ? 2 : 0;
                continue;
            }
            const uint32_t absolute = 0u - uint32_t{count == 0};
            pixels += count | (value & absolute);
            const std::size_t bytes = Four_bit ? (value + 1u) / 2 : value;
            i += (bytes + (bytes & 1)) & absolute;
        }
        benchmark::DoNotOptimize(pixels);
        if (!whole_stream) {
            state.SkipWithError("the stream has no end mark");
        }
    });
}

void BM_bmp_rle_walk(benchmark::State &state, const Picture_kind &kind) {
    Write_pictures();
    const std::vector<uint8_t> whole = Read_whole(Picture_path(kind));
    const uint32_t offset = Le32(whole, 10);
    if (kind.bit_count == 4) {
        Walk_rle<true>(state, whole.data() + offset, whole.size() - offset);
    } else {
        Walk_rle<false>(state, whole.data() + offset, whole.size() - offset);
    }
}

const int Registered = [] {
    for (const Picture_kind &kind : Picture_kinds) {
        benchmark::RegisterBenchmark((std::string("BM_Gui_show_bmp/") + kind.name).c_str(), BM_Gui_show_bmp, kind);
    }
    for (const Picture_kind &kind : Picture_kinds) {
        benchmark::RegisterBenchmark((std::string("BM_Gui_show_bmp_generic/") + kind.name).c_str(),
                                     BM_Gui_show_bmp_generic, kind);
    }
    for (const Picture_kind &kind : Picture_kinds) {
        benchmark::RegisterBenchmark((std::string("BM_bmp_read/") + kind.name).c_str(), BM_bmp_read, kind);
    }
    for (const Picture_kind &kind : Picture_kinds) {
        benchmark::RegisterBenchmark((std::string("BM_bmp_from_memory/") + kind.name).c_str(), BM_bmp_from_memory,
                                     kind);
    }
    for (const Picture_kind &kind : Picture_kinds) {
        if (kind.compression != 0) {
            benchmark::RegisterBenchmark((std::string("BM_bmp_rle_decode/") + kind.name).c_str(), BM_bmp_rle_decode,
                                         kind);
            benchmark::RegisterBenchmark((std::string("BM_bmp_rle_decode_fast/") + kind.name).c_str(),
                                         BM_bmp_rle_decode_fast, kind);
            benchmark::RegisterBenchmark((std::string("BM_bmp_rle_walk/") + kind.name).c_str(), BM_bmp_rle_walk,
                                         kind);
        }
    }
    return 0;
}();

constexpr double Load_target_seconds = 0.25e-3;
// An RLE picture against the same picture stored as 8 bits, medians of one run.
constexpr double Rle_target_ratio = 2.0;

}  // namespace

void bench::Summary(const Results &results, std::ostream &out) {
    for (const Picture_kind &kind : Picture_kinds) {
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
        const auto eight = results.find("BM_Gui_show_bmp/8");
        if (kind.compression != 0 && eight != results.end()) {
            const double ratio = load->second.median / eight->second.median;
            out << "; " << std::setprecision(3) << ratio << " x the 8-bit load (target at most " << Rle_target_ratio << "): "
                << (ratio <= Rle_target_ratio ? "met" : "MISSED");
        }
        if (name == "8" || name == "24") {
            out << "; target under " << Milliseconds(Load_target_seconds) << ": "
                << (load->second.median < Load_target_seconds ? "met" : "MISSED");
        }
        out << "\n";
    }
}
