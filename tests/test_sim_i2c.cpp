// The stand-in's I2C bus: opening a device and its errors, and a device on it (a
// register file) read and written by a small driver of a real-time clock.
#include <lgpio.h>

#include <gtest/gtest.h>

#include <string>

#include "sim/sim.h"
#include "tests/support/sim_table.h"

namespace {

TEST_F(Stand_in, I2cOpen) {
    run_table({
        {"bus 1", nothing, [] { return lgI2cOpen(1, 0x3C, 0); }, 0},
        {"address 0x7F", nothing, [] { return lgI2cOpen(1, 0x7F, 0); }, 0},
        {"address over 0x7F, checked first", nothing, [] { return lgI2cOpen(3, 0x80, 1); }, LG_BAD_I2C_ADDR},
        {"a negative address", nothing, [] { return lgI2cOpen(1, -1, 0); }, LG_BAD_I2C_ADDR},
        {"flags not 0, before the bus", nothing, [] { return lgI2cOpen(3, 0x3C, 1); }, LG_BAD_I2C_FLAGS},
        {"no /dev/i2c-3", nothing, [] { return lgI2cOpen(3, 0x3C, 0); }, LG_BAD_I2C_BUS},
        {"bus 1 missing", [] { sim::set_device_present("i2c-1", false); }, [] { return lgI2cOpen(1, 0x3C, 0); },
         LG_BAD_I2C_BUS},
    });
}

// A driver of a real-time clock at 0x68 (its time in BCD from register 0), by
// the calls such drivers use: the stand-in's register file answers each.
TEST_F(Stand_in, ARegisterFileReadAndWrittenByASmallDriver) {
    sim::add_i2c_device(1, 0x68, {0x30, 0x59, 0x23, 0x07, 0x31, 0x12, 0x26});
    const int rtc = lgI2cOpen(1, 0x68, 0);
    ASSERT_EQ(rtc, 0);
    char time[7] = {};
    EXPECT_EQ(lgI2cReadI2CBlockData(rtc, 0, time, 7), 7);
    EXPECT_EQ(std::string(time, 7), std::string("\x30\x59\x23\x07\x31\x12\x26", 7));
    EXPECT_EQ(lgI2cReadByteData(rtc, 2), 0x23);
    EXPECT_EQ(lgI2cWriteByteData(rtc, 1, 0x00), 0);  // the minutes set
    EXPECT_EQ(lgI2cReadWordData(rtc, 0), 0x0030);
    EXPECT_EQ(lgI2cWriteWordData(rtc, 8, 0xBEEF), 0);
    EXPECT_EQ(sim::i2c_registers(1, 0x68)[8], 0xEF);  // low byte first
    EXPECT_EQ(sim::i2c_registers(1, 0x68)[9], 0xBE);
    // The register pointer: a write of one byte sets it, a plain read goes on from it.
    EXPECT_EQ(lgI2cWriteByte(rtc, 2), 0);
    EXPECT_EQ(lgI2cReadByte(rtc), 0x23);
    EXPECT_EQ(lgI2cReadByte(rtc), 0x07);
    EXPECT_EQ(lgI2cWriteDevice(rtc, "\x04\x01\x02", 3), 0);
    EXPECT_EQ(lgI2cWriteDevice(rtc, "\x04", 1), 0);
    char two[2] = {};
    EXPECT_EQ(lgI2cReadDevice(rtc, two, 2), 2);
    EXPECT_EQ(two[0], 0x01);
    EXPECT_EQ(two[1], 0x02);
    // A combined transfer, and the same by the library's zip commands.
    uint8_t reg = 5, got[2] = {};
    lgI2cMsg_t segments[2] = {{0x68, 0, 1, &reg}, {0x68, 1, 2, got}};
    EXPECT_EQ(lgI2cSegments(rtc, segments, 2), 0);
    EXPECT_EQ(got[0], 0x02);
    EXPECT_EQ(got[1], 0x26);
    const char zip[] = {LG_I2C_WRITE, 1, 0x00, LG_I2C_READ, 3, LG_I2C_END};
    char rx[4] = {};
    EXPECT_EQ(lgI2cZip(rtc, zip, sizeof zip, rx, 4), 3);
    EXPECT_EQ(std::string(rx, 3), std::string("\x30\x00\x23", 3));
    EXPECT_EQ(lgI2cReadBlockData(rtc, 0, rx), LG_BAD_SMBUS_CMD);  // not on a Pi's controller
    // Another address on the bus has no device.
    const int other = lgI2cOpen(1, 0x69, 0);
    EXPECT_EQ(lgI2cReadByteData(other, 0), LG_I2C_READ_FAILED);
    EXPECT_EQ(lgI2cWriteByteData(other, 0, 1), LG_I2C_WRITE_FAILED);
    EXPECT_EQ(lgI2cWriteQuick(rtc, 1), 0);
}

}  // namespace
