// The devices the settings put on the stand-in's wires: buttons, I2C register
// files, serial ports behind a pseudo-terminal or a file, SPI 0.1's answers.
#include <lgpio.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "sim/sim.h"
#include "tests/support/emulator.h"
#include "tests/support/sim_table.h"
#include "tests/support/temporary_folder.h"

namespace {

// Device settings belong to the sim and not to one test, so TearDown puts default settings back
// before the base class cleans up; otherwise one test's buttons, register files and serial ports
// would still be there in the next.
class Devices : public Sim_test {
protected:
    void TearDown() override {
        sim::set_device_settings(sim::Settings{});
        Sim_test::TearDown();
    }
};

// Alerts arrive in batches of n, so the count grows by n and not by one. data must point to an int
// that lives as long as the callback is registered.
void count_edges(int n, lgGpioAlert_p, void *data) { *static_cast<int *>(data) += n; }

TEST_F(Devices, ButtonsDriveTheirLinesToTheirPressedLevel) {
    if (!kv_test::Second_threads_run) {
        GTEST_SKIP() << kv_test::No_second_thread;
    }
    sim::Settings s;
    // The flag is the level a pressed button gives: 21 goes to 0 when pressed and so rests at 1,
    // 16 the other way round.
    s.buttons = {{21, false}, {16, true}};
    sim::set_device_settings(s);
    chip();
    EXPECT_EQ(lgGpioRead(0, 21), 1);  // released: pulled up
    EXPECT_EQ(lgGpioRead(0, 16), 0);  // released: pulled down
    int edges = 0;
    lgGpioClaimAlert(0, 0, LG_FALLING_EDGE, 21, -1);
    lgGpioSetAlertsFunc(0, 21, count_edges, &edges);
    EXPECT_TRUE(sim::press_button(21, true));
    // Read with no wait, so the alert must have been delivered before press_button returns.
    EXPECT_EQ(edges, 1);
    EXPECT_EQ(lgGpioRead(0, 21), 0);
    EXPECT_TRUE(sim::press_button(16, true));
    EXPECT_EQ(lgGpioRead(0, 16), 1);
    EXPECT_TRUE(sim::press_button(21, false));
    EXPECT_EQ(lgGpioRead(0, 21), 1);
    EXPECT_EQ(edges, 1);  // falling edges only
    EXPECT_FALSE(sim::press_button(20, true));  // no button there
}

TEST_F(Devices, AnI2cFileSerialPortsAndSpiAnswers) {
    const std::string dir = make_temporary_directory();
    std::ofstream(dir + "/touch.bin", std::ios::binary) << "\x12\x34\x56";
    std::ofstream(dir + "/gps.txt") << "$GPGGA";
    sim::Settings s;
    s.i2c_files = {{1, 0x68, "rtc.bin", {0x30, 0x59}}};
    s.serial_ports = {{"/dev/ttyS0", "pty"}, {"/dev/ttyUSB0", dir + "/gps.txt"}};
    s.spi1_reply_path = dir + "/touch.bin";
    sim::set_device_settings(s);

    const int rtc = lgI2cOpen(1, 0x68, 0);
    EXPECT_EQ(lgI2cReadByteData(rtc, 1), 0x59);

    const int touch = lgSpiOpen(0, 1, 1000000, 0);
    char rx[4] = {};
    EXPECT_EQ(lgSpiXfer(touch, "\xD0\x00\x00\x00", rx, 4), 4);
    EXPECT_EQ(std::string(rx, 4), std::string("\x12\x34\x56\x12", 4));  // in turn, from the start again

    testing::internal::CaptureStderr();
    const int pty = lgSerialOpen("/dev/ttyS0", 9600, 0);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_GE(pty, 0);
    const std::string prefix = "kvsim: KVSIM_SERIAL: /dev/ttyS0 is the pseudo-terminal ";
    ASSERT_EQ(said.rfind(prefix, 0), 0u) << said;
    // The last character dropped is the message's newline, which would otherwise end up in the
    // path given to open.
    const std::string far_name = said.substr(prefix.size(), said.size() - prefix.size() - 1);
    const int far = open(far_name.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(far, 0);
    EXPECT_EQ(lgSerialWrite(pty, "hi", 2), 0);
    // Two bytes are read into four zeroed ones, which leaves the terminator EXPECT_STREQ needs.
    char got[4] = {};
    EXPECT_EQ(read(far, got, 2), 2);
    EXPECT_STREQ(got, "hi");
    close(far);
    EXPECT_EQ(lgSerialClose(pty), 0);

    const int gps = lgSerialOpen("/dev/ttyUSB0", 9600, 0);
    char line[8] = {};
    EXPECT_EQ(lgSerialRead(gps, line, 6), 6);
    EXPECT_STREQ(line, "$GPGGA");
    EXPECT_EQ(lgSerialWrite(gps, "ok", 2), 0);
    // The port is closed before the file is read back, which must then hold the old text with the
    // written bytes after it.
    lgSerialClose(gps);
    std::ifstream back(dir + "/gps.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(back), {}), "$GPGGAok");
    std::filesystem::remove_all(dir);
}

}  // namespace
