// Board I/O and the panel driver on the stand-in: the library calls each
// operation makes, the bytes and transfers at the wire, and the chip choice by
// board model.
#include <lgpio.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "board/kv_lgpio.h"
#include "board/lcd_2inch.h"
#include "sim/sim.h"
#include "tests/support/capture.h"
#include "tests/support/demo_run.h"
#include "tests/support/sim_fixture.h"

namespace {

using sim::Op;
using sim::Transfer;
using Transfers = std::vector<Transfer>;
namespace fs = std::filesystem;

// The library calls of the record without their data bytes, as text.
std::vector<std::string> described_calls() {
    std::vector<std::string> out;
    for (const sim::Call &c : sim::calls()) {
        out.push_back(sim::describe(c));
    }
    return out;
}

// The board I/O layer over a chip and SPI device opened directly.
class Board : public Sim_test {
protected:
    // The chip is opened first so that it takes handle 0, the first number in every expected call
    // below. Clearing the record afterwards drops that open, so a test compares just the calls it
    // makes itself.
    void SetUp() override {
        Sim_test::SetUp();
        Gpio_handle = lgGpiochipOpen(0);
        sim::clear_calls();
    }
};

// Mode 1 claims an output that starts low, and mode 0 claims an input with flag 32, the pull-up.
// Modes 2 and -1 also return 0 yet leave no call in the record, so a result of 0 does not tell a
// caller that the pin was claimed.
TEST_F(Board, PinModesClaimOutputLowInputWithPullUpOrNothing) {
    EXPECT_EQ(Lgpio_set_pinmode(22, 1), 0);
    EXPECT_EQ(Lgpio_set_pinmode(23, 0), 0);
    EXPECT_EQ(Lgpio_set_pinmode(26, 2), 0);
    EXPECT_EQ(Lgpio_set_pinmode(27, -1), 0);
    EXPECT_EQ(described_calls(),
              (std::vector<std::string>{"lgGpioClaimOutput(0, 0, 22, 0) = 0", "lgGpioClaimInput(0, 32, 23) = 0"}));
}

TEST_F(Board, PinsSpiI2cPwmAndPausesPassTheirArguments) {
    Lgpio_set_pinmode(25, 1);
    Lgpio_write_pin(25, 1);
    EXPECT_EQ(Lgpio_read_pin(25), 1);
    EXPECT_EQ(Lgpio_read_pin(5), 0);    // unclaimed: the library claims it as an input
    // The library's -73 becomes 256 - 73 = 183 in the 8-bit result. A caller that tests for
    // nonzero therefore sees an error as a high level.
    EXPECT_EQ(Lgpio_read_pin(54), static_cast<uint8_t>(LG_BAD_GPIO_NUMBER));  // an error, truncated to 8 bits
    LG_SPI_Init(0, 0, 8000000);
    LG_SPI_writebyte(0xA5);
    const uint8_t bytes[] = {1, 2, 3};
    LG_SPI_write_bytes(bytes, 3);
    LG_I2C_Init(0x3C);
    LG_PWM(24, 1000.0f, 90.0f);
    delay(1500);
    // The expected handles depend on the order of the opens: the fixture's chip took 0, so SPI
    // gets 1 and I2C 2. Moving the I2C open ahead of the SPI one would swap these two and change
    // the handles in the text below.
    EXPECT_EQ(SPI_handle, 1);  // one pool of handles: the chip has 0
    EXPECT_EQ(I2C_handle, 2);
    EXPECT_EQ(described_calls(), (std::vector<std::string>{
                                     "lgGpioClaimOutput(0, 0, 25, 0) = 0",
                                     "lgGpioWrite(0, 25, 1) = 0",
                                     "lgGpioRead(0, 25) = 1",
                                     "lgGpioRead(0, 5) = 0; the library claimed GPIO 5 as an input",
                                     "lgGpioRead(0, 54) = -73",
                                     "lgSpiOpen(0, 0, 8000000, 0) = 1",
                                     "lgSpiWrite(1, 1) [A5] = 1",
                                     "lgSpiWrite(1, 3) [01 02 03] = 3",
                                     "lgI2cOpen(1, 60, 0) = 2",
                                     "lgTxPwm(0, 24, 1000, 90, 0, 0) = 9; the library claimed GPIO 24 as an output, "
                                     "open drain (flags 8)",
                                     "lguSleep(1.5)",
                                 }));
}

// The panel driver with the panel brought up.
class Driver : public Sim_test {
protected:
    // Bringing the panel up prints a message and records a long start-up sequence. The message is
    // captured to keep the test output quiet, and the record is cleared so that sim::transfers()
    // starts with what the test sends.
    void SetUp() override {
        Sim_test::SetUp();
        Gpio_handle = lgGpiochipOpen(0);
        capture_stdout([] { Lcd_Init(); });
        sim::clear_calls();
    }
};

// In each pair, false marks a command byte and true a data byte, and the driver sends every one of
// them as its own transfer. The ends on the wire are inclusive: 0x00EF is column 239 and 0x013F is
// row 319, one less than the 240 and 320 passed to Set_Window.
const Transfers Full_window = {
    {false, {0x2A}}, {true, {0x00}}, {true, {0x00}}, {true, {0x00}}, {true, {0xEF}},
    {false, {0x2B}}, {true, {0x00}}, {true, {0x00}}, {true, {0x01}}, {true, {0x3F}},
    {false, {0x2C}},
};

TEST_F(Driver, WindowEndsAreExclusiveAndAnEndOfZeroWraps) {
    Set_Window(0, 0, 240, 320);
    EXPECT_EQ(sim::transfers(), Full_window);
    sim::clear_calls();
    // The driver sends the end minus one in 16 bits, so 0 goes out as 0xFFFF. The starts 5 and 6
    // are sent unchanged.
    Set_Window(5, 6, 0, 0);
    EXPECT_EQ(sim::transfers(), (Transfers{
                                    {false, {0x2A}}, {true, {0x00}}, {true, {0x05}}, {true, {0xFF}}, {true, {0xFF}},
                                    {false, {0x2B}}, {true, {0x00}}, {true, {0x06}}, {true, {0xFF}}, {true, {0xFF}},
                                    {false, {0x2C}},
                                }));
}

TEST_F(Driver, DrawPointSendsAOnePixelWindowAndTheWordInTwoTransfers) {
    // Start and end are the same on the wire, which makes the window one pixel: column 10 is
    // 0x000A and row 300 is 0x012C. The colour follows high byte first, as two transfers of one
    // byte each.
    Draw_Point(10, 300, 0xF800);
    EXPECT_EQ(sim::transfers(), (Transfers{
                                    {false, {0x2A}}, {true, {0x00}}, {true, {0x0A}}, {true, {0x00}}, {true, {0x0A}},
                                    {false, {0x2B}}, {true, {0x01}}, {true, {0x2C}}, {true, {0x01}}, {true, {0x2C}},
                                    {false, {0x2C}}, {true, {0xF8}}, {true, {0x00}},
                                }));
    EXPECT_EQ(sim::panel().memory()[300 * 240 + 10], 0xF800);
    EXPECT_EQ(sim::shown()[300 * 240 + 10], 0xF800);
}

TEST_F(Driver, ClearSendsTheWindowThen320RowsOfTheColour) {
    Lcd_Clear(0x001F);
    Transfers expected = Full_window;
    std::vector<uint8_t> row;
    for (int i = 0; i < 240; ++i) {
        row.push_back(0x00);
        row.push_back(0x1F);
    }
    // One row is 240 pixels of two bytes, so a transfer holds 480 bytes and the same row is
    // expected 320 times after the window.
    expected.insert(expected.end(), 320, Transfer{true, row});
    EXPECT_EQ(sim::transfers(), expected);
    for (const uint16_t c : sim::shown()) {
        ASSERT_EQ(c, 0x001F);
    }
}

TEST_F(Driver, DisplaySendsTheFrameAsItLiesInMemoryOneTransferPerRow) {
    std::vector<uint8_t> frame(240 * 320 * 2);
    for (std::size_t i = 0; i < frame.size(); ++i) {
        // Neighbouring bytes differ by 7, so swapped bytes show. A row starts 480 * 7 + 1 = 3361
        // above the one before, which is 33 modulo 256, so rows less than 256 apart differ and a
        // repeated or misplaced neighbour is caught.
        frame[i] = static_cast<uint8_t>(i * 7 + i / 480);
    }
    // The cast hands over raw bytes: the driver must send them in memory order without swapping,
    // which is why a canvas has to store its pixels high byte first.
    Display(reinterpret_cast<const uint16_t *>(frame.data()));
    Transfers expected = Full_window;
    for (int r = 0; r < 320; ++r) {
        expected.push_back({true, std::vector<uint8_t>(frame.begin() + r * 480, frame.begin() + (r + 1) * 480)});
    }
    EXPECT_EQ(sim::transfers(), expected);
    // The data/command line goes high once, before the rows.
    const std::vector<sim::Call> &calls = sim::calls();
    int row_writes = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].op == Op::spi_write && calls[i].bytes.size() == 480) {
            ++row_writes;
            // Just before the first row comes the data/command write, and before each later row
            // the previous row's transfer. Looking back one call relies on the window commands
            // being recorded ahead of the rows.
            EXPECT_EQ(calls[i - 1].op, row_writes == 1 ? Op::gpio_write : Op::spi_write);
        }
    }
    EXPECT_EQ(row_writes, 320);
    const std::vector<uint16_t> shown = sim::shown();
    for (std::size_t p = 0; p < shown.size(); ++p) {
        // The panel joins two bytes into one pixel, high byte first: pixel 1 comes from bytes 14
        // and 21 and must read 0x0E15.
        ASSERT_EQ(shown[p], (frame[2 * p] << 8) | frame[2 * p + 1]) << p;
    }
    EXPECT_EQ(sim::frames(), 1u);
}

TEST(Panel_bring_up, InitClaimsOpensResetsThenSendsTheSequence) {
    sim::set_recording(true);
    sim::set_virtual_time(true);
    sim::reset();
    Gpio_handle = lgGpiochipOpen(0);
    sim::clear_calls();
    EXPECT_EQ(capture_stdout([] { Lcd_Init(); }), "Init gpio for lgpio\r\n");
    const std::vector<std::string> calls = described_calls();
    // The next check copies the first ten entries, which would run past the end of a shorter
    // record, so this has to stop the test.
    ASSERT_GE(calls.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 10), (std::vector<std::string>{
                  "lgGpioClaimOutput(0, 0, 22, 0) = 0",
                  "lgGpioClaimOutput(0, 0, 25, 0) = 0",
                  "lgSpiOpen(0, 0, 8000000, 0) = 1",
                  "lgTxPwm(0, 24, 1000, 90, 0, 0) = 9; the library claimed GPIO 24 as an output, open drain (flags 8)",
                  "lguSleep(0.1)",
                  "lgGpioWrite(0, 22, 0) = 0",
                  "lguSleep(0.1)",
                  "lgGpioWrite(0, 22, 1) = 0",
                  "lguSleep(0.1)",
                  "lgGpioWrite(0, 25, 0) = 0",
              }));
    // No pause after the reset's last one: the sequence follows at once.
    for (std::size_t i = 9; i < calls.size(); ++i) {
        // A search with rfind limited to position 0 can match at the start alone, so this is a
        // prefix test. It begins at index 9, the write that pulls GPIO 25 low for the first
        // command.
        EXPECT_NE(calls[i].rfind("lguSleep", 0), 0u) << calls[i];
    }
    // Builds the transfers of one command: its byte with the line low, then each parameter alone
    // with the line high. For example, cmd(0x3A, {0x05}) gives {false, {0x3A}} and {true, {0x05}}.
    const auto cmd = [](uint8_t c, std::vector<uint8_t> params) {
        Transfers t{{false, {c}}};
        for (uint8_t p : params) {
            t.push_back({true, {p}});
        }
        return t;
    };
    Transfers expected;
    for (const Transfers &t : {
             // Order matters here, since the lists are joined and compared as one sequence.
             // Command 0x21 is sent twice, but it switches inversion on rather than toggling it,
             // so the panel still ends up inverted.
             cmd(0x36, {0x00}),
             cmd(0x3A, {0x05}),
             cmd(0x21, {}),
             cmd(0x2A, {0x00, 0x00, 0x01, 0x3F}),
             cmd(0x2B, {0x00, 0x00, 0x00, 0xEF}),
             cmd(0xB2, {0x0C, 0x0C, 0x00, 0x33, 0x33}),
             cmd(0xB7, {0x35}),
             cmd(0xBB, {0x1F}),
             cmd(0xC0, {0x2C}),
             cmd(0xC2, {0x01}),
             cmd(0xC3, {0x12}),
             cmd(0xC4, {0x20}),
             cmd(0xC6, {0x0F}),
             cmd(0xD0, {0xA4, 0xA1}),
             cmd(0xE0, {0xD0, 0x08, 0x11, 0x08, 0x0C, 0x15, 0x39, 0x33, 0x50, 0x36, 0x13, 0x14, 0x29, 0x2D}),
             cmd(0xE1, {0xD0, 0x08, 0x10, 0x08, 0x06, 0x06, 0x39, 0x44, 0x51, 0x0B, 0x16, 0x14, 0x2F, 0x31}),
             cmd(0x21, {}),
             cmd(0x11, {}),
             cmd(0x29, {}),
         }) {
        expected.insert(expected.end(), t.begin(), t.end());
    }
    EXPECT_EQ(sim::transfers(), expected);
    const sim::Panel_model &panel = sim::panel();
    EXPECT_TRUE(panel.display_on());
    EXPECT_FALSE(panel.sleeping());
    EXPECT_TRUE(panel.inverted());
    EXPECT_EQ(panel.pixel_format(), 0x05);
    EXPECT_EQ(panel.access_control(), 0x00);
    EXPECT_TRUE(panel.unknown_commands().empty());
    EXPECT_TRUE(sim::backlight_lit());
    // There is no TearDown to do this, so the test itself ends the recording it began.
    sim::set_recording(false);
}

// Lgpio_export asks the shell, which finds `grep` through PATH: a directory with
// a grep of our own put first decides what the board claims to be.
class Board_model : public Sim_test {
protected:
    void SetUp() override {
        Sim_test::SetUp();
        dir = make_temporary_directory();
        saved_path = std::getenv("PATH");
    }
    void TearDown() override {
        // PATH belongs to the whole process. Left as it was, later tests would search a folder
        // that the next line deletes.
        setenv("PATH", saved_path.c_str(), 1);
        fs::remove_all(dir);
        Sim_test::TearDown();
    }
    // Writes a script that answers as the real grep would: the model line on a Pi 5, or no output
    // and status 1 for no match. The temporary stream closes at the end of its statement, so the
    // script is complete before a shell runs it. PATH is built from the saved value, so repeated
    // calls do not pile up folders.
    void pretend(bool pi5) {
        const std::string grep = dir + "/grep";
        std::ofstream(grep) << "#!/bin/sh\n" << (pi5 ? "echo 'Model\t\t: Raspberry Pi 5 Model B Rev 1.0'\n" : "exit 1\n");
        fs::permissions(grep, fs::perms::owner_all);
        setenv("PATH", (dir + ":" + saved_path).c_str(), 1);
    }
    static int open_descriptors() {
        // The count includes the descriptor that the iterator itself holds on the folder. That
        // adds the same amount to both counts, so comparing them still works.
        return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
    }
    std::string dir;
    std::string saved_path;
};

TEST_F(Board_model, ChipChoiceFallbackAndMessages) {
    // On a Pi 5 chip 4 is tried first and chip 0 is the fallback; other boards ask for chip 0
    // alone. With gpiochip4 missing on a Pi 5 the chips asked for are {4, 0}, and the messages
    // name the failure before the success.
    struct Case {
        bool pi5;
        const char *missing;
        int result;
        std::vector<double> opened;  // chips asked for, in order
        const char *messages;
    };
    const Case cases[] = {
        {false, nullptr, 0, {0}, "open pi gpiochip\n"},
        {true, nullptr, 0, {4}, "open pi 5 gpiochip\n"},
        {true, "gpiochip4", 0, {4, 0}, "gpiochip4 open failed\nopen pi gpiochip\n"},
        {true, "gpiochip0", 0, {4}, "open pi 5 gpiochip\n"},
        {false, "gpiochip0", -1, {0}, "gpiochip0 open failed\n"},
        {false, "gpiochip4", 0, {0}, "open pi gpiochip\n"},
    };
    for (const Case &c : cases) {
        // Brings back a device that the previous case removed and frees its handle, so that every
        // successful case can expect handle 0 again.
        sim::reset();
        if (c.missing != nullptr) {
            sim::set_device_present(c.missing, false);
        }
        pretend(c.pi5);
        int result = 99;
        EXPECT_EQ(capture_stdout([&] { result = Lgpio_export(); }), c.messages);
        EXPECT_EQ(result, c.result);
        std::vector<double> opened;
        for (const sim::Call &call : sim::calls()) {
            // The first argument of an open is the chip number. All calls are collected without a
            // filter, so any extra library call would also upset the comparison.
            opened.push_back(call.args.at(0));
        }
        EXPECT_EQ(opened, c.opened) << "Pi 5: " << c.pi5 << ", missing " << (c.missing ? c.missing : "none");
        EXPECT_EQ(Gpio_handle, c.result == 0 ? 0 : LG_CANNOT_OPEN_CHIP);
    }
}

TEST_F(Board_model, NoChipAtAllOnAPi5) {
    sim::set_device_present("gpiochip4", false);
    sim::set_device_present("gpiochip0", false);
    pretend(true);
    int result = 0;
    EXPECT_EQ(capture_stdout([&] { result = Lgpio_export(); }), "gpiochip4 open failed\ngpiochip0 open failed\n");
    EXPECT_EQ(result, -1);
    EXPECT_LT(Gpio_handle, 0);
}

TEST_F(Board_model, TheQueryReleasesItsPipe) {
    pretend(true);
    // Taken after the fake grep is in place, so the five queries are all that lies between the two
    // counts. A pipe left open by each would raise the second by five.
    const int before = open_descriptors();
    for (int i = 0; i < 5; ++i) {
        capture_stdout([] { Lgpio_export(); });
    }
    EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
