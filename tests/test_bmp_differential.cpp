// The picture loader against its per-pixel reference (tests/support/bmp_reference):
// every picture of tests/data (the BMP Suite, the tools' files), the demo's picture
// and pictures made here at every depth and compression, on canvases of rotation 0
// to 3, an unknown rotation, canvases larger than the panel (exceed messages) and
// small ones (refusals). The result, every printed line and every byte of the frame
// buffer must be the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/lcd_gui.h"
#include "gui/pixel_kernels.h"
#include "tests/support/bmp_reference.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/capture.h"
#include "tests/support/demo_run.h"
#include "tests/support/kernel_sets.h"

namespace {

struct Canvas_form {
    const char *name;
    uint16_t width;   // as Image_Init takes them: the panel standing
    uint16_t height;
    uint16_t rotate;
};

constexpr Canvas_form Canvases[] = {
    {"rotation 0", 240, 320, 0},
    {"rotation 1", 240, 320, 1},
    {"rotation 2", 240, 320, 2},
    {"rotation 3", 240, 320, 3},
    {"unknown rotation", 240, 320, 5},
    {"larger than the panel, rotation 0", 250, 330, 0},
    {"larger than the panel, rotation 1", 250, 330, 1},
    {"larger than the panel, rotation 2", 250, 330, 2},
    {"larger than the panel, rotation 3", 250, 330, 3},
    {"small, rotation 0", 40, 60, 0},
    {"small, rotation 3", 40, 60, 3},
};

struct Outcome {
    int result = 0;
    std::string output;
    std::vector<uint16_t> frame;
};

// The frame before a load: a pattern, so that every byte left alone is checked too.
std::vector<uint16_t> Patterned_frame() {
    std::vector<uint16_t> frame(std::size_t{Panel_width} * Panel_height);
    for (std::size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<uint16_t>(i * 40503u + 7);
    }
    return frame;
}

template <class Show>
Outcome Load(const Canvas_form &canvas, const std::string &path, Show show) {
    Outcome o;
    o.frame = Patterned_frame();
    capture_stdout([&] { Image_Init(o.frame.data(), canvas.width, canvas.height, canvas.rotate); });
    o.output = capture_stdout([&] { o.result = show(path.c_str()); });
    return o;
}

void Expect_same(const std::string &path, const Canvas_form &canvas) {
    const Outcome got = Load(canvas, path, Gui_show_bmp);
    const Outcome want = Load(canvas, path, Bmp_reference_show);
    const std::string where = path + " on the canvas " + canvas.name;
    EXPECT_EQ(got.result, want.result) << where;
    EXPECT_EQ(got.output, want.output) << where;
    const auto differs = std::mismatch(got.frame.begin(), got.frame.end(), want.frame.begin());
    if (differs.first != got.frame.end()) {
        const auto at = static_cast<std::size_t>(differs.first - got.frame.begin());
        ADD_FAILURE() << where << ": frame element " << at << " (panel column " << at % Panel_width << ", row "
                      << at / Panel_width << ") is " << std::hex << *differs.first << ", the reference's "
                      << *differs.second;
    }
}

// A fresh folder for the pictures a test writes, removed with everything in it when
// the test ends, passed or failed.
struct Scratch_folder {
    const std::string path = make_temporary_directory();
    Scratch_folder() = default;
    Scratch_folder(const Scratch_folder &) = delete;
    Scratch_folder &operator=(const Scratch_folder &) = delete;
    ~Scratch_folder() { std::filesystem::remove_all(path); }
};

// A small generator of repeatable pixel values.
struct Numbers {
    uint32_t state = 12345;
    uint32_t next() {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    }
};

Bmp_picture Made(int32_t width, int32_t height, uint16_t bit_count, uint32_t compression = 0,
                 uint32_t header_size = 40) {
    Numbers numbers;
    Bmp_picture p = Bmp_make(width, height, bit_count, header_size, compression);
    const uint32_t rows = static_cast<uint32_t>(height < 0 ? -height : height);
    if (bit_count <= 8) {
        for (uint32_t i = 0; i < (1u << bit_count); ++i) {
            const uint32_t c = numbers.next();
            p.palette.push_back({static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16)});
        }
    }
    const uint32_t value_mask = bit_count >= 32 ? 0xFFFFFFFFu : (1u << bit_count) - 1;
    for (uint32_t i = 0; i < uint32_t(width) * rows; ++i) {
        // Runs of repeated values, so that RLE streams have encoded runs too.
        const uint32_t value = numbers.next();
        const uint32_t repeat = 1 + value % 5;
        for (uint32_t k = 0; k < repeat && p.pixels.size() < uint32_t(width) * rows; ++k) {
            p.pixels.push_back(value & value_mask);
        }
    }
    p.pixels.resize(std::size_t(width) * rows);
    return p;
}

// Pictures made here: every depth and compression at sizes that reach past the
// panel on the larger canvases (250 across, 250 down) and widths that end inside
// a byte, stored either way up.
std::vector<std::pair<std::string, Bmp_picture>> Made_pictures() {
    std::vector<std::pair<std::string, Bmp_picture>> out;
    struct Form {
        const char *name;
        uint16_t bit_count;
        uint32_t compression;
    };
    const Form forms[] = {{"1", 1, 0},   {"4", 4, 0},   {"8", 8, 0},       {"16", 16, 0},      {"24", 24, 0},
                          {"32", 32, 0}, {"16-565", 16, 3}, {"32-1010102", 32, 3}, {"rle8", 8, 1}, {"rle4", 4, 2}};
    const std::pair<int32_t, int32_t> sizes[] = {{250, 12}, {12, 250}, {37, 5}, {1, 3}};
    for (const Form &f : forms) {
        for (const auto &[width, height] : sizes) {
            for (const bool top_down : {false, true}) {
                if (top_down && f.compression != 0 && f.compression != 3) {
                    continue;  // compressed pictures are refused top-down; the suite has one
                }
                Bmp_picture p = Made(width, top_down ? -height : height, f.bit_count, f.compression);
                if (f.compression == 3) {
                    p.masks = f.bit_count == 16 ? std::array<uint32_t, 4>{0xF800, 0x07E0, 0x001F, 0}
                                                : std::array<uint32_t, 4>{0x3FF00000, 0x000FFC00, 0x000003FF, 0};
                }
                out.emplace_back(std::string(f.name) + "-" + std::to_string(width) + "x" + std::to_string(height) +
                                     (top_down ? "-top-down" : ""),
                                 p);
            }
        }
    }
    // RLE8 that leaves pixels undrawn (a delta, a row ended early) and draws past
    // the right edge.
    Bmp_picture holes = Made(250, 12, 8, 1);
    holes.data = std::vector<uint8_t>{3, 7, 0, 2, 5, 1, 4, 9, 0, 0, 0, 4, 1, 2, 3, 4, 255, 6,
                                      0, 0, 0, 2, 0, 6, 2, 8, 0, 1};
    out.emplace_back("rle8-holes", holes);
    Bmp_picture holes4 = Made(250, 12, 4, 2);
    holes4.data = holes.data;
    out.emplace_back("rle4-holes", holes4);
    // Runs longer than the fast decoders' fixed reach, ending at and inside the
    // right edge, on rows whose runs draw every pixel.
    for (const auto &[bit_count, compression] : {std::pair<uint16_t, uint32_t>{8, 1}, {4, 2}}) {
        Bmp_picture runs = Made(250, 6, bit_count, compression);
        for (std::size_t i = 0; i < runs.pixels.size(); ++i) {
            const std::size_t x = i % 250;
            runs.pixels[i] = x < 40 ? (x / 17) : x < 90 ? (x * 7 + i / 250) : (x - 90) / 23 + i / 250;
            runs.pixels[i] &= (1u << bit_count) - 1;
        }
        out.emplace_back(std::string("rle") + std::to_string(bit_count) + "-long-runs", runs);
    }
    return out;
}

std::vector<std::string> Data_pictures() {
    std::vector<std::string> paths;
    for (const auto &entry :
         std::filesystem::recursive_directory_iterator(std::string(KV_SOURCE_DIR) + "/tests/data")) {
        if (entry.is_regular_file() && entry.path().extension() == ".bmp") {
            paths.push_back(entry.path().string());
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(BmpDifferential, EveryTestPictureOnEveryCanvasAsTheReference) {
    std::vector<std::string> paths = Data_pictures();
    ASSERT_GT(paths.size(), 40u) << "tests/data has lost its pictures";
    paths.push_back(std::string(KV_SOURCE_DIR) + "/assets/fruits8.bmp");
    for (const std::string &path : paths) {
        for (const Canvas_form &canvas : Canvases) {
            Expect_same(path, canvas);
        }
    }
}

TEST(BmpDifferential, MadePicturesOfEveryDepthOnEveryCanvasAsTheReference) {
    const Scratch_folder folder;
    for (const auto &[name, picture] : Made_pictures()) {
        const std::string path = folder.path + "/" + name + ".bmp";
        ASSERT_TRUE(Bmp_write_file(path, Bmp_bytes(picture))) << path;
        for (const Canvas_form &canvas : Canvases) {
            Expect_same(path, canvas);
        }
    }
}

// The loader with each set of pixel kernels in turn (the sets the processor would
// not pick as well as the one it does), so that every form is compared on any
// machine that runs it.
TEST(BmpDifferential, MadePicturesWithEveryKernelSetAsTheReference) {
    const Pixel_kernels &fastest = Pixel_kernels_active();
    const Scratch_folder folder;
    const std::vector<std::pair<std::string, Bmp_picture>> pictures = Made_pictures();
    for (const Pixel_kernel_set set : Available_kernel_sets()) {
        if (&Pixel_kernels_of(set) == &fastest) {
            continue;  // compared by the test above
        }
        ASSERT_TRUE(Pixel_kernels_use(set));
        SCOPED_TRACE(std::string("with the ") + Pixel_kernels_of(set).name + " kernels");
        for (const auto &[name, picture] : pictures) {
            const std::string path = folder.path + "/" + name + ".bmp";
            ASSERT_TRUE(Bmp_write_file(path, Bmp_bytes(picture))) << path;
            for (const Canvas_form &canvas : Canvases) {
                Expect_same(path, canvas);
            }
        }
    }
    Pixel_kernels_reset();
}

// The widest picture on the widest canvas: its row of 65,535 pixels goes to the
// canvas in spans, and the span's position must not wrap round to the start.
TEST(BmpDifferential, ARowAsWideAsTheLargestCanvasIsDrawnOnce) {
    const Scratch_folder folder;
    const std::string path = folder.path + "/widest.bmp";
    ASSERT_TRUE(Bmp_write_file(path, Bmp_bytes(Made(65535, 1, 1))));
    const Canvas_form widest = {"65535 x 1, rotation 0", 65535, 1, 0};
    Expect_same(path, widest);
    const Outcome got = Load(widest, path, Gui_show_bmp);
    EXPECT_EQ(got.result, 0);
    EXPECT_NE(got.output.find("exceed screen area x:65534 y:0\r\n"), std::string::npos);
}

// The checks above would pass if both drew nothing: the larger canvases must
// print exceed messages, and the demo's canvas must show the picture.
TEST(BmpDifferential, TheComparisonsSeeMessagesAndPixels) {
    const Scratch_folder folder;
    const std::string path = folder.path + "/wide.bmp";
    ASSERT_TRUE(Bmp_write_file(path, Bmp_bytes(Made(250, 12, 24))));
    const Outcome larger = Load(Canvases[5], path, Gui_show_bmp);
    EXPECT_EQ(larger.result, 0);
    EXPECT_NE(larger.output.find("exceed screen area x:240 y:0\r\n"), std::string::npos) << larger.output;
    const Outcome shown = Load(Canvases[3], path, Gui_show_bmp);
    EXPECT_NE(shown.frame, Patterned_frame());
}

}  // namespace
