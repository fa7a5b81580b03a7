// Board I/O over the GPIO library. The only file that calls it.
#include "board/kv_lgpio.h"

#include <lgpio.h>

#include <cstdio>
#include <memory>

int Gpio_handle = 0;
int SPI_handle = 0;
int I2C_handle = 0;

namespace {

constexpr int Pull_up = 0x20;

// The open SPI device's speed in bit/s and mode (the only record of the SPI
// clock: the panel driver asks here), and the wire time of the writes so far.
int Spi_speed = 0;
int Spi_mode = 0;
double Spi_wire_seconds = 0;

void count_wire_time(int written) {
    if (written > 0 && Spi_speed > 0) {
        Spi_wire_seconds += written * 8.0 / Spi_speed;
    }
}
constexpr int I2C_bus = 1;

enum class Board_model { pi5, other, unknown };

struct Pipe_closer {
    void operator()(std::FILE *pipe) const { pclose(pipe); }
};

// Asks the shell whether /proc/cpuinfo names a Pi 5: anything printed means yes.
Board_model query_board_model() {
    std::unique_ptr<std::FILE, Pipe_closer> pipe(popen("cat /proc/cpuinfo | grep 'Pi 5'", "r"));
    if (!pipe) {
        return Board_model::unknown;
    }
    char line[4] = {};
    const bool printed = std::fgets(line, sizeof line, pipe.get()) != nullptr;
    return printed ? Board_model::pi5 : Board_model::other;
}

int open_gpio_chip(int chip, const char *opened, const char *failed) {
    Gpio_handle = lgGpiochipOpen(chip);
    if (Gpio_handle < 0) {
        std::puts(failed);
        return -1;
    }
    std::puts(opened);
    return 0;
}

}  // namespace

void delay(uint32_t ms) { lguSleep(ms / 1000.0); }

int Lgpio_export() {
    switch (query_board_model()) {
    case Board_model::unknown:
        std::puts("The Raspberry PI model is not determine!");
        return -1;
    case Board_model::pi5:
        if (open_gpio_chip(4, "open pi 5 gpiochip", "gpiochip4 open failed") == 0) {
            return 0;
        }
        // Pi 5 kernels since 2024 number the header's chip 0, and some releases
        // drop the gpiochip4 alias: try chip 0 before giving up.
        return open_gpio_chip(0, "open pi gpiochip", "gpiochip0 open failed");
    case Board_model::other:
        return open_gpio_chip(0, "open pi gpiochip", "gpiochip0 open failed");
    }
    return -1;
}

int Lgpio_set_pinmode(int pin, int mode) {
    if (mode == 1) {
        lgGpioClaimOutput(Gpio_handle, 0, pin, 0);
    } else if (mode == 0) {
        lgGpioClaimInput(Gpio_handle, Pull_up, pin);
    }
    return 0;
}

uint8_t Lgpio_read_pin(int pin) { return static_cast<uint8_t>(lgGpioRead(Gpio_handle, pin)); }

void Lgpio_write_pin(int pin, int value) { lgGpioWrite(Gpio_handle, pin, value); }

void LG_SPI_Init(int device, int channel, int speed, int mode) {
    SPI_handle = lgSpiOpen(device, channel, speed, mode & 3);
    Spi_speed = speed;
    Spi_mode = mode & 3;
}

int LG_SPI_Reopen(int device, int channel, int speed) {
    lgSpiClose(SPI_handle);
    LG_SPI_Init(device, channel, speed, Spi_mode);
    return SPI_handle;
}

int LG_SPI_speed() { return Spi_speed; }

double LG_SPI_wire_seconds() { return Spi_wire_seconds; }

void LG_SPI_writebyte(uint8_t byte) {
    count_wire_time(lgSpiWrite(SPI_handle, reinterpret_cast<const char *>(&byte), 1));
}

void LG_SPI_write_bytes(const uint8_t *buf, int len) {
    count_wire_time(lgSpiWrite(SPI_handle, reinterpret_cast<const char *>(buf), len));
}

void LG_I2C_Init(uint8_t address) { I2C_handle = lgI2cOpen(I2C_bus, address, 0); }

void LG_PWM(int pin, float frequency, float duty) { lgTxPwm(Gpio_handle, pin, frequency, duty, 0, 0); }
