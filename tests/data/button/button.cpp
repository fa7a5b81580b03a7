// A program of one's own that calls lgpio itself beside the panel's libraries: it
// reads a button on GPIO 17 and lights a lamp on GPIO 27 while the button is up.
// Built by the install test on the installed package (CMake and pkg-config), where
// <lgpio.h> is the stand-in's, as a board's program finds the real one.
#include <lgpio.h>

#include <cstdio>

#include "board/kv_lgpio.h"

int main() {
    if (Lgpio_export() != 0) {
        return 1;
    }
    const int level = lgGpioRead(Gpio_handle, 17);
    if (level < 0 || lgGpioWrite(Gpio_handle, 27, level == 0 ? 1 : 0) != LG_OKAY) {
        std::printf("button: GPIO error %d\n", level);
        return 1;
    }
    std::printf("button %d\n", level);
    return 0;
}
