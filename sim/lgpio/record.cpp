// The call record as text: one line a call, as the trace file holds it.
#include <cstdio>
#include <string>

#include "sim/lgpio/double.h"

namespace sim {
namespace {

// SPI writes longer than this are summarised by their length and a hash of their
// bytes, so a trace of many frames stays small.
constexpr std::size_t Bytes_shown = 16;

const char *name(Op op) {
    switch (op) {
    case Op::chip_open: return "lgGpiochipOpen";
    case Op::claim_input: return "lgGpioClaimInput";
    case Op::claim_output: return "lgGpioClaimOutput";
    case Op::gpio_read: return "lgGpioRead";
    case Op::gpio_write: return "lgGpioWrite";
    case Op::spi_open: return "lgSpiOpen";
    case Op::spi_write: return "lgSpiWrite";
    case Op::i2c_open: return "lgI2cOpen";
    case Op::tx_pwm: return "lgTxPwm";
    case Op::sleep: return "lguSleep";
    case Op::chip_close: return "lgGpiochipClose";
    case Op::gpio_free: return "lgGpioFree";
    case Op::get_mode: return "lgGpioGetMode";
    case Op::spi_close: return "lgSpiClose";
    case Op::i2c_close: return "lgI2cClose";
    case Op::other: return "?";
    }
    return "?";
}

}  // namespace

std::string describe(const Call &call) {
    std::string out = call.op == Op::other && call.function != nullptr ? call.function : name(call.op);
    out += '(';
    const char *sep = "";
    char text[48];
    for (double a : call.args) {
        std::snprintf(text, sizeof text, "%s%.10g", sep, a);
        out += text;
        sep = ", ";
    }
    out += ')';
    if (!call.bytes.empty()) {
        out += " [";
        if (call.bytes.size() <= Bytes_shown) {
            for (std::size_t i = 0; i < call.bytes.size(); ++i) {
                std::snprintf(text, sizeof text, i == 0 ? "%02X" : " %02X", call.bytes[i]);
                out += text;
            }
        } else {
            std::snprintf(text, sizeof text, "%zu bytes, fnv1a %08X", call.bytes.size(), fnv1a(call.bytes.data(), call.bytes.size()));
            out += text;
        }
        out += ']';
    }
    if (call.op != Op::sleep) {
        std::snprintf(text, sizeof text, " = %d", call.result);
        out += text;
    }
    if (!call.note.empty()) {
        out += "; " + call.note;
    }
    return out;
}

}  // namespace sim
