#include "python/src/panel_release.h"

#include <lgpio.h>

#include <algorithm>

#include "board/kv_lgpio.h"
#include "board/lcd_2inch.h"

namespace {
// The panel's lines as the driver wires them.
constexpr int Reset_pin = 22;
constexpr int Data_command_pin = 25;
constexpr int Backlight_pin = 24;
}  // namespace

void Panel_release() {
    if (Gpio_handle >= 0) {
        // A frequency of 0 stops the PWM; then the lines go back to the kernel.
        lgTxPwm(Gpio_handle, Backlight_pin, 0, 0, 0, 0);
        for (const int pin : {Backlight_pin, Data_command_pin, Reset_pin}) {
            lgGpioFree(Gpio_handle, pin);
        }
    }
    if (SPI_handle >= 0) {
        lgSpiClose(SPI_handle);
    }
    if (Gpio_handle >= 0) {
        lgGpiochipClose(Gpio_handle);
    }
    Gpio_handle = -1;
    SPI_handle = -1;
}

void Panel_write_raw(bool data_line, const unsigned char *bytes, std::size_t count) {
    Lgpio_write_pin(Data_command_pin, data_line ? 1 : 0);
    while (count > 0) {
        const std::size_t part = std::min<std::size_t>(count, Lcd_transfer_bytes);
        LG_SPI_write_bytes(bytes, static_cast<int>(part));
        bytes += part;
        count -= part;
    }
}
