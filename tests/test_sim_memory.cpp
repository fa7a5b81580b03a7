// The stand-in when memory runs short: this program replaces the scalar
// allocation functions, and large requests fail on request. A frame whose PNG
// cannot be made goes without it; the run and the next frames go on. Each view
// and recording that cannot have its memory says so in one line and goes off;
// nothing throws out of it, so the run goes on.
#include <lgpio.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "sim/watch/gif_file.h"
#include "sim/sim.h"
#include "sim/watch/terminal.h"
#include "sim/watch/vcd_file.h"
#include "tests/support/demo_run.h"

namespace {
bool Fail_large = false;
// The panel image and the PNG's rows are larger, and so are the outputs' buffers
// (the VCD's 64 KiB, the turned picture, the terminal's bytes).
constexpr std::size_t Large = 60000;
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

// Large requests fail while one lives.
struct Short_of_memory {
    Short_of_memory() { Fail_large = true; }
    ~Short_of_memory() { Fail_large = false; }
};

// A pseudo-terminal of `columns` x `lines` whose output is read and dropped.
struct Pty {
    int master = -1;
    std::string name;
    explicit Pty(unsigned short columns, unsigned short lines) {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
            return;
        }
        name = ptsname(master);
        winsize size{};
        size.ws_col = columns;
        size.ws_row = lines;
        ioctl(master, TIOCSWINSZ, &size);
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    void drain() const {
        char buffer[65536];
        while (read(master, buffer, sizeof buffer) > 0) {
        }
    }
    ~Pty() {
        if (master >= 0) {
            close(master);
        }
    }
};

std::size_t lines_of(const std::string &text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST(Watch_memory, TheTerminalDrawingGoesOffInOneLine) {
    Pty pty(400, 200);  // a frame of more bytes than the drawing reserves
    ASSERT_FALSE(pty.name.empty());
    // Every pixel its own colour: each cell sets both of its colours.
    std::vector<uint16_t> picture(sim::Panel_pixels);
    for (std::size_t i = 0; i < picture.size(); ++i) {
        picture[i] = static_cast<uint16_t>(i * 40503u);
    }
    {
        // No buffers at the start: not opened.
        sim::Panel_terminal terminal;
        testing::internal::CaptureStderr();
        bool opened = false;
        {
            Short_of_memory short_of_memory;
            opened = terminal.open(pty.name, 0);
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(opened);
        EXPECT_FALSE(terminal.is_open());
        EXPECT_EQ(lines_of(said), 1u) << said;
        EXPECT_NE(said.find("kvsim: KVSIM_TERM: out of memory"), std::string::npos) << said;
    }
    {
        // Short of memory for a frame: one line for all of them, the terminal closed.
        sim::Panel_terminal terminal;
        ASSERT_TRUE(terminal.open(pty.name, 0));
        testing::internal::CaptureStderr();
        {
            Short_of_memory short_of_memory;
            for (int frame = 0; frame < 5; ++frame) {
                terminal.show(picture);
                pty.drain();
            }
            terminal.close();
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(terminal.is_open());
        EXPECT_EQ(lines_of(said), 1u) << said;
        EXPECT_NE(said.find("kvsim: KVSIM_TERM: out of memory"), std::string::npos) << said;
    }
}

TEST(Watch_memory, TheGifAndTheVcdGoOffInOneLine) {
    const fs::path dir = make_temporary_directory();
    testing::internal::CaptureStderr();
    {
        Short_of_memory short_of_memory;
        sim::Gif_recording gif;
        EXPECT_FALSE(gif.open((dir / "run.gif").string(), 90));
        gif.add(std::vector<uint16_t>(), 0);
        gif.finish(1);
        EXPECT_EQ(sim::open_vcd((dir / "wires.vcd").string(), 1), nullptr);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines_of(said), 2u) << said;
    // A build without giflib and libimagequant says so instead.
    if (said.find("no giflib") == std::string::npos) {
        EXPECT_NE(said.find("out of memory; no GIF"), std::string::npos) << said;
    }
    EXPECT_NE(said.find("kvsim: out of memory: no VCD"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(dir / "run.gif"));
    fs::remove_all(dir);
}

}  // namespace
