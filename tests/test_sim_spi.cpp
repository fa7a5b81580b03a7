// The stand-in's SPI devices: opening, transfers and their errors, closing.
#include <lgpio.h>

#include <gtest/gtest.h>

#include <cmath>

#include "sim/sim.h"
#include "tests/support/sim_table.h"

namespace {

// In each row the setup runs first, then the call, whose result must equal the expected value; an
// optional last function checks the state afterwards. Rows don't depend on each other: both plain
// opens expect handle 0, and device 0.0 works again in the row after the one that removed it.
TEST_F(Stand_in, SpiOpen) {
    // The last row fixes the order of the checks: with the device absent and a speed of 0, the
    // open failure wins over the speed error. The negative speed can't be seen in the result, so
    // the wire time shows it: 4 bytes are 32 bits, 160 ns at 200 MHz.
    run_table({
        {"device 0.0", nothing, [] { return lgSpiOpen(0, 0, 8000000, 0); }, 0},
        {"device 0.1", nothing, [] { return lgSpiOpen(0, 1, 8000000, 0); }, 0},
        {"device 0.1 missing", [] { sim::set_device_present("spidev0.1", false); },
         [] { return lgSpiOpen(0, 1, 8000000, 0); }, LG_SPI_OPEN_FAILED},
        {"no /dev/spidev0.2", nothing, [] { return lgSpiOpen(0, 2, 8000000, 0); }, LG_SPI_OPEN_FAILED},
        {"no /dev/spidev1.0", nothing, [] { return lgSpiOpen(1, 0, 8000000, 0); }, LG_SPI_OPEN_FAILED},
        {"device 0.0 missing", [] { sim::set_device_present("spidev0.0", false); },
         [] { return lgSpiOpen(0, 0, 8000000, 0); }, LG_SPI_OPEN_FAILED},
        {"a speed of 0", nothing, [] { return lgSpiOpen(0, 0, 0, 0); }, LG_SPI_IOCTL_FAILED},
        {"a negative speed: the kernel clamps it to the controller's fastest, a Pi 3's 200 MHz", nothing,
         [] { return lgSpiOpen(0, 0, -1, 0); }, 0,
         [] { return lgSpiWrite(0, "\x00\x00\x00\x00", 4) == 4 && std::fabs(sim::clock() - 32 / 200e6) < 1e-15; }},
        {"a missing device before the speed", [] { sim::set_device_present("spidev0.0", false); },
         [] { return lgSpiOpen(0, 0, 0, 0); }, LG_SPI_OPEN_FAILED},
    });
}

// The rows pin down which check answers first: the count's range, then the handle, then a NULL
// buffer, then spidev's 4,096 bytes. So 4,097 bytes from NULL return 4,097, while the same count
// from a real buffer fails. 65,536 is still a valid count and fails only in the transfer; 65,537
// is refused as a count.
TEST_F(Stand_in, SpiWrite) {
    // Static, so that the rows' lambdas can use it without a capture. Its size is one byte more
    // than the largest count accepted.
    static std::vector<char> big(65537, 0x00);
    const auto spi = [] {
        // Opened first to take handle 0. The rows below rely on that: 0 is a handle of the wrong
        // kind, 1 the SPI device and 2 unknown.
        lgGpiochipOpen(0);
        lgSpiOpen(0, 0, 8000000, 0);  // handle 1
    };
    // Nothing reached the panel and no wire time passed.
    const auto nothing_sent = [] { return sim::transfers().empty() && sim::clock() == 0; };
    // The panel rows claim GPIO 22, its reset line, high before they send 0x29, and tell by the
    // display's state whether the byte arrived. One byte at 8 MHz takes 8 / 8,000,000 s = 1e-6 s,
    // even when the panel makes nothing of it. Mode 3 samples on the rising clock edge as mode 0
    // does; mode 1 samples on the falling one.
    run_table({
        {"one byte", spi, [] { return lgSpiWrite(1, Byte, 1); }, 1},
        {"4,096 bytes", spi, [] { return lgSpiWrite(1, big.data(), 4096); }, 4096},
        {"count 0, before the handle", nothing, [] { return lgSpiWrite(9, Byte, 0); }, LG_BAD_SPI_COUNT, nothing_sent},
        {"a negative count", spi, [] { return lgSpiWrite(1, Byte, -1); }, LG_BAD_SPI_COUNT, nothing_sent},
        {"over 65,536, before the handle", nothing, [] { return lgSpiWrite(9, big.data(), 65537); },
         LG_BAD_SPI_COUNT, nothing_sent},
        {"unknown handle", spi, [] { return lgSpiWrite(2, Byte, 1); }, LG_BAD_HANDLE, nothing_sent},
        {"a chip handle", spi, [] { return lgSpiWrite(0, Byte, 1); }, LG_BAD_HANDLE, nothing_sent},
        {"4,097 bytes: over spidev's buffer", spi, [] { return lgSpiWrite(1, big.data(), 4097); },
         LG_SPI_XFER_FAILED, nothing_sent},
        {"65,536 bytes", spi, [] { return lgSpiWrite(1, big.data(), 65536); }, LG_SPI_XFER_FAILED, nothing_sent},
        {"a NULL buffer: the count, nothing sent", spi, [] { return lgSpiWrite(1, nullptr, 5); }, 5,
         [=] { return nothing_sent() && last_note() == "no buffer: nothing sent"; }},
        {"a NULL buffer over spidev's buffer", spi, [] { return lgSpiWrite(1, nullptr, 4097); }, 4097, nothing_sent},
        {"a NULL buffer, count 0", spi, [] { return lgSpiWrite(1, nullptr, 0); }, LG_BAD_SPI_COUNT, nothing_sent},
        {"a NULL buffer, unknown handle", spi, [] { return lgSpiWrite(2, nullptr, 5); }, LG_BAD_HANDLE, nothing_sent},
        {"through device 0.1: on the wire, not to the panel",
         [] { lgGpiochipOpen(0); lgGpioClaimOutput(0, 0, 22, 1); lgSpiOpen(0, 1, 8000000, 0); },
         [] { return lgSpiWrite(1, "\x29", 1); }, 1, [] { return !sim::panel().display_on() && sim::clock() == 1e-6; }},
        {"in SPI mode 3: the panel reads it too",
         [] { lgGpiochipOpen(0); lgGpioClaimOutput(0, 0, 22, 1); lgSpiOpen(0, 0, 8000000, 3); },
         [] { return lgSpiWrite(1, "\x29", 1); }, 1, [] { return sim::panel().display_on(); }},
        {"in SPI mode 1: noise to the panel, taken as nothing",
         [] { lgGpiochipOpen(0); lgGpioClaimOutput(0, 0, 22, 1); lgSpiOpen(0, 0, 8000000, 1); },
         [] { return lgSpiWrite(1, "\x29", 1); }, 1, [] { return !sim::panel().display_on() && sim::clock() == 1e-6; }},
    });
}

TEST_F(Stand_in, SpiAndI2cClose) {
    // No chip is opened here, so the device itself gets handle 0, unlike in SpiWrite.
    const auto spi = [] { lgSpiOpen(0, 0, 8000000, 0); };
    const auto i2c = [] { lgI2cOpen(1, 0x3C, 0); };
    // A close checks the kind of handle as well as its number: handle 0 is open in the chip and
    // SPI rows, yet the wrong close function gets LG_BAD_HANDLE.
    run_table({
        {"SPI: an open device", spi, [] { return lgSpiClose(0); }, 0},
        {"SPI: again", [=] { spi(); lgSpiClose(0); }, [] { return lgSpiClose(0); }, LG_BAD_HANDLE},
        {"SPI: a write on the closed handle", [=] { spi(); lgSpiClose(0); }, [] { return lgSpiWrite(0, Byte, 1); },
         LG_BAD_HANDLE},
        {"SPI: a chip handle", chip, [] { return lgSpiClose(0); }, LG_BAD_HANDLE},
        {"I2C: an open device", i2c, [] { return lgI2cClose(0); }, 0},
        {"I2C: again", [=] { i2c(); lgI2cClose(0); }, [] { return lgI2cClose(0); }, LG_BAD_HANDLE},
        {"I2C: an SPI handle", spi, [] { return lgI2cClose(0); }, LG_BAD_HANDLE},
    });
}

}  // namespace
