#pragma once
// Board I/O: a thin wrapper over the GPIO library. Opens the GPIO chip that fits
// the board model, claims and drives lines, opens and writes the SPI device,
// starts PWM and sleeps. Results of library calls are not examined, apart from
// opening the GPIO chip, reopening the SPI device and counting the SPI writes'
// wire time.
#include <cstdint>

extern int Gpio_handle;  // open GPIO chip; negative when opening it failed
extern int SPI_handle;   // open SPI device
extern int I2C_handle;   // open I2C device

// Pauses for `ms` milliseconds.
void delay(uint32_t ms);

// Tells the board model ("Pi 5" in /proc/cpuinfo) and opens its GPIO chip: chip 4
// on a Pi 5, falling back to chip 0 when chip 4 cannot be opened; chip 0 on every
// other model. Returns 0 when a chip is open, -1 otherwise.
int Lgpio_export();

// mode 1: claims `pin` as an output, initially low; mode 0: as an input with the
// pull-up; any other mode does nothing. Always returns 0.
int Lgpio_set_pinmode(int pin, int mode);

// Level of `pin` (0 or 1; a library error code truncated to 8 bits).
uint8_t Lgpio_read_pin(int pin);

// Drives `pin` low (value 0) or high (anything else).
void Lgpio_write_pin(int pin, int value);

// Opens SPI device `device`, chip select `channel`, at `speed` bit/s in mode 0.
void LG_SPI_Init(int device, int channel, int speed);

// One SPI transfer of one byte.
void LG_SPI_writebyte(uint8_t byte);

// One SPI transfer of `len` bytes (chip select held for the whole transfer).
void LG_SPI_write_bytes(const uint8_t *buf, int len);

/// Closes the SPI device and opens it again, same device and chip select, at
/// `speed` bit/s in mode 0: `lgSpiClose(SPI_handle)`, then
/// `SPI_handle = lgSpiOpen(device, channel, speed, 0)`. The library may hand out
/// another handle number. Returns the new handle, or the library's negative
/// error code when the device could not be opened again (nothing is printed).
int LG_SPI_Reopen(int device, int channel, int speed);

/// Seconds the SPI writes made so far took on the wire: each written byte counts
/// 8 bits at the speed the device was opened with (no gaps between transfers),
/// the pure wire time a program's frame rate is bounded by. Writes the library
/// refused do not count.
double LG_SPI_wire_seconds();

// Opens the device at 7-bit `address` on I2C bus 1.
void LG_I2C_Init(uint8_t address);

// Starts continuous PWM on `pin`: frequency in Hz, duty cycle in percent.
void LG_PWM(int pin, float frequency, float duty);
