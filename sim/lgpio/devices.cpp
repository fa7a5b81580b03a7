// The devices the settings put on the stand-in's wires: buttons on header lines
// (KVSIM_BUTTONS), register files on I2C (KVSIM_I2C), the answers of SPI 0.1
// (KVSIM_SPI1_REPLY); serial ports are opened by lgSerialOpen (serial.cpp).
#include "sim/lgpio/state.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace sim {
namespace {

const Button_line *button_on(int gpio) {
    for (const Button_line &b : state().settings.buttons) {
        if (b.gpio == gpio) {
            return &b;
        }
    }
    return nullptr;
}

}  // namespace

// Each button released: its line at the level its pull gives it.
void load_devices(State &s) {
    for (const Button_line &b : s.settings.buttons) {
        s.lines[b.gpio].driven = b.pressed_high ? 0 : 1;
    }
    for (const I2c_file &f : s.settings.i2c_files) {
        I2c_device d;
        d.bus = f.bus;
        d.address = f.address;
        std::copy(f.bytes.begin(), f.bytes.end(), d.registers.begin());
        s.i2c_devices.push_back(d);
    }
    s.spi1_replied = 0;
    if (!s.settings.spi1_reply_path.empty() && s.spi1_reply.empty()) {
        std::ifstream in(s.settings.spi1_reply_path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "kvsim: KVSIM_SPI1_REPLY: cannot read %s: %s; SPI 0.1 answers zeros\n",
                         s.settings.spi1_reply_path.c_str(), std::strerror(errno));
            s.settings.spi1_reply_path.clear();
            return;
        }
        s.spi1_reply.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
}

void set_device_settings(const Settings &settings) {
    State &s = state();
    s.settings.buttons = settings.buttons;
    s.settings.i2c_files = settings.i2c_files;
    s.settings.serial_ports = settings.serial_ports;
    s.settings.spi1_reply_path = settings.spi1_reply_path;
    s.spi1_reply.clear();
    reset();
}

bool press_button(int gpio, bool pressed) {
    const Button_line *b = button_on(gpio);
    if (b == nullptr) {
        return false;
    }
    State &s = state();
    const int level = pressed == b->pressed_high ? 1 : 0;
    if (s.trace) {
        std::fprintf(s.trace, "button %d %s at %.6f s\n", gpio, pressed ? "pressed" : "released", s.clock);
        s.check_trace();
    }
    drive_input(gpio, level);
    return true;
}

}  // namespace sim
