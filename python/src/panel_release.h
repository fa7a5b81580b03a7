#pragma once
#include <cstddef>
// Gives back what Lcd_Init took (the panel driver keeps it for the life of the
// process): the backlight's PWM stopped, the reset, data/command and backlight
// lines freed, the SPI device and the GPIO chip closed, so that another program
// (or another Panel) can claim them.
void Panel_release();

// Writes bytes to the panel as the driver frames them: the data/command line
// low for a command, high for its parameters or pixels, then the bytes in SPI
// transfers of up to 4,096 bytes. For luma.core's serial interface (LumaSerial),
// which sends its device's own commands.
// @param data_line  false: command bytes; true: parameters or pixel data
// @param bytes      what to send
// @param count      how many bytes
void Panel_write_raw(bool data_line, const unsigned char *bytes, std::size_t count);
