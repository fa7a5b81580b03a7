// Gui_show_picture when its buffers cannot be had: the module's allocator
// (picture/allocate.cpp) replaced by one that fails from the n-th allocation on.
// For every n up to the first that lets the picture through, each format must
// refuse with "out of memory", leave the canvas as it was, and give back all it
// took (the sanitizer's leak check at exit); then draw as without the limit.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "gui/lcd_gui.h"
#include "picture/decoder.h"
#include "picture/picture.h"
#include "tests/support/capture.h"

namespace {

int Allowed = -1;  // allocations that may still succeed; -1: all

}  // namespace

void *Picture_allocate(std::size_t bytes) {
    if (Allowed == 0) {
        return nullptr;
    }
    if (Allowed > 0) {
        --Allowed;
    }
    return std::malloc(bytes);
}

namespace {

const std::string Data = std::string(KV_SOURCE_DIR) + "/tests/data/picture/";

TEST(Picture_memory, EveryFailedAllocationRefusesAndLeavesTheCanvas) {
    std::vector<uint16_t> frame(std::size_t{Panel_width} * Panel_height);
    Image_Init(frame.data(), Panel_width, Panel_height, 3);
    std::vector<std::string> files = {"rgb.png", "interlaced.png", "rgba.png", "rgb24.bmp", "rle8.bmp"};
    const std::string formats = Picture_formats();
    if (formats.find("JPEG") != std::string::npos) {
        files.insert(files.end(), {"photo.jpg", "progressive.jpg", "cmyk.jpg"});
    }
    if (formats.find("WebP") != std::string::npos) {
        files.insert(files.end(), {"lossy.webp", "alpha.webp"});
    }
    for (const std::string &name : files) {
        const std::string path = Data + name;
        int failures = 0;
        for (int n = 0;; ++n) {
            SCOPED_TRACE(name + ", allocations allowed: " + std::to_string(n));
            Gui_Clear(0x1234);
            const std::vector<uint16_t> before = frame;
            Allowed = n;
            int result = 0;
            const std::string printed = capture_stdout([&] { result = Gui_show_picture(path.c_str(), 10, 10, 200, 150, Picture_fit); });
            Allowed = -1;
            if (result == 0) {
                EXPECT_EQ(printed, "");
                EXPECT_NE(frame, before);
                break;
            }
            ++failures;
            EXPECT_EQ(printed, "picture " + path + ": out of memory\r\n");
            ASSERT_EQ(frame, before);
            ASSERT_LT(n, 100);
        }
        EXPECT_GT(failures, 2) << name;
    }
}

}  // namespace
