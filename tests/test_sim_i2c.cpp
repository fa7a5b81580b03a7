// The stand-in's I2C bus: opening a device and its errors.
#include <lgpio.h>

#include <gtest/gtest.h>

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

}  // namespace
