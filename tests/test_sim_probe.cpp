// The probe table: every function of lgpio.h called as the probe called the real
// library 0.2.2, each result the one it recorded (on a PC for what needs no
// device, over a real kernel on a Raspberry Pi 3 for the devices the stand-in
// has: its GPIO chip, SPI device 0.0 and I2C bus 1 with nothing at the address).
// Where the library crashes on a NULL pointer, the stand-in returns
// LG_BAD_POINTER and says so on standard error.
#include <lgpio.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "sim/sim.h"
#include "tests/support/emulator.h"
#include "tests/support/sim_table.h"
#include "tests/support/temporary_folder.h"

namespace {

// A probe's handle that no call opened.
constexpr int Unknown = 99;

char Buffer[64];
lgChipInfo_t Chip_info;
lgLineInfo_t Line_info;
uint64_t Bits;
const int Lines_5_6_12[] = {5, 6, 12};
const int Levels_1_0_1[] = {1, 0, 1};

const auto i2c = [] { lgI2cOpen(1, 0x3C, 0); };  // handle 0: nothing at the address
const auto spi = [] { lgSpiOpen(0, 0, 1000000, 0); };
const auto group = [] {
    chip();
    lgGroupClaimOutput(0, 0, 3, Lines_5_6_12, Levels_1_0_1);
};
const auto said_bad_pointer = [] { return said.find("LG_BAD_POINTER (-49)") != std::string::npos; };

TEST_F(Stand_in, ProbeTableChipsAndLines) {
    run_table({
        {"chip info", chip, [] { return lgGpioGetChipInfo(0, &Chip_info); }, 0,
         [] {
             return Chip_info.lines == 54 && std::strcmp(Chip_info.name, "gpiochip0") == 0 &&
                    std::strcmp(Chip_info.label, "pinctrl-bcm2835") == 0;
         }},
        {"chip info, bad handle", nothing, [] { return lgGpioGetChipInfo(Unknown, &Chip_info); }, LG_BAD_HANDLE},
        {"chip info, NULL struct (the library crashes)", chip,
         saying([] { return lgGpioGetChipInfo(0, nullptr); }), LG_BAD_POINTER, said_bad_pointer},
        {"line info, line 17", chip, [] { return lgGpioGetLineInfo(0, 17, &Line_info); }, 0,
         [] {
             return Line_info.offset == 17 && Line_info.lFlags == 65536 && std::strcmp(Line_info.name, "GPIO17") == 0 &&
                    Line_info.user[0] == '\0';
         }},
        {"line info, GPIO 8 held by spidev", chip, [] { return lgGpioGetLineInfo(0, 8, &Line_info); }, 0,
         [] {
             return Line_info.lFlags == 7 && std::strcmp(Line_info.name, "SPI_CE0_N") == 0 &&
                    std::strcmp(Line_info.user, "spi0 CS0") == 0;
         }},
        {"line info, line 0 and 53's names", chip, [] { return lgGpioGetLineInfo(0, 53, &Line_info); }, 0,
         [] { return std::strcmp(Line_info.name, "SD_DATA3_R") == 0; }},
        {"line info, line 54: the struct untouched",
         [] { chip(); std::memset(&Line_info, 0x5A, sizeof Line_info); },
         [] { return lgGpioGetLineInfo(0, 54, &Line_info); }, LG_BAD_GPIO_NUMBER,
         [] { return Line_info.offset == 0x5A5A5A5A; }},
        {"line info, line -1", chip, [] { return lgGpioGetLineInfo(0, -1, &Line_info); }, LG_BAD_GPIO_NUMBER},
        {"line info, NULL struct", chip, saying([] { return lgGpioGetLineInfo(0, 5, nullptr); }), LG_BAD_POINTER,
         said_bad_pointer},
        {"set user: the kernel keeps 31 characters, for later claims",
         [] { chip(); lgGpioSetUser(0, "a-name-longer-than-sixteen-chars"); lgGpioClaimOutput(0, 0, 5, 0); },
         [] { return lgGpioGetLineInfo(0, 5, &Line_info); }, 0,
         [] { return std::strcmp(Line_info.user, "a-name-longer-than-sixteen-char") == 0 && Line_info.lFlags == 3; }},
        {"set user empty: shown as ?", [] { chip(); lgGpioSetUser(0, ""); lgGpioClaimInput(0, 0, 5); },
         [] { return lgGpioGetLineInfo(0, 5, &Line_info); }, 0, [] { return std::strcmp(Line_info.user, "?") == 0; }},
        {"the default label", [] { chip(); lgGpioClaimInput(0, 0, 5); },
         [] { return lgGpioGetLineInfo(0, 5, &Line_info); }, 0, [] { return std::strcmp(Line_info.user, "lg") == 0; }},
        {"set user NULL", chip, saying([] { return lgGpioSetUser(0, nullptr); }), LG_BAD_POINTER, said_bad_pointer},
        {"banned line 26: a claim", [] { chip(); lgGpioSetBannedState(0, 26, 1); },
         [] { return lgGpioClaimOutput(0, 0, 26, 0); }, LG_NOT_PERMITTED},
        {"banned line 26: a read", [] { chip(); lgGpioSetBannedState(0, 26, 1); }, [] { return lgGpioRead(0, 26); },
         LG_GPIO_NOT_ALLOCATED},
        {"banned, then allowed again", [] { chip(); lgGpioSetBannedState(0, 26, 1); lgGpioSetBannedState(0, 26, 0); },
         [] { return lgGpioClaimOutput(0, 0, 26, 0); }, 0},
    });
}

TEST_F(Stand_in, ProbeTableAlertClaimsAndModes) {
    run_table({
        {"both edges", chip, [] { return lgGpioClaimAlert(0, 0, LG_BOTH_EDGES, 17, -1); }, 0,
         [] { return lgGpioGetMode(0, 17) == 459777; }},
        {"rising, pull-up, active low", chip,
         [] { return lgGpioClaimAlert(0, LG_SET_PULL_UP | LG_SET_ACTIVE_LOW, LG_RISING_EDGE, 17, -1); }, 0,
         [] { return lgGpioGetMode(0, 17) == 197669; }},
        {"falling", chip, [] { return lgGpioClaimAlert(0, 0, LG_FALLING_EDGE, 17, -1); }, 0,
         [] { return lgGpioGetMode(0, 17) == 328705; }},
        {"no edges: a claimed input", chip, [] { return lgGpioClaimAlert(0, 0, 0, 17, -1); }, 0,
         [] { return lgGpioGetMode(0, 17) == 66561; }},
        {"through a second handle: its view, the edge bits without the library's",
         [] { two_chips(); lgGpioClaimAlert(0, 0, LG_BOTH_EDGES, 17, -1); }, [] { return lgGpioGetMode(1, 17); },
         459777 - 1024},
        {"the realtime clock flag is ignored", chip,
         [] { return lgGpioClaimAlert(0, LG_SET_REALTIME_CLOCK, LG_BOTH_EDGES, 17, -1); }, 0,
         [] { return lgGpioGetMode(0, 17) == 459777; }},
        {"a line held through another handle", [] { two_chips(); lgGpioClaimOutput(1, 0, 17, 0); },
         [] { return lgGpioClaimAlert(0, 0, LG_BOTH_EDGES, 17, -1); }, LG_BAD_EVENT_REQUEST},
        {"open drain", chip, saying([] { return lgGpioClaimAlert(0, LG_SET_OPEN_DRAIN, LG_BOTH_EDGES, 17, -1); }),
         LG_BAD_EVENT_REQUEST, said_refused},
        {"line 54", chip, [] { return lgGpioClaimAlert(0, 0, LG_BOTH_EDGES, 54, -1); }, LG_BAD_GPIO_NUMBER},
        {"no such notification", chip, [] { return lgGpioClaimAlert(0, 0, LG_BOTH_EDGES, 17, 99); }, 0},
        {"a group's leader", group, [] { return lgGpioClaimAlert(0, 0, LG_BOTH_EDGES, 5, -1); },
         LG_INVALID_GROUP_ALERT},
        {"a line lgTxPulse claimed", [] { chip(); lgTxPulse(0, 17, 1000, 1000, 0, 5); },
         [] { return lgGpioClaimAlert(0, 0, LG_BOTH_EDGES, 17, -1); }, 0},
        {"eFlags 0 or 4 with a bad handle: the handle", nothing,
         [] { return lgGpioClaimAlert(Unknown, 0, 4, 17, -1); }, LG_BAD_HANDLE},
        {"a read on an alert line", [] { chip(); lgGpioClaimAlert(0, LG_SET_PULL_UP, LG_BOTH_EDGES, 17, -1); },
         [] { return lgGpioRead(0, 17); }, 1},
        {"a write ends the alert claim", [] { chip(); lgGpioClaimAlert(0, 0, LG_BOTH_EDGES, 17, -1); },
         [] { return lgGpioWrite(0, 17, 1); }, 0, [] { return lgGpioGetMode(0, 17) == 515; }},
        {"debounce 5,000,000", chip, [] { return lgGpioSetDebounce(0, 17, 5000000); }, 0},
        {"debounce 5,000,001, before the handle", nothing, [] { return lgGpioSetDebounce(Unknown, 17, 5000001); },
         LG_BAD_DEBOUNCE_MICS},
        {"debounce -1", chip, [] { return lgGpioSetDebounce(0, 17, -1); }, LG_BAD_DEBOUNCE_MICS},
        {"debounce, line 54", chip, [] { return lgGpioSetDebounce(0, 54, 0); }, LG_BAD_GPIO_NUMBER},
        {"watchdog 300,000,000 on a line not claimed", chip, [] { return lgGpioSetWatchdog(0, 17, 300000000); }, 0},
        {"watchdog 300,000,001", chip, [] { return lgGpioSetWatchdog(0, 17, 300000001); }, LG_BAD_WATCHDOG_MICS},
        {"watchdog -1", nothing, [] { return lgGpioSetWatchdog(Unknown, 17, -1); }, LG_BAD_WATCHDOG_MICS},
        {"watchdog, line 54", chip, [] { return lgGpioSetWatchdog(0, 54, 0); }, LG_BAD_GPIO_NUMBER},
        {"alerts function, NULL", chip, [] { return lgGpioSetAlertsFunc(0, 17, nullptr, nullptr); }, 0},
        {"alerts function, line 54", chip, [] { return lgGpioSetAlertsFunc(0, 54, nullptr, nullptr); },
         LG_BAD_GPIO_NUMBER},
        {"alerts function, bad handle", nothing, [] { return lgGpioSetAlertsFunc(Unknown, 17, nullptr, nullptr); },
         LG_BAD_HANDLE},
    });
}

TEST_F(Stand_in, ProbeTableGroups) {
    static const int dup[] = {5, 5}, beyond[] = {5, 54}, held[] = {5, 8};
    static int many[49];
    run_table({
        {"output group", chip, [] { return lgGroupClaimOutput(0, 0, 3, Lines_5_6_12, Levels_1_0_1); }, 0,
         [] { return lgGroupRead(0, 5, &Bits) == 3 && Bits == 5 && lgGpioGetMode(0, 6) == 2563; }},
        {"count 0", chip, [] { return lgGroupClaimInput(0, 0, 0, Lines_5_6_12); }, LG_BAD_GROUP_SIZE},
        {"count 65", chip, [] { return lgGroupClaimInput(0, 0, 65, Lines_5_6_12); }, LG_BAD_GROUP_SIZE},
        {"count -1", chip, saying([] { return lgGroupClaimInput(0, 0, -1, Lines_5_6_12); }), LG_UNEGPECTED_ERROR,
         said_refused},
        {"a line twice", chip, [] { return lgGroupClaimInput(0, 0, 2, dup); }, LG_GPIO_BUSY},
        {"a line beyond the chip", chip, saying([] { return lgGroupClaimInput(0, 0, 2, beyond); }),
         LG_UNEGPECTED_ERROR},
        {"a line the kernel holds", chip, [] { return lgGroupClaimInput(0, 0, 2, held); }, LG_GPIO_BUSY},
        {"a line claimed alone through the same handle", [] { chip(); lgGpioClaimInput(0, 0, 6); },
         [] { return lgGroupClaimInput(0, 0, 3, Lines_5_6_12); }, LG_GPIO_BUSY},
        {"49 free lines",
         [] {
             chip();
             int n = 0;
             for (int g = 0; g < 54 && n < 49; ++g) {
                 if (g != 7 && g != 8) many[n++] = g;
             }
         },
         [] { return lgGroupClaimInput(0, 0, 49, many); }, 0, [] { return lgGroupRead(0, many[0], &Bits) == 49; }},
        {"count 0, 65 or a NULL array with a bad handle: the handle", nothing,
         [] { return lgGroupClaimInput(Unknown, 0, 65, nullptr); }, LG_BAD_HANDLE},
        {"NULL lines (the library crashes)", chip, saying([] { return lgGroupClaimInput(0, 0, 3, nullptr); }),
         LG_BAD_POINTER, said_bad_pointer},
        {"read of a member", group, [] { return lgGroupRead(0, 6, &Bits); }, LG_NOT_GROUP_LEADER},
        {"read of a line claimed alone: a group of one", [] { chip(); lgGpioClaimOutput(0, 0, 5, 1); },
         [] { return lgGroupRead(0, 5, &Bits); }, 1, [] { return Bits == 1; }},
        {"read, NULL bits", group, saying([] { return lgGroupRead(0, 5, nullptr); }), LG_BAD_POINTER,
         said_bad_pointer},
        {"write: the group's size, only the mask's lines", group, [] { return lgGroupWrite(0, 5, 0b010, 0b001); }, 3,
         [] { return lgGroupRead(0, 5, &Bits) == 3 && Bits == 0b100; }},
        {"write, mask 0", group, [] { return lgGroupWrite(0, 5, 1, 0); }, LG_BAD_WRITE},
        {"write to an input group", [] { chip(); lgGroupClaimInput(0, 0, 3, Lines_5_6_12); },
         [] { return lgGroupWrite(0, 5, 1, 1); }, LG_BAD_WRITE},
        {"write to a member", group, [] { return lgGroupWrite(0, 6, 1, 1); }, LG_NOT_GROUP_LEADER},
        {"a member read alone", group, [] { return lgGpioRead(0, 12); }, 1},
        {"a member written alone", group, [] { return lgGpioWrite(0, 6, 1); }, 0,
         [] { return lgGroupRead(0, 5, &Bits) == 3 && Bits == 0b111; }},
        {"a member freed alone", group, [] { return lgGpioFree(0, 6); }, LG_NOT_GROUP_LEADER},
        {"a member claimed as an output", group, [] { return lgGpioClaimOutput(0, 0, 6, 0); }, 0},
        {"group free", group, [] { return lgGroupFree(0, 5); }, 0, [] { return lgGpioGetMode(0, 6) == 2; }},
        {"group free again", [] { group(); lgGroupFree(0, 5); }, [] { return lgGroupFree(0, 5); },
         LG_GPIO_NOT_ALLOCATED},
        {"group free of a member", group, [] { return lgGroupFree(0, 12); }, LG_NOT_GROUP_LEADER},
    });
}

TEST_F(Stand_in, ProbeTableTx) {
    static lgPulse_t steps[] = {{1, 3, 5000}, {2, 3, 5000}, {3, 3, 5000}, {0, 3, 5000}};
    static const auto pair = [] {
        static const int lines_23_24[] = {23, 24};
        static const int low[] = {0, 0};
        chip();
        lgGroupClaimOutput(0, 0, 2, lines_23_24, low);
    };
    run_table({
        {"pulses on an unclaimed line: open drain", chip, [] { return lgTxPulse(0, 20, 1000, 1000, 0, 5); }, 9,
         [] { return lgGpioGetMode(0, 20) == 523 && lgTxPulse(0, 20, 1000, 1000, 0, 5) == 8; }},
        {"pulses: busy and room of both kinds", [] { chip(); lgTxPulse(0, 20, 1000, 1000, 0, 5); },
         [] { return lgTxBusy(0, 20, LG_TX_PWM); }, 1,
         [] {
             return lgTxRoom(0, 20, LG_TX_PWM) == 9 && lgTxBusy(0, 20, LG_TX_WAVE) == 0 &&
                    lgTxRoom(0, 20, LG_TX_WAVE) == 10;
         }},
        {"pulses done after 40 ms", [] { chip(); lgTxPulse(0, 20, 1000, 1000, 0, 5); lguSleep(0.04); },
         [] { return lgTxBusy(0, 20, LG_TX_PWM); }, 0,
         [] { return lgTxRoom(0, 20, LG_TX_PWM) == 10 && lgGpioRead(0, 20) == 0; }},
        {"pulses, on 0", chip, [] { return lgTxPulse(0, 20, 0, 1000, 0, 5); }, 9},
        {"pulses, off 0", chip, [] { return lgTxPulse(0, 20, 1000, 0, 0, 5); }, 9},
        {"pulses, on and off 0: a stop", [] { chip(); lgTxPulse(0, 20, 1000, 1000, 0, 0); },
         [] { return lgTxPulse(0, 20, 0, 0, 0, 0); }, 0},
        {"pulses, on -5, offset -5, cycles -1: accepted", chip, [] { return lgTxPulse(0, 20, -5, 1000, -5, -1); }, 9},
        {"pulses, bad handle: nothing checked before it", nothing,
         [] { return lgTxPulse(Unknown, 20, -1, 1000, 0, 0); }, LG_BAD_HANDLE},
        {"pulses, GPIO 8", chip, [] { return lgTxPulse(0, 8, 1000, 1000, 0, 5); }, LG_GPIO_NOT_AN_OUTPUT},
        {"pulses, line 54", chip, [] { return lgTxPulse(0, 54, 1000, 1000, 0, 5); }, LG_BAD_GPIO_NUMBER},
        {"servo 1500 us at 50 Hz", chip, [] { return lgTxServo(0, 20, 1500, 50, 0, 3); }, 9,
         [] { return lgGpioGetMode(0, 20) == 523; }},
        {"servo, widths 500 and 2500", chip,
         [] { return lgTxServo(0, 20, 500, 50, 0, 3) + lgTxServo(0, 20, 2500, 50, 0, 3); }, 9 + 8},
        {"servo, width 499, before the handle", nothing, [] { return lgTxServo(Unknown, 20, 499, 50, 0, 3); },
         LG_BAD_SERVO_WIDTH},
        {"servo, width 2501", chip, [] { return lgTxServo(0, 20, 2501, 50, 0, 3); }, LG_BAD_SERVO_WIDTH},
        {"servo, 40 and 500 Hz", chip,
         [] { return lgTxServo(0, 20, 1500, 40, 0, 3) + lgTxServo(0, 20, 1500, 500, 0, 3); }, 9 + 8},
        {"servo, 39 Hz, before the handle", nothing, [] { return lgTxServo(Unknown, 20, 1500, 39, 0, 3); },
         LG_BAD_SERVO_FREQ},
        {"servo, 501 Hz", chip, [] { return lgTxServo(0, 20, 1500, 501, 0, 3); }, LG_BAD_SERVO_FREQ},
        {"servo, 0 Hz", chip, [] { return lgTxServo(0, 20, 1500, 0, 0, 3); }, LG_BAD_SERVO_FREQ},
        {"servo, width 0: a stop", [] { chip(); lgTxServo(0, 20, 1500, 50, 0, 0); },
         [] { return lgTxServo(0, 20, 0, 50, 0, 0); }, 0, [] { return lgTxServo(0, 20, 0, 50, 0, 0) == -86; }},
        {"servo, width 0 with a bad handle", nothing, [] { return lgTxServo(Unknown, 20, 0, 50, 0, 0); },
         LG_BAD_HANDLE},
        {"servo, offsets and cycles out of range: accepted", chip, [] { return lgTxServo(0, 20, 1500, 50, -1, -1); },
         9},
        {"wave on a group: 01, 10, 11, 00 every 5 ms", pair, [] { return lgTxWave(0, 23, 4, steps); }, 9,
         [] {
             uint64_t seen[4] = {};
             for (int i = 0; i < 4; ++i) {
                 lguSleep(0.005);
                 lgGroupRead(0, 23, &seen[i]);
             }
             return seen[0] == 2 && seen[1] == 3 && seen[2] == 0 && lgTxBusy(0, 23, LG_TX_WAVE) == 0;
         }},
        {"the eleventh wave", [] { pair(); for (int i = 0; i < 10; ++i) lgTxWave(0, 23, 1, steps); },
         [] { return lgTxWave(0, 23, 1, steps); }, LG_TX_QUEUE_FULL,
         [] { return lgTxBusy(0, 23, LG_TX_WAVE) == 1 && lgTxRoom(0, 23, LG_TX_WAVE) == 0; }},
        {"wave, count 0", pair, [] { return lgTxWave(0, 23, 0, steps); }, 9},
        {"wave, count -1", pair, [] { return lgTxWave(0, 23, -1, steps); }, LG_NO_MEMORY},
        {"wave on an unclaimed line: a group of one", chip, [] { return lgTxWave(0, 20, 1, steps); }, 9},
        {"wave, NULL pulses with a bad handle", nothing, [] { return lgTxWave(Unknown, 20, 1, nullptr); },
         LG_BAD_HANDLE},
        {"wave, NULL pulses (the library crashes)", chip, saying([] { return lgTxWave(0, 20, 1, nullptr); }),
         LG_BAD_POINTER, said_bad_pointer},
        {"busy, kind 2, before the handle", nothing, [] { return lgTxBusy(Unknown, 20, 2); }, LG_BAD_TX_TYPE},
        {"room, kind 2", nothing, [] { return lgTxRoom(Unknown, 20, 2); }, LG_BAD_TX_TYPE},
        {"room, line 54", chip, [] { return lgTxRoom(0, 54, 0); }, LG_BAD_GPIO_NUMBER},
        {"room of a line never used", chip, [] { return lgTxRoom(0, 20, LG_TX_PWM); }, 10},
        {"PWM at 0.1 Hz and 10 kHz", chip,
         [] { return lgTxPwm(0, 20, 0.1f, 50, 0, 5) + lgTxPwm(0, 20, 10000, 50, 0, 5); }, 9 + 8},
    });
}

TEST_F(Stand_in, ProbeTableSpi) {
    static std::vector<char> big(65537, 0x11);
    run_table({
        {"read 8 bytes: zeros from the floating MISO", [] { spi(); std::memset(Buffer, 0x7F, 8); },
         [] { return lgSpiRead(0, Buffer, 8); }, 8, [] { return std::string(Buffer, 8) == std::string(8, '\0'); }},
        {"transfer 8 bytes", [] { spi(); std::memset(Buffer, 0x7F, 8); },
         [] { return lgSpiXfer(0, "abcdefgh", Buffer, 8); }, 8,
         [] { return std::string(Buffer, 8) == std::string(8, '\0'); }},
        {"transfer, tx NULL", spi, [] { return lgSpiXfer(0, nullptr, Buffer, 8); }, 8},
        {"transfer, rx NULL", spi, [] { return lgSpiXfer(0, "abcdefgh", nullptr, 8); }, 8},
        {"read into NULL: nothing sent", spi, [] { return lgSpiRead(0, nullptr, 8); }, 8},
        {"read 4096", spi, [] { return lgSpiRead(0, big.data(), 4096); }, 4096},
        {"read 4097: spidev's buffer", spi, [] { return lgSpiRead(0, big.data(), 4097); }, LG_SPI_XFER_FAILED},
        {"transfer 65536", spi, [] { return lgSpiXfer(0, big.data(), big.data(), 65536); }, LG_SPI_XFER_FAILED},
        {"read 0, before the handle", nothing, [] { return lgSpiRead(Unknown, Buffer, 0); }, LG_BAD_SPI_COUNT},
        {"transfer -1", nothing, [] { return lgSpiXfer(Unknown, Buffer, Buffer, -1); }, LG_BAD_SPI_COUNT},
        {"read 65537", nothing, [] { return lgSpiRead(Unknown, big.data(), 65537); }, LG_BAD_SPI_COUNT},
        {"read, no such handle", nothing, [] { return lgSpiRead(Unknown, Buffer, 8); }, LG_BAD_HANDLE},
    });
}

TEST_F(Stand_in, ProbeTableI2cWithNothingAtTheAddress) {
    static lgI2cMsg_t two[2] = {{0x3C, 0, 1, reinterpret_cast<uint8_t *>(Buffer)},
                                {0x3C, 1, 2, reinterpret_cast<uint8_t *>(Buffer)}};
    static const char write_then_read[] = {LG_I2C_WRITE, 1, 0x10, LG_I2C_READ, 2, LG_I2C_END};
    static const char end_only[] = {LG_I2C_END};
    static const char address_then_end[] = {LG_I2C_ADDR, 0x20, LG_I2C_END};
    static const char read_10[] = {LG_I2C_READ, 10, LG_I2C_END};
    static const char unknown[] = {99, LG_I2C_END};
    run_table({
        {"write quick", i2c, [] { return lgI2cWriteQuick(0, 0); }, LG_I2C_WRITE_FAILED},
        {"write quick, bit 2, before the handle", nothing, [] { return lgI2cWriteQuick(Unknown, 2); },
         LG_BAD_I2C_PARAM},
        {"write byte", i2c, [] { return lgI2cWriteByte(0, 0x55); }, LG_I2C_WRITE_FAILED},
        {"write byte 256", nothing, [] { return lgI2cWriteByte(Unknown, 256); }, LG_BAD_I2C_PARAM},
        {"read byte", i2c, [] { return lgI2cReadByte(0); }, LG_I2C_READ_FAILED},
        {"write byte data", i2c, [] { return lgI2cWriteByteData(0, 1, 2); }, LG_I2C_WRITE_FAILED},
        {"write byte data, register 256", nothing, [] { return lgI2cWriteByteData(Unknown, 256, 2); },
         LG_BAD_I2C_PARAM},
        {"write byte data, value 256", nothing, [] { return lgI2cWriteByteData(Unknown, 1, 256); }, LG_BAD_I2C_PARAM},
        {"read byte data", i2c, [] { return lgI2cReadByteData(0, 1); }, LG_I2C_READ_FAILED},
        {"read byte data, register 256", nothing, [] { return lgI2cReadByteData(Unknown, 256); }, LG_BAD_I2C_PARAM},
        {"write word data", i2c, [] { return lgI2cWriteWordData(0, 1, 0x1234); }, LG_I2C_WRITE_FAILED},
        {"write word data 65536", nothing, [] { return lgI2cWriteWordData(Unknown, 1, 65536); }, LG_BAD_I2C_PARAM},
        {"read word data", i2c, [] { return lgI2cReadWordData(0, 1); }, LG_I2C_READ_FAILED},
        {"process call: a read's code", i2c, [] { return lgI2cProcessCall(0, 1, 0x1234); }, LG_I2C_READ_FAILED},
        {"process call 65536", nothing, [] { return lgI2cProcessCall(Unknown, 1, 65536); }, LG_BAD_I2C_PARAM},
        {"write block 4", i2c, [] { return lgI2cWriteBlockData(0, 1, "abcd", 4); }, LG_I2C_WRITE_FAILED},
        {"write block 32", i2c, [] { return lgI2cWriteBlockData(0, 1, Buffer, 32); }, LG_I2C_WRITE_FAILED},
        {"write block 0", nothing, [] { return lgI2cWriteBlockData(Unknown, 1, Buffer, 0); }, LG_BAD_I2C_PARAM},
        {"write block 33", nothing, [] { return lgI2cWriteBlockData(Unknown, 1, Buffer, 33); }, LG_BAD_I2C_PARAM},
        {"write block, NULL with a bad handle", nothing, [] { return lgI2cWriteBlockData(Unknown, 1, nullptr, 4); },
         LG_BAD_HANDLE},
        {"write block, NULL (the library crashes)", i2c,
         saying([] { return lgI2cWriteBlockData(0, 1, nullptr, 4); }), LG_BAD_POINTER, said_bad_pointer},
        {"read block: the Pi's driver has no SMBus block read", i2c,
         [] { return lgI2cReadBlockData(0, 1, nullptr); }, LG_BAD_SMBUS_CMD},
        {"read block, bad handle", nothing, [] { return lgI2cReadBlockData(Unknown, 1, Buffer); }, LG_BAD_HANDLE},
        {"block process call 4", i2c, [] { return lgI2cBlockProcessCall(0, 1, Buffer, 4); }, LG_I2C_READ_FAILED},
        {"block process call 33", nothing, [] { return lgI2cBlockProcessCall(Unknown, 1, Buffer, 33); },
         LG_BAD_I2C_PARAM},
        {"I2C block read 4", i2c, [] { return lgI2cReadI2CBlockData(0, 1, Buffer, 4); }, LG_I2C_READ_FAILED},
        {"I2C block read 0", nothing, [] { return lgI2cReadI2CBlockData(Unknown, 1, Buffer, 0); }, LG_BAD_I2C_PARAM},
        {"I2C block read 33", nothing, [] { return lgI2cReadI2CBlockData(Unknown, 1, Buffer, 33); },
         LG_BAD_I2C_PARAM},
        {"I2C block write 4", i2c, [] { return lgI2cWriteI2CBlockData(0, 1, "abcd", 4); }, LG_I2C_WRITE_FAILED},
        {"I2C block write 33", nothing, [] { return lgI2cWriteI2CBlockData(Unknown, 1, Buffer, 33); },
         LG_BAD_I2C_PARAM},
        {"read device 4", i2c, [] { return lgI2cReadDevice(0, Buffer, 4); }, LG_I2C_READ_FAILED},
        {"read device 4 into NULL", i2c, [] { return lgI2cReadDevice(0, nullptr, 4); }, LG_I2C_READ_FAILED},
        {"read device 0", nothing, [] { return lgI2cReadDevice(Unknown, Buffer, 0); }, LG_BAD_I2C_PARAM},
        {"write device 4", i2c, [] { return lgI2cWriteDevice(0, "abcd", 4); }, LG_I2C_WRITE_FAILED},
        {"write device 0", nothing, [] { return lgI2cWriteDevice(Unknown, Buffer, 0); }, LG_BAD_I2C_PARAM},
        {"segments, 2 messages", i2c, [] { return lgI2cSegments(0, two, 2); }, LG_BAD_I2C_SEG},
        {"segments, 0", i2c, [] { return lgI2cSegments(0, two, 0); }, LG_BAD_I2C_SEG},
        {"segments, 0 with a bad handle", nothing, [] { return lgI2cSegments(Unknown, two, 0); }, LG_BAD_HANDLE},
        {"segments, NULL, before the handle", nothing, [] { return lgI2cSegments(Unknown, nullptr, 2); },
         LG_BAD_POINTER},
        {"segments, 43", nothing, [] { return lgI2cSegments(Unknown, two, 43); }, LG_TOO_MANY_SEGS},
        {"zip, write 1 then read 2", i2c, [] { return lgI2cZip(0, write_then_read, 6, Buffer, 4); },
         LG_BAD_I2C_SEG},
        {"zip, END only", i2c, [] { return lgI2cZip(0, end_only, 1, Buffer, 4); }, 0},
        {"zip, ADDR 0x20 then END", i2c, [] { return lgI2cZip(0, address_then_end, 3, Buffer, 4); }, 0},
        {"zip, READ 10 into 4", i2c, [] { return lgI2cZip(0, read_10, 3, Buffer, 4); }, LG_BAD_I2C_RLEN},
        {"zip, command 99", i2c, [] { return lgI2cZip(0, unknown, 2, Buffer, 4); }, LG_BAD_I2C_CMD},
        {"zip, NULL rx", i2c, [] { return lgI2cZip(0, end_only, 1, nullptr, 4); }, LG_BAD_POINTER},
        {"zip, tx count 0 before the handle", nothing, [] { return lgI2cZip(Unknown, end_only, 0, Buffer, 4); },
         LG_BAD_POINTER},
        {"zip, bad handle", nothing, [] { return lgI2cZip(Unknown, write_then_read, 4, Buffer, 4); }, LG_BAD_HANDLE},
        {"close", i2c, [] { return lgI2cClose(0); }, 0, [] { return lgI2cClose(0) == LG_BAD_HANDLE; }},
    });
}

TEST_F(Stand_in, ProbeTableUtilities) {
    static uint64_t value = 99;
    run_table({
        {"version", nothing, [] { return lguVersion(); }, 0x00020200},
        {"board name, 3 bytes: cut to 2 and a NUL", nothing, [] { return lguSbcName(Buffer, 3); }, 3,
         [] { return std::strlen(Buffer) == 2; }},
        {"board name, the host's", nothing, [] { return lguSbcName(Buffer, 64); },
         [] {
             char host[256] = "";
             gethostname(host, sizeof host - 1);
             return static_cast<int>(std::strlen(host)) + 1;
         }(),
         [] { return std::strlen(Buffer) + 1 == static_cast<std::size_t>(lguSbcName(Buffer, 64)); }},
        {"board name, count 0", nothing, [] { return lguSbcName(Buffer, 0); }, 0},
        {"board name, NULL", nothing, [] { return lguSbcName(nullptr, 64); }, 0},
        {"internal debug level", nothing, [] { return lguGetInternal(LG_CFG_ID_DEBUG_LEVEL, &value); }, 0,
         [] { return value == 1; }},
        {"internal least tx delay", nothing, [] { return lguGetInternal(LG_CFG_ID_MIN_DELAY, &value); }, 0,
         [] { return value == 10; }},
        {"internal id 2: the value set to 0", nothing, [] { return lguGetInternal(2, &value); }, LG_BAD_CONFIG_ID,
         [] { return value == 0; }},
        {"internal id -1", nothing, [] { return lguGetInternal(-1, &value); }, LG_BAD_CONFIG_ID},
        {"internal, NULL value", nothing, saying([] { return lguGetInternal(0, nullptr); }), LG_BAD_POINTER,
         said_bad_pointer},
        {"set least tx delay 1000", nothing, [] { return lguSetInternal(LG_CFG_ID_MIN_DELAY, 1000); }, 0,
         [] { return lguGetInternal(LG_CFG_ID_MIN_DELAY, &value) == 0 && value == 1000 &&
                     lguSetInternal(LG_CFG_ID_MIN_DELAY, 10) == 0; }},
        {"set least tx delay 1001", nothing, [] { return lguSetInternal(LG_CFG_ID_MIN_DELAY, 1001); },
         LG_BAD_CONFIG_VALUE},
        {"set debug level 4: kept odd", nothing, [] { return lguSetInternal(LG_CFG_ID_DEBUG_LEVEL, 4); }, 0,
         [] { return lguGetInternal(0, &value) == 0 && value == 5 && lguSetInternal(0, 0) == 0; }},
        {"set id 7", nothing, [] { return lguSetInternal(7, 1); }, LG_BAD_CONFIG_ID},
        {"error text of 0", nothing, [] { return std::strcmp(lguErrorText(0), "No error"); }, 0},
        {"error text of 1, 5, -106 and -1000", nothing,
         [] {
             return std::strcmp(lguErrorText(1), "unknown error") | std::strcmp(lguErrorText(5), "unknown error") |
                    std::strcmp(lguErrorText(-106), "unknown error") | std::strcmp(lguErrorText(-1000), "unknown error");
         },
         0},
        {"error texts of -1 to -105: each its own phrase", nothing,
         [] {
             std::set<std::string> texts;
             for (int e = -1; e >= -105; --e) {
                 texts.insert(lguErrorText(e));
             }
             return static_cast<int>(texts.size()) + (texts.count("unknown error") ? 1000 : 0);
         },
         105},
        {"timestamp: the wall clock in ns", nothing,
         [] {
             timespec now{};
             clock_gettime(CLOCK_REALTIME, &now);
             const double wall = now.tv_sec + now.tv_nsec * 1e-9;
             return std::fabs(lguTimestamp() * 1e-9 - wall) < 1 && std::fabs(lguTime() - wall) < 1 ? 0 : 1;
         },
         0},
        {"timestamp in virtual time: pauses count", nothing,
         [] {
             const uint64_t before = lguTimestamp();
             lguSleep(10);
             return lguTimestamp() - before >= 10000000000u ? 0 : 1;
         },
         0},
    });
}

// The library's own thread runs the function until it is cancelled and joined.
TEST_F(Stand_in, ProbeTableThreads) {
    if (!kv_test::Second_threads_run) {
        GTEST_SKIP() << kv_test::No_second_thread;
    }
    static std::atomic<int> loops{0};
    pthread_t *thread = lgThreadStart(
        [](void *) -> void * {
            for (;;) {
                ++loops;
                struct timespec ms = {0, 1000000};
                nanosleep(&ms, nullptr);  // a cancellation point
            }
            return nullptr;
        },
        nullptr);
    ASSERT_NE(thread, nullptr);
    while (loops < 3) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    lgThreadStop(thread);
    const int stopped = loops;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(loops, stopped);
    testing::internal::CaptureStderr();
    EXPECT_EQ(lgThreadStart(nullptr, nullptr), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("LG_BAD_POINTER"), std::string::npos);
}

// The work directory: the first setting wins, and the process moves there; a
// notification's FIFO is made there and stays after its close.
TEST_F(Stand_in, ProbeTableWorkDirectoryAndNotifications) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::canonical(make_temporary_directory());
    const fs::path before = fs::current_path();
    lguSetWorkDir(dir.c_str());
    EXPECT_EQ(fs::current_path(), dir);
    EXPECT_EQ(std::string(lguGetWorkDir()), dir.string());
    lguSetWorkDir("/");  // ignored: the work directory is known
    EXPECT_EQ(std::string(lguGetWorkDir()), dir.string());

    const int n = lgNotifyOpen();
    EXPECT_EQ(n, 0);
    const fs::path fifo = dir / ".lgd-nfy0";
    ASSERT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(fs::status(fifo).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write |
                  fs::perms::others_read);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    char byte = 0;
    EXPECT_EQ(read(reader, &byte, 1), -1);  // no reports yet
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_EQ(lgNotifyPause(n), 0);
    EXPECT_EQ(lgNotifyResume(n), 0);
    EXPECT_EQ(lgNotifyPause(Unknown), LG_BAD_HANDLE);
    EXPECT_EQ(lgNotifyOpenWithSize(65536), 1);
    EXPECT_EQ(lgNotifyOpenWithSize(1000), LG_BAD_PATHNAME);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    EXPECT_EQ(lgNotifyOpenInBand(ends[1]), 2);
    EXPECT_EQ(lgSpiWrite(2, "x", 1), LG_BAD_HANDLE);  // a notification is not an SPI device
    EXPECT_EQ(lgNotifyClose(n), 0);
    EXPECT_EQ(lgNotifyClose(n), LG_BAD_HANDLE);
    EXPECT_EQ(read(reader, &byte, 1), 0);  // the end of the file
    EXPECT_TRUE(fs::is_fifo(fifo));        // left, as the library leaves it
    EXPECT_EQ(lgNotifyClose(2), 0);
    EXPECT_EQ(write(ends[1], "k", 1), 1);  // the caller's descriptor stays open
    close(reader);
    close(ends[0]);
    close(ends[1]);
    sim::reset();
    fs::current_path(before);
    fs::remove_all(dir);
}

TEST_F(Stand_in, ProbeTableRelativeWorkDirectoryThatIsMissing) {
    namespace fs = std::filesystem;
    const fs::path before = fs::current_path();
    testing::internal::CaptureStderr();
    lguSetWorkDir("relx-kvsim-missing");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "lguSetWorkDir: can't set working directory (No such file or directory)\n");
    EXPECT_EQ(std::string(lguGetWorkDir()), (before / "relx-kvsim-missing").string());
    EXPECT_EQ(fs::current_path(), before);
    lguSetConfigDir("/opt");
    EXPECT_STREQ(lguGetConfigDir(), std::getenv("LG_CD") != nullptr ? std::getenv("LG_CD") : "/opt");
}

}  // namespace
