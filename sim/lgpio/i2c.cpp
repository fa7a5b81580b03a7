// I2C bus 1: opening a device at an address.
#include "sim/lgpio/state.h"

namespace sim {



}  // namespace sim

using sim::Op;

extern "C" {

int lgI2cOpen(int i2cDev, int i2cAddr, int i2cFlags) {
    sim::State &s = sim::state();
    int result = 0;
    if (i2cAddr < 0 || i2cAddr > sim::I2c_highest_address) {
        result = LG_BAD_I2C_ADDR;
    } else if (i2cFlags != 0) {
        result = LG_BAD_I2C_FLAGS;
    } else if (i2cDev != 1 || !s.i2c1) {
        result = LG_BAD_I2C_BUS;  // the bus is tried before the pool
    } else if (sim::free_handle() < 0) {
        result = LG_NO_MEMORY;
    } else {
        sim::Handle h{sim::Handle::Kind::i2c};
        h.i2c_address = i2cAddr;
        result = sim::new_handle(h);
    }
    return sim::log_call(Op::i2c_open, result, i2cDev, i2cAddr, i2cFlags);
}

int lgI2cClose(int handle) {
    return sim::log_call(Op::i2c_close, sim::close_handle(handle, sim::Handle::Kind::i2c), handle);
}

}  // extern "C"
