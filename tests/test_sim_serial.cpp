// The stand-in's serial ports, over a pseudo-terminal: opening and its refusals,
// bytes both ways, and the library's results for each call.
#include <lgpio.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "sim/sim.h"
#include "tests/support/sim_table.h"

namespace {

// A pseudo-terminal: the program's end is `name`, the far end `far`.
struct Pty {
    // Must stay declared before name, whose initializer uses it. O_NOCTTY keeps the terminal from
    // becoming the test's controlling one.
    int far = posix_openpt(O_RDWR | O_NOCTTY);
    // The program's end can be opened only after grantpt and unlockpt. Any failure leaves the name
    // empty, which the test asserts against.
    std::string name = far >= 0 && grantpt(far) == 0 && unlockpt(far) == 0 ? ptsname(far) : "";
    ~Pty() {
        if (far >= 0) close(far);
    }
};

// The 9601 baud case uses an absent path and still gets LG_BAD_SERIAL_SPEED, so the speed is
// checked before the device is opened.
TEST_F(Stand_in, SerialOpenRefusals) {
    run_table({
        {"an absent path", nothing, [] { return lgSerialOpen("/dev/kvsim-no-such-tty", 9600, 0); },
         LG_SERIAL_OPEN_FAILED},
        {"a folder", nothing, [] { return lgSerialOpen("/", 9600, 0); }, LG_SERIAL_OPEN_FAILED},
        {"NULL", nothing, [] { return lgSerialOpen(nullptr, 9600, 0); }, LG_SERIAL_OPEN_FAILED},
        {"9601 baud", nothing, [] { return lgSerialOpen("/dev/kvsim-no-such-tty", 9601, 0); }, LG_BAD_SERIAL_SPEED},
        {"0 baud", nothing, [] { return lgSerialOpen("/dev/null", 0, 0); }, LG_BAD_SERIAL_SPEED},
        {"460800 baud", nothing, [] { return lgSerialOpen("/dev/null", 460800, 0); }, LG_BAD_SERIAL_SPEED},
        {"flags 1", nothing, [] { return lgSerialOpen("/dev/null", 9600, 1); }, LG_BAD_SERIAL_FLAGS},
        {"close of an unknown handle", nothing, [] { return lgSerialClose(3); }, LG_BAD_HANDLE},
    });
}

TEST_F(Stand_in, SerialBytesBothWaysOverAPseudoTerminal) {
    Pty pty;
    ASSERT_FALSE(pty.name.empty());
    const int h = lgSerialOpen(pty.name.c_str(), 115200, 0);
    ASSERT_EQ(h, 0);
    char buf[16];
    // With nothing sent, the reads return at once: a single byte reports LG_SERIAL_READ_NO_DATA, a
    // block read reports 0 bytes.
    EXPECT_EQ(lgSerialDataAvailable(h), 0);
    EXPECT_EQ(lgSerialReadByte(h), LG_SERIAL_READ_NO_DATA);
    EXPECT_EQ(lgSerialRead(h, buf, 10), 0);
    ASSERT_EQ(write(pty.far, "hello", 5), 5);
    // Gives the bytes time to cross the pseudo-terminal, as the calls below do not wait for them.
    usleep(20000);
    EXPECT_EQ(lgSerialDataAvailable(h), 5);
    EXPECT_EQ(lgSerialReadByte(h), 'h');
    // Filled with x so that the NUL found at buf[4] can only come from the read. The h is already
    // taken, which leaves 4 bytes.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(lgSerialRead(h, buf, 10), 4);
    EXPECT_STREQ(buf, "ello");  // a NUL after the last byte read
    EXPECT_EQ(lgSerialRead(h, buf, 0), LG_BAD_SERIAL_PARAM);
    EXPECT_EQ(lgSerialRead(h, buf, -1), LG_SERIAL_READ_FAILED);
    testing::internal::CaptureStderr();
    EXPECT_EQ(lgSerialRead(h, nullptr, 4), LG_BAD_POINTER);  // the library writes its NUL through it
    EXPECT_NE(testing::internal::GetCapturedStderr().find("LG_BAD_POINTER"), std::string::npos);
    EXPECT_EQ(lgSerialWriteByte(h, 'A'), 0);
    EXPECT_EQ(lgSerialWriteByte(h, 256), LG_BAD_SERIAL_PARAM);
    EXPECT_EQ(lgSerialWriteByte(h, -1), LG_BAD_SERIAL_PARAM);
    EXPECT_EQ(lgSerialWrite(h, "xyz", 3), 0);  // 0, not the count
    EXPECT_EQ(lgSerialWrite(h, "xyz", 0), LG_BAD_SERIAL_PARAM);
    EXPECT_EQ(lgSerialWrite(h, "xyz", -1), LG_SERIAL_WRITE_FAILED);
    EXPECT_EQ(lgSerialWrite(h, nullptr, 3), LG_SERIAL_WRITE_FAILED);
    usleep(20000);
    char got[8] = {};
    // Only A and xyz arrive: 1 + 3 = 4 bytes, so the refused writes sent nothing. The zeroed
    // buffer ends the string.
    EXPECT_EQ(read(pty.far, got, sizeof got), 4);
    EXPECT_STREQ(got, "Axyz");
    EXPECT_EQ(lgSpiClose(h), LG_BAD_HANDLE);  // a serial handle is not an SPI one
    EXPECT_EQ(lgSerialClose(h), 0);
    EXPECT_EQ(lgSerialClose(h), LG_BAD_HANDLE);
}

}  // namespace
