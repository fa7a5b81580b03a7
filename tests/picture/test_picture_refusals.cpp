// What Gui_show_picture says of pictures it does not draw, format by format: every
// cut of a file "truncated"; valid forms the decoders do not read "not supported";
// a progressive JPEG's coefficients counted in the memory limit; the work of its
// scans bounded; odd bytes of a path escaped as the stand-in escapes them. Each
// refusal leaves the canvas as it was. The JPEGs are written here by libjpeg (a scan
// script of our own), the other pictures are the tests' small files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#if defined(KV_PICTURE_HAVE_JPEG)
#include <jpeglib.h>
#endif

#include "gui/lcd_gui.h"
#include "gui/printable_text.h"
#include "picture/picture.h"
#include "sim/lgpio/output_file.h"
#include "tests/support/capture.h"
#include "tests/support/temporary_folder.h"

namespace {

using Bytes = std::vector<uint8_t>;

const std::string Data = std::string(KV_SOURCE_DIR) + "/tests/data/picture/";

// Whether this build reads the format ("JPEG", "WebP").
bool Reads(const std::string &format) {
    return (std::string(" ") + Picture_formats() + " ").find(" " + format + " ") != std::string::npos;
}

Bytes Read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const std::string &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class Picture_refusals : public testing::Test {
protected:
    void SetUp() override {
        Image_Init(frame_.data(), Panel_width, Panel_height, 3);
        Picture_set_memory_limit(0);
    }
    void TearDown() override { Picture_set_memory_limit(0); }

    // Draws `path` fitted to the canvas: the line printed, and whether the canvas
    // changed.
    std::string show(const std::string &path, bool &drawn) {
        Gui_Clear(0x1234);
        const auto before = frame_;
        int result = 0;
        const std::string printed = capture_stdout([&] { result = Gui_show_picture(path.c_str(), 0, 0, 320, 240, Picture_fit); });
        drawn = frame_ != before;
        EXPECT_EQ(result == 0, printed.empty()) << printed;
        return printed;
    }
    // The reason of a refusal that leaves the canvas as it was; "drawn" when drawn.
    std::string reason(const std::string &path) {
        bool drawn = false;
        const std::string printed = show(path, drawn);
        if (printed.empty()) {
            return drawn ? "drawn" : "drawn, but nothing changed";
        }
        EXPECT_FALSE(drawn) << path;
        const std::string head = "picture " + Printable_text(path.c_str()) + ": ";
        if (printed.compare(0, head.size(), head) != 0 || printed.size() < head.size() + 2) {
            return "unexpected: " + printed;
        }
        return printed.substr(head.size(), printed.size() - head.size() - 2);
    }

    Temporary_folder folder_;
    std::array<uint16_t, std::size_t{Panel_width} * Panel_height> frame_{};
};

TEST_F(Picture_refusals, EveryCutOfEveryFormatIsTruncated) {
    std::vector<std::string> names = {"rgb.png", "interlaced.png", "rgb24.bmp", "rle8.bmp"};
    if (Reads("JPEG")) {
        names.insert(names.end(), {"photo.jpg", "progressive.jpg", "cmyk.jpg"});
    }
    if (Reads("WebP")) {
        names.insert(names.end(), {"lossy.webp", "lossless.webp", "alpha.webp"});
    }
    for (const std::string &name : names) {
        const Bytes whole = Read(Data + name);
        ASSERT_GT(whole.size(), 100u) << name;
        const std::string cut = folder_ / ("cut-" + name);
        // Where the picture's data ends: a PNG's chunks after its last IDAT (text,
        // IEND) hold nothing drawn.
        std::size_t end = whole.size();
        if (name.find(".png") != std::string::npos) {
            for (std::size_t at = 8; at + 8 <= whole.size();) {
                const std::size_t length = std::size_t{whole[at]} << 24 | std::size_t{whole[at + 1]} << 16 |
                                           std::size_t{whole[at + 2]} << 8 | whole[at + 3];
                if (std::equal(whole.begin() + at + 4, whole.begin() + at + 8, "IDAT")) {
                    end = at + 12 + length;
                }
                at += 12 + length;
            }
        }
        // 45 cuts from the smallest a format is told by (12 bytes, RIFF's) to the
        // data's last byte missing.
        for (std::size_t k = 0; k <= 45; ++k) {
            const std::size_t length = k == 45 ? end - 1 : 12 + (end - 13) * k / 45;
            Write(cut, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
            EXPECT_EQ(reason(cut), "truncated") << name << " cut to " << length << " of " << whole.size() << " bytes";
        }
        EXPECT_EQ(reason(Data + name), "drawn") << name;
    }
}

// A little-endian 32-bit value.
void Put32(Bytes &b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// The 48 x 32 lossy picture in an extended WebP: a VP8X chunk with `flags`, then
// `chunks`, each with its header, then the picture's VP8 chunk (or, animated, one
// ANMF frame holding it).
Bytes Extended_webp(uint8_t flags, const std::vector<Bytes> &chunks) {
    const Bytes still = Read(Data + "lossy.webp");
    Bytes vp8(still.begin() + 12, still.end());  // the VP8 chunk, header and all
    if ((flags & 0x02) != 0) {
        Bytes anmf = {'A', 'N', 'M', 'F', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 47, 0, 0, 31, 0, 0, 100, 0, 0, 0};
        anmf.insert(anmf.end(), vp8.begin(), vp8.end());
        Put32(anmf, 4, static_cast<uint32_t>(anmf.size() - 8));
        vp8 = anmf;
    }
    Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X', 10, 0, 0, 0, flags, 0, 0, 0, 47, 0, 0, 31, 0, 0};
    for (const Bytes &chunk : chunks) {
        b.insert(b.end(), chunk.begin(), chunk.end());
    }
    b.insert(b.end(), vp8.begin(), vp8.end());
    Put32(b, 4, static_cast<uint32_t>(b.size() - 8));
    return b;
}

// A chunk of `length` bytes of `fill` (even, so no padding byte follows).
Bytes Chunk(const char *kind, uint32_t length, uint8_t fill) {
    Bytes b(8 + std::size_t{length}, fill);
    std::copy(kind, kind + 4, b.begin());
    Put32(b, 4, length);
    return b;
}

// The JPEG with its first SOF marker's type or sample precision changed.
Bytes Jpeg_with_frame(uint8_t marker, uint8_t precision) {
    Bytes b = Read(Data + "photo.jpg");
    for (std::size_t i = 2; i + 4 < b.size(); ++i) {
        if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC1)) {
            b[i + 1] = marker;
            b[i + 4] = precision;
            return b;
        }
    }
    return {};
}

TEST_F(Picture_refusals, ValidFormsTheDecodersLackAreNotSupported) {
    struct Case {
        const char *format;
        const char *name;
        Bytes bytes;
        const char *reason;
    };
    const std::vector<Case> cases = {
        {"WebP", "animated.webp", Extended_webp(0x02, {Chunk("ANIM", 6, 0)}), "animated WebP not supported"},
        {"JPEG", "twelve.jpg", Jpeg_with_frame(0xC1, 12), "12-bit JPEG not supported"},
        {"JPEG", "lossless.jpg", Jpeg_with_frame(0xC3, 8), "lossless JPEG not supported"},
        {"JPEG", "hierarchical.jpg", Jpeg_with_frame(0xC5, 8), "hierarchical JPEG not supported"},
    };
    for (const Case &c : cases) {
        if (!Reads(c.format)) {
            continue;
        }
        Write(folder_ / c.name, c.bytes);
        EXPECT_EQ(reason(folder_ / c.name), c.reason) << c.name;
    }
}

TEST_F(Picture_refusals, AWebpWhoseProfileOutgrowsTheFirstReadIsDrawn) {
    if (!Reads("WebP")) {
        GTEST_SKIP() << "built without WebP";
    }
    // The features lie past the first 4 KiB read: the header is read again, longer.
    Write(folder_ / "profile.webp", Extended_webp(0x20, {Chunk("ICCP", 20000, 7)}));
    EXPECT_EQ(reason(folder_ / "profile.webp"), "drawn");
}

TEST_F(Picture_refusals, PathsAreEscapedAsTheStandInEscapesThem) {
    // Every byte alone, then names with a C1 control in UTF-8 (U+009B, which a
    // terminal may take for an escape), bytes that are not UTF-8, and the rest.
    for (int byte = 1; byte < 256; ++byte) {
        const std::string one(1, static_cast<char>(byte));
        EXPECT_EQ(Printable_text(one.c_str()), sim::printable(one)) << byte;
    }
    const std::string odd = "a\xC2\x9B" "2J\xFF\xFE b\x1B[7m\\\"\x7F" "\xC3\xA9.txt";
    EXPECT_EQ(Printable_text(odd.c_str()), "a\\xC2\\x9B2J\\xFF\\xFE b\\x1B[7m\\x5C\\x22\\x7F\\xC3\\xA9.txt");
    EXPECT_EQ(Printable_text(odd.c_str()), sim::printable(odd));

    const std::string path = folder_ / odd;
    Write(path, {'n', 'o', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'});
    const std::string shown = Printable_text(folder_.path().c_str()) + "/a\\xC2\\x9B2J\\xFF\\xFE b\\x1B[7m\\x5C\\x22\\x7F\\xC3\\xA9.txt";
    bool drawn = false;
    EXPECT_EQ(show(path, drawn), "picture " + shown + ": not a picture (PNG, JPEG, BMP or WebP)\r\n");
    const std::string printed = capture_stdout([&] { Gui_show_bmp(path.c_str()); });
    EXPECT_EQ(printed.substr(0, printed.find('\n') + 1), "open file " + shown + " sucess\r\n");
}

#if defined(KV_PICTURE_HAVE_JPEG)

// A grey or colour (4:2:0) JPEG of a smooth picture, written by libjpeg with the
// scan script given (none: baseline).
Bytes Jpeg(uint32_t width, uint32_t height, int components, const std::vector<jpeg_scan_info> &scans) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    if (!scans.empty()) {
        cinfo.scan_info = scans.data();
        cinfo.num_scans = static_cast<int>(scans.size());
    }
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(std::size_t{width} * components);
    while (cinfo.next_scanline < height) {
        for (uint32_t x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c) {
                row[std::size_t{x} * components + c] = static_cast<uint8_t>((x * (c + 1) + cinfo.next_scanline * 3) & 0xFF);
            }
        }
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    Bytes bytes(out, out + size);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return bytes;
}

// A grey picture's scan script: its DC, then its 63 AC coefficients in `bands`
// spectral bands of (nearly) equal width, one scan each.
std::vector<jpeg_scan_info> Grey_bands(int bands) {
    std::vector<jpeg_scan_info> scans = {{1, {0}, 0, 0, 0, 0}};
    for (int k = 0; k < bands; ++k) {
        scans.push_back({1, {0}, 1 + 63 * k / bands, 63 * (k + 1) / bands, 0, 0});
    }
    return scans;
}

TEST_F(Picture_refusals, ProgressiveScansAreBoundedByThePicturesBlocksNotOnlyTheirNumber) {
    // 16 passes over every block are read; a 17th is refused when its scan starts,
    // though the file has far fewer than the thousand scans allowed.
    Write(folder_ / "sixteen.jpg", Jpeg(256, 192, 1, Grey_bands(15)));
    EXPECT_EQ(reason(folder_ / "sixteen.jpg"), "drawn");
    Write(folder_ / "sixty-four.jpg", Jpeg(256, 192, 1, Grey_bands(63)));
    EXPECT_EQ(reason(folder_ / "sixty-four.jpg"),
              "too much work (scan 17 of the progressive JPEG decodes its blocks more than 16 times over)");
}

TEST_F(Picture_refusals, AProgressiveJpegsCoefficientsCountInTheMemoryLimit) {
    // The same 1024 x 768 picture, baseline and progressive (libjpeg's own script),
    // under a limit that the baseline's rows fit and the progressive picture's
    // 2.3 MB of coefficients (3 bytes a pixel at 4:2:0) do not.
    Write(folder_ / "baseline.jpg", Jpeg(1024, 768, 3, {}));
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_simple_progression(&cinfo);
    const std::vector<jpeg_scan_info> script(cinfo.scan_info, cinfo.scan_info + cinfo.num_scans);
    Write(folder_ / "progressive.jpg", Jpeg(1024, 768, 3, script));
    jpeg_destroy_compress(&cinfo);

    EXPECT_EQ(reason(folder_ / "progressive.jpg"), "drawn");
    Picture_set_memory_limit(std::size_t{3} << 20);
    EXPECT_EQ(reason(folder_ / "baseline.jpg"), "drawn");
    const std::string refused = reason(folder_ / "progressive.jpg");
    unsigned long needed = 0;
    ASSERT_EQ(std::sscanf(refused.c_str(), "needs %lu KiB of memory, more than the limit of 3072 KiB", &needed), 1) << refused;
    EXPECT_GT(needed, 1024u * 768 * 3 / 1024);
}

TEST_F(Picture_refusals, SegmentsSkippedAcrossTheSourcesBufferLeaveThePictureAsItWas) {
    // Two APP2 segments of 65,000 bytes each after the start of image: skipped in
    // part from the source's 64 KiB and in part past it.
    const Bytes plain = Read(Data + "photo.jpg");
    Bytes padded(plain.begin(), plain.begin() + 2);
    for (int n = 0; n < 2; ++n) {
        const Bytes segment = {0xFF, 0xE2, 65000 >> 8, 65000 & 0xFF};
        padded.insert(padded.end(), segment.begin(), segment.end());
        padded.insert(padded.end(), 65000 - 2, static_cast<uint8_t>(n == 0 ? 0xFF : 0xD9));
    }
    padded.insert(padded.end(), plain.begin() + 2, plain.end());
    Write(folder_ / "padded.jpg", padded);
    bool drawn = false;
    ASSERT_EQ(show(Data + "photo.jpg", drawn), "");
    const auto expected = frame_;
    ASSERT_EQ(show(folder_ / "padded.jpg", drawn), "");
    EXPECT_TRUE(frame_ == expected);
}

#endif

}  // namespace
