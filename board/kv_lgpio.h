#pragma once
/// @file
/// Board I/O: a thin wrapper over the GPIO library. Opens the GPIO chip that fits
/// the board model, claims and drives lines, opens and writes the SPI device,
/// starts PWM and sleeps. Results of library calls are not examined, apart from
/// opening the GPIO chip, reopening the SPI device and counting the SPI
/// writes' wire time. Pins are the GPIO chip's line numbers (GPIO 25 is line
/// 25), not the header's pin numbers.
#include <cstdint>

extern int Gpio_handle;  ///< open GPIO chip; negative when opening it failed
extern int SPI_handle;   ///< open SPI device
extern int I2C_handle;   ///< open I2C device

/// Pauses for `ms` milliseconds.
/// @param ms  the pause in milliseconds
void delay(uint32_t ms);

/// Tells the board model ("Pi 5" in /proc/cpuinfo) and opens its GPIO chip: chip 4
/// on a Pi 5, falling back to chip 0 when chip 4 cannot be opened; chip 0 on every
/// other model. Prints "open pi 5 gpiochip" or "open pi gpiochip" for the chip it
/// opened, "gpiochip4 open failed" and "gpiochip0 open failed" for each that
/// failed, and "The Raspberry PI model is not determine!" when the model cannot be
/// read.
/// @return 0 when a chip is open, -1 otherwise
int Lgpio_export();

/// Claims a line of the GPIO chip.
/// @param pin   GPIO line number
/// @param mode  1: an output, initially low; 0: an input with the pull-up; any other
///              mode does nothing
/// @return 0, always
int Lgpio_set_pinmode(int pin, int mode);

/// Reads a line of the GPIO chip.
/// @param pin  GPIO line number
/// @return its level, 0 or 1 (a library error code truncated to 8 bits)
uint8_t Lgpio_read_pin(int pin);

/// Drives a line of the GPIO chip.
/// @param pin    GPIO line number
/// @param value  0 low, anything else high
void Lgpio_write_pin(int pin, int value);

/// Opens an SPI device: `SPI_handle = lgSpiOpen(device, channel, speed, mode)`.
/// @param device   SPI device number (0 for /dev/spidev0.x)
/// @param channel  chip select (0 for CE0)
/// @param speed    clock in bit/s
/// @param mode     SPI mode 0 to 3 (clock polarity and phase); 0 unless given
void LG_SPI_Init(int device, int channel, int speed, int mode = 0);

/// One SPI transfer of one byte.
/// @param byte  the byte sent
void LG_SPI_writebyte(uint8_t byte);

/// One SPI transfer of `len` bytes (chip select held for the whole transfer).
/// @param buf  the bytes sent
/// @param len  their count, at most 4,096 (spidev's buffer on Raspberry Pi OS; a
///             longer transfer fails and sends nothing)
void LG_SPI_write_bytes(const uint8_t *buf, int len);

/// Closes the SPI device and opens it again, same device and chip select, at
/// `speed` bit/s in the mode it was opened in: `lgSpiClose(SPI_handle)`, then
/// `SPI_handle = lgSpiOpen(device, channel, speed, mode)`. The library may hand out
/// another handle number. Nothing is printed.
/// @param device   SPI device number (0 for /dev/spidev0.x)
/// @param channel  chip select (0 for CE0)
/// @param speed    clock in bit/s
/// @return the new handle, or the library's negative error code when the device
///         could not be opened again
int LG_SPI_Reopen(int device, int channel, int speed);

/// The SPI clock the device was last opened at, in bit/s: the one place that
/// knows it (the panel driver's Lcd_Get_speed reads it here).
/// @return the clock in bit/s, 0 before the first LG_SPI_Init
int LG_SPI_speed();

/// Seconds the SPI writes made so far took on the wire: each written byte counts
/// 8 bits at the speed the device was opened with (no gaps between transfers),
/// the pure wire time a program's frame rate is bounded by. Writes the library
/// refused do not count.
/// @return the wire time in seconds since the program started
double LG_SPI_wire_seconds();

/// Opens a device on I2C bus 1.
/// @param address  its 7-bit address
void LG_I2C_Init(uint8_t address);

/// Starts continuous PWM on a line of the GPIO chip.
/// @param pin        GPIO line number
/// @param frequency  in Hz
/// @param duty       duty cycle in percent, 0 to 100
void LG_PWM(int pin, float frequency, float duty);
