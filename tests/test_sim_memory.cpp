// The stand-in when memory runs short: this program replaces the scalar
// allocation functions, and large requests fail on request. A frame whose PNG
// cannot be made goes without it; the run and the next frames go on.
#include <lgpio.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <set>
#include <string>

#include "sim/sim.h"
#include "tests/support/demo_run.h"

namespace {
bool Fail_large = false;
constexpr std::size_t Large = 100000;  // the panel image and the PNG's rows are larger
}  // namespace

void *operator new(std::size_t size) {
    if (Fail_large && size >= Large) {
        throw std::bad_alloc();
    }
    if (void *p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

// Not inlined: where the compiler sees both the replaced new and this free, it
// takes them for a mismatched pair.
[[gnu::noinline]] void operator delete(void *p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void *p, std::size_t) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;

std::set<std::string> names_in(const fs::path &dir) {
    std::set<std::string> out;
    for (const auto &e : fs::directory_iterator(dir)) {
        out.insert(e.path().filename().string());
    }
    return out;
}

// One process, one stand-in: its settings are read once, at the first call.
TEST(Stand_in_memory, AFrameWhosePngCannotBeMadeIsSkipped) {
    const fs::path dir = make_temporary_directory();
    setenv("KVSIM_PNG", (dir / "f-{frame}.png").c_str(), 1);
    sim::set_virtual_time(true);
    sim::reset();
    const int chip = lgGpiochipOpen(0);
    lgGpioClaimOutput(chip, 0, 22, 1);
    lgGpioClaimOutput(chip, 0, 25, 0);
    const int spi = lgSpiOpen(0, 0, 8000000, 0);
    const auto command = [&](const char *code, const char *params, int count) {
        lgGpioWrite(chip, 25, 0);
        lgSpiWrite(spi, code, 1);
        lgGpioWrite(chip, 25, 1);
        if (count > 0) {
            lgSpiWrite(spi, params, count);
        }
    };
    command("\x3A", "\x05", 1);
    command("\x2A", "\x00\x00\x00\x00", 4);  // a one-pixel window: every pixel is a frame
    command("\x2B", "\x00\x00\x00\x00", 4);
    const auto frame = [&](bool memory) {
        command("\x2C", nullptr, 0);
        testing::internal::CaptureStderr();
        Fail_large = !memory;
        lgSpiWrite(spi, "\xF8\x00", 2);
        Fail_large = false;
        return testing::internal::GetCapturedStderr();
    };
    // The first frame finds no room for the panel's image.
    EXPECT_EQ(frame(false), "kvsim: out of memory: no PNG for frame 1\n");
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_EQ(frame(true), "");
    EXPECT_EQ(names_in(dir), std::set<std::string>{"f-2.png"});
    // Later, no room for the PNG's rows.
    EXPECT_EQ(frame(false), "kvsim: out of memory: no PNG " + (dir / "f-3.png").string() + " for this frame\n");
    EXPECT_EQ(names_in(dir), std::set<std::string>{"f-2.png"});
    EXPECT_EQ(frame(true), "");
    EXPECT_EQ(sim::frames(), 4u);
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"f-2.png", "f-4.png"}));
    fs::remove_all(dir);
}

}  // namespace
