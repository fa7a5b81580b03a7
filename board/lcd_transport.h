#pragma once
// The panel driver's transport: commands with their parameters on the
// data/command line, and pixel data cut into SPI transfers by one loop. It knows
// nothing of the panel's geometry or its controller.
#include <cstddef>
#include <cstdint>

/// The data/command line the transport drives (Panel_no_line: none).
void Lcd_transport_lines(int data_command);

/// A command as the demo's path sends it: the command byte with the data/command
/// line low, then each parameter with it high, one transfer per byte.
void Lcd_send_command_bytes(uint8_t command, const uint8_t *params, std::size_t count);

/// A command in two transfers: the command byte (line low), then all its
/// parameters in one transfer (line high), none when there are none.
void Lcd_send_command(uint8_t command, const uint8_t *params, std::size_t count);

/// Pixel data with the data/command line high: `rows` runs of `row_bytes` bytes,
/// run r at first + r * stride (a stride of 0 sends one run again and again),
/// cut into transfers of `chunk` bytes (the last one shorter). Where a transfer
/// lies in memory as it is sent it goes straight from there, else it is gathered
/// into a staging buffer first.
/// @param chunk  bytes a transfer, 1 to Lcd_transfer_bytes (4,096)
void Lcd_send_pixels(const uint8_t *first, std::size_t row_bytes, std::size_t stride, std::size_t rows,
                     std::size_t chunk);
