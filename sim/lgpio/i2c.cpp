// I2C bus 1 and the devices on it: opening a device at an address, and every
// SMBus and I2C transfer of the library. A device is a register file
// (add_i2c_device); an address with none answers no transfer (a NACK), which
// the library reports as a failed write (-41), read (-42) or combined transfer
// (-53), at once. Values are checked before the handle, as the library does.
#include "sim/lgpio/state.h"

#include <algorithm>
#include <cstring>

namespace sim {
namespace {

// The largest count of an SMBus block.
constexpr int Smbus_block = 32;
// lgI2cSegments' largest number of messages; the kernel's flag of a read.
constexpr int Most_segments = LG_I2C_RDRW_IOCTL_MAX_MSGS;
constexpr uint16_t Read_flag = 1;

bool byte_value(int v) { return v >= 0 && v <= 255; }
bool word_value(int v) { return v >= 0 && v <= 65535; }
bool block_count(int n) { return n >= 1 && n <= Smbus_block; }

I2c_device *device_at(int bus, int address) {
    for (I2c_device &d : state().i2c_devices) {
        if (d.bus == bus && d.address == address) {
            return &d;
        }
    }
    return nullptr;
}

// The I2C handle `handle`: its device, or null; `result` LG_BAD_HANDLE when it is
// not an I2C handle.
I2c_device *device_of(int handle, int &result) {
    const Handle *h = find_handle(handle, Handle::Kind::i2c);
    if (h == nullptr) {
        result = LG_BAD_HANDLE;
        return nullptr;
    }
    result = 0;
    return device_at(h->i2c_bus, h->i2c_address);
}

void write_registers(I2c_device &d, int reg, const uint8_t *bytes, int count) {
    for (int i = 0; i < count; ++i) {
        d.registers[static_cast<uint8_t>(reg + i)] = bytes[i];
    }
    d.pointer = static_cast<uint8_t>(reg + count);
}

void read_registers(I2c_device &d, int reg, uint8_t *bytes, int count) {
    for (int i = 0; i < count; ++i) {
        bytes[i] = d.registers[static_cast<uint8_t>(reg + i)];
    }
    d.pointer = static_cast<uint8_t>(reg + count);
}

// A plain write to the device: its first byte sets the register pointer, the
// rest are written from there (how register-file chips take them).
void device_write(I2c_device &d, const uint8_t *bytes, int count) {
    if (count > 0) {
        write_registers(d, bytes[0], bytes + 1, count - 1);
    }
}

void device_read(I2c_device &d, uint8_t *bytes, int count) { read_registers(d, d.pointer, bytes, count); }

// One register-file transfer of the calls below: `out` written (its first byte
// the register), then, with `in`, `count` bytes read back from that register;
// -1 when no device answers, `result` LG_BAD_HANDLE for a handle that is not I2C.
int transfer(int handle, int &result, const std::vector<uint8_t> &out, uint8_t *in, int count) {
    I2c_device *d = device_of(handle, result);
    if (result != 0) {
        return result;
    }
    if (d == nullptr) {
        return -1;
    }
    if (in == nullptr) {
        device_write(*d, out.data(), static_cast<int>(out.size()));
        return 0;
    }
    const int reg = out.empty() ? d->pointer : out[0];
    if (out.size() > 1) {
        write_registers(*d, reg, out.data() + 1, static_cast<int>(out.size()) - 1);
    }
    read_registers(*d, reg, in, count);
    return 0;
}

// Reads of registers: `count` bytes from `reg`, into `bytes`; the result is the
// count, or the library's code.
int read_data(int handle, int reg, uint8_t *bytes, int count) {
    int result = 0;
    const int status = transfer(handle, result, {static_cast<uint8_t>(reg)}, bytes, count);
    return result != 0 ? result : status < 0 ? LG_I2C_READ_FAILED : count;
}

// The result of a write: 0, or the library's code when no device answered.
int write_result(int status, int result) { return result != 0 ? result : status < 0 ? LG_I2C_WRITE_FAILED : 0; }

}  // namespace

void add_i2c_device(int bus, int address, const std::vector<uint8_t> &registers) {
    I2c_device d;
    d.bus = bus;
    d.address = address;
    std::copy_n(registers.begin(), std::min<std::size_t>(registers.size(), d.registers.size()), d.registers.begin());
    if (I2c_device *old = device_at(bus, address)) {
        *old = d;
    } else {
        state().i2c_devices.push_back(d);
    }
}

bool set_i2c_register(int bus, int address, int reg, int byte) {
    I2c_device *d = device_at(bus, address);
    if (d == nullptr || reg < 0 || reg > 255) {
        return false;
    }
    d->registers[static_cast<std::size_t>(reg)] = static_cast<uint8_t>(byte);
    return true;
}

std::vector<uint8_t> i2c_registers(int bus, int address) {
    const I2c_device *d = device_at(bus, address);
    return d == nullptr ? std::vector<uint8_t>{} : std::vector<uint8_t>(d->registers.begin(), d->registers.end());
}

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
        // The open does no bus traffic: any address opens.
        sim::Handle h{sim::Handle::Kind::i2c};
        h.i2c_bus = i2cDev;
        h.i2c_address = i2cAddr;
        result = sim::new_handle(h);
    }
    return sim::log_call(Op::i2c_open, result, i2cDev, i2cAddr, i2cFlags);
}

int lgI2cClose(int handle) {
    return sim::log_call(Op::i2c_close, sim::close_handle(handle, sim::Handle::Kind::i2c), handle);
}

int lgI2cWriteQuick(int handle, int bitVal) {
    int result = bitVal == 0 || bitVal == 1 ? 0 : LG_BAD_I2C_PARAM;
    if (result == 0) {
        result = sim::write_result(sim::transfer(handle, result, {}, nullptr, 0), result);
    }
    return sim::log_named("lgI2cWriteQuick", result, handle, bitVal);
}

// Sets the device's register pointer.
int lgI2cWriteByte(int handle, int byteVal) {
    int result = sim::byte_value(byteVal) ? 0 : LG_BAD_I2C_PARAM;
    if (result == 0) {
        const uint8_t b = static_cast<uint8_t>(byteVal);
        result = sim::write_result(sim::transfer(handle, result, {b}, nullptr, 0), result);
    }
    return sim::log_named("lgI2cWriteByte", result, handle, byteVal);
}

int lgI2cReadByte(int handle) {
    int result = 0;
    sim::I2c_device *d = sim::device_of(handle, result);
    if (result == 0) {
        uint8_t b = 0;
        if (d == nullptr) {
            result = LG_I2C_READ_FAILED;
        } else {
            sim::device_read(*d, &b, 1);
            result = b;
        }
    }
    return sim::log_named("lgI2cReadByte", result, handle);
}

int lgI2cWriteByteData(int handle, int i2cReg, int byteVal) {
    int result = sim::byte_value(i2cReg) && sim::byte_value(byteVal) ? 0 : LG_BAD_I2C_PARAM;
    if (result == 0) {
        const std::vector<uint8_t> out = {static_cast<uint8_t>(i2cReg), static_cast<uint8_t>(byteVal)};
        result = sim::write_result(sim::transfer(handle, result, out, nullptr, 0), result);
    }
    return sim::log_named("lgI2cWriteByteData", result, handle, i2cReg, byteVal);
}

int lgI2cReadByteData(int handle, int i2cReg) {
    int result = sim::byte_value(i2cReg) ? 0 : LG_BAD_I2C_PARAM;
    uint8_t b = 0;
    if (result == 0 && (result = sim::read_data(handle, i2cReg, &b, 1)) == 1) {
        result = b;
    }
    return sim::log_named("lgI2cReadByteData", result, handle, i2cReg);
}

// SMBus words go low byte first.
int lgI2cWriteWordData(int handle, int i2cReg, int wordVal) {
    int result = sim::byte_value(i2cReg) && sim::word_value(wordVal) ? 0 : LG_BAD_I2C_PARAM;
    if (result == 0) {
        const std::vector<uint8_t> out = {static_cast<uint8_t>(i2cReg), static_cast<uint8_t>(wordVal & 0xFF),
                                          static_cast<uint8_t>(wordVal >> 8)};
        result = sim::write_result(sim::transfer(handle, result, out, nullptr, 0), result);
    }
    return sim::log_named("lgI2cWriteWordData", result, handle, i2cReg, wordVal);
}

int lgI2cReadWordData(int handle, int i2cReg) {
    int result = sim::byte_value(i2cReg) ? 0 : LG_BAD_I2C_PARAM;
    uint8_t w[2] = {0, 0};
    if (result == 0 && (result = sim::read_data(handle, i2cReg, w, 2)) == 2) {
        result = w[0] | (w[1] << 8);
    }
    return sim::log_named("lgI2cReadWordData", result, handle, i2cReg);
}

// A word written to the register, then one read back from it.
int lgI2cProcessCall(int handle, int i2cReg, int wordVal) {
    int result = sim::byte_value(i2cReg) && sim::word_value(wordVal) ? 0 : LG_BAD_I2C_PARAM;
    if (result == 0) {
        const std::vector<uint8_t> out = {static_cast<uint8_t>(i2cReg), static_cast<uint8_t>(wordVal & 0xFF),
                                          static_cast<uint8_t>(wordVal >> 8)};
        uint8_t w[2] = {0, 0};
        const int status = sim::transfer(handle, result, out, w, 2);
        if (result == 0) {
            result = status < 0 ? LG_I2C_READ_FAILED : w[0] | (w[1] << 8);
        }
    }
    return sim::log_named("lgI2cProcessCall", result, handle, i2cReg, wordVal);
}

int lgI2cWriteBlockData(int handle, int i2cReg, const char *txBuf, int count) {
    int result = sim::byte_value(i2cReg) && sim::block_count(count) ? 0 : LG_BAD_I2C_PARAM;
    if (result == 0 && sim::find_handle(handle, sim::Handle::Kind::i2c) == nullptr) {
        result = LG_BAD_HANDLE;
    } else if (result == 0 && txBuf == nullptr) {
        result = sim::bad_pointer("lgI2cWriteBlockData", "txBuf");
    } else if (result == 0) {
        std::vector<uint8_t> out = {static_cast<uint8_t>(i2cReg)};
        out.insert(out.end(), txBuf, txBuf + count);
        result = sim::write_result(sim::transfer(handle, result, out, nullptr, 0), result);
    }
    return sim::log_named("lgI2cWriteBlockData", result, handle, i2cReg, count);
}

// The Pi's I2C controller driver offers no SMBus block read: refused every time.
int lgI2cReadBlockData(int handle, int i2cReg, char *rxBuf) {
    (void)rxBuf;
    const int result = sim::find_handle(handle, sim::Handle::Kind::i2c) == nullptr ? LG_BAD_HANDLE : LG_BAD_SMBUS_CMD;
    return sim::log_named("lgI2cReadBlockData", result, handle, i2cReg);
}

int lgI2cBlockProcessCall(int handle, int i2cReg, char *ioBuf, int count) {
    int result = sim::byte_value(i2cReg) && sim::block_count(count) ? 0 : LG_BAD_I2C_PARAM;
    if (result == 0 && sim::find_handle(handle, sim::Handle::Kind::i2c) == nullptr) {
        result = LG_BAD_HANDLE;
    } else if (result == 0 && ioBuf == nullptr) {
        result = sim::bad_pointer("lgI2cBlockProcessCall", "ioBuf");
    } else if (result == 0) {
        std::vector<uint8_t> out = {static_cast<uint8_t>(i2cReg)};
        out.insert(out.end(), ioBuf, ioBuf + count);
        const int status = sim::transfer(handle, result, out, reinterpret_cast<uint8_t *>(ioBuf), count);
        if (result == 0) {
            result = status < 0 ? LG_I2C_READ_FAILED : count;
        }
    }
    return sim::log_named("lgI2cBlockProcessCall", result, handle, i2cReg, count);
}

int lgI2cReadI2CBlockData(int handle, int i2cReg, char *rxBuf, int count) {
    int result = sim::byte_value(i2cReg) && sim::block_count(count) ? 0 : LG_BAD_I2C_PARAM;
    if (result == 0 && sim::find_handle(handle, sim::Handle::Kind::i2c) == nullptr) {
        result = LG_BAD_HANDLE;
    } else if (result == 0 && rxBuf == nullptr) {
        result = sim::bad_pointer("lgI2cReadI2CBlockData", "rxBuf");
    } else if (result == 0) {
        result = sim::read_data(handle, i2cReg, reinterpret_cast<uint8_t *>(rxBuf), count);
    }
    return sim::log_named("lgI2cReadI2CBlockData", result, handle, i2cReg, count);
}

int lgI2cWriteI2CBlockData(int handle, int i2cReg, const char *txBuf, int count) {
    int result = sim::byte_value(i2cReg) && sim::block_count(count) ? 0 : LG_BAD_I2C_PARAM;
    if (result == 0 && sim::find_handle(handle, sim::Handle::Kind::i2c) == nullptr) {
        result = LG_BAD_HANDLE;
    } else if (result == 0 && txBuf == nullptr) {
        result = sim::bad_pointer("lgI2cWriteI2CBlockData", "txBuf");
    } else if (result == 0) {
        std::vector<uint8_t> out = {static_cast<uint8_t>(i2cReg)};
        out.insert(out.end(), txBuf, txBuf + count);
        result = sim::write_result(sim::transfer(handle, result, out, nullptr, 0), result);
    }
    return sim::log_named("lgI2cWriteI2CBlockData", result, handle, i2cReg, count);
}

// A plain read from the device's register pointer on.
int lgI2cReadDevice(int handle, char *rxBuf, int count) {
    int result = count >= 1 ? 0 : LG_BAD_I2C_PARAM;
    sim::I2c_device *d = result == 0 ? sim::device_of(handle, result) : nullptr;
    if (result == 0 && d == nullptr) {
        result = LG_I2C_READ_FAILED;
    } else if (result == 0 && rxBuf == nullptr) {
        result = sim::bad_pointer("lgI2cReadDevice", "rxBuf");
    } else if (result == 0) {
        sim::device_read(*d, reinterpret_cast<uint8_t *>(rxBuf), count);
        result = count;
    }
    return sim::log_named("lgI2cReadDevice", result, handle, count);
}

int lgI2cWriteDevice(int handle, const char *txBuf, int count) {
    int result = count >= 1 ? 0 : LG_BAD_I2C_PARAM;
    sim::I2c_device *d = result == 0 ? sim::device_of(handle, result) : nullptr;
    if (result == 0 && txBuf == nullptr) {
        result = sim::bad_pointer("lgI2cWriteDevice", "txBuf");
    } else if (result == 0 && d == nullptr) {
        result = LG_I2C_WRITE_FAILED;
    } else if (result == 0) {
        sim::device_write(*d, reinterpret_cast<const uint8_t *>(txBuf), count);
    }
    return sim::log_named("lgI2cWriteDevice", result, handle, count);
}

// A combined transaction: each message a plain write or read (flag 1) of the
// device at its address on the handle's bus. The result is 0 or -53.
int lgI2cSegments(int handle, lgI2cMsg_t *segs, int count) {
    int result = 0;
    if (segs == nullptr) {
        result = LG_BAD_POINTER;
    } else if (count > sim::Most_segments) {
        result = LG_TOO_MANY_SEGS;
    } else if (const sim::Handle *h = sim::find_handle(handle, sim::Handle::Kind::i2c)) {
        result = count <= 0 ? LG_BAD_I2C_SEG : 0;
        for (int i = 0; i < count && result == 0; ++i) {
            sim::I2c_device *d = sim::device_at(h->i2c_bus, segs[i].addr);
            if (d == nullptr || (segs[i].len > 0 && segs[i].buf == nullptr)) {
                result = LG_BAD_I2C_SEG;
            } else if (segs[i].flags & sim::Read_flag) {
                sim::device_read(*d, segs[i].buf, segs[i].len);
            } else {
                sim::device_write(*d, segs[i].buf, segs[i].len);
            }
        }
    } else {
        result = LG_BAD_HANDLE;
    }
    return sim::log_named("lgI2cSegments", result, handle, count);
}

// The library's small language of I2C steps: END, ESC, ADDR a, FLAGS lo hi,
// READ n, WRITE n bytes... Consecutive reads and writes are one transaction; the
// result is the number of bytes read into rxBuf.
int lgI2cZip(int handle, const char *txBuf, int txCount, char *rxBuf, int rxCount) {
    int result = 0;
    const sim::Handle *h = nullptr;
    if (txBuf == nullptr || rxBuf == nullptr || txCount <= 0) {
        result = LG_BAD_POINTER;
    } else if ((h = sim::find_handle(handle, sim::Handle::Kind::i2c)) == nullptr) {
        result = LG_BAD_HANDLE;
    } else {
        const auto *tx = reinterpret_cast<const uint8_t *>(txBuf);
        int address = h->i2c_address, read = 0;
        for (int i = 0; i < txCount && result == 0;) {
            const uint8_t command = tx[i++];
            if (command == LG_I2C_END) {
                break;
            }
            if (command == LG_I2C_ESC) {
                continue;
            }
            if (command == LG_I2C_ADDR && i < txCount) {
                address = tx[i++];
            } else if (command == LG_I2C_FLAGS && i + 1 < txCount) {
                i += 2;
            } else if (command == LG_I2C_READ && i < txCount) {
                const int n = tx[i++];
                sim::I2c_device *d = sim::device_at(h->i2c_bus, address);
                if (read + n > rxCount) {
                    result = LG_BAD_I2C_RLEN;
                } else if (d == nullptr) {
                    result = LG_BAD_I2C_SEG;
                } else {
                    sim::device_read(*d, reinterpret_cast<uint8_t *>(rxBuf) + read, n);
                    read += n;
                }
            } else if (command == LG_I2C_WRITE && i < txCount) {
                const int n = tx[i++];
                sim::I2c_device *d = sim::device_at(h->i2c_bus, address);
                if (i + n > txCount) {
                    result = LG_BAD_I2C_WLEN;
                } else if (d == nullptr) {
                    result = LG_BAD_I2C_SEG;
                } else {
                    sim::device_write(*d, tx + i, n);
                    i += n;
                }
            } else {
                result = LG_BAD_I2C_CMD;
            }
        }
        if (result == 0) {
            result = read;
        }
    }
    return sim::log_named("lgI2cZip", result, handle, txCount, rxCount);
}

}  // extern "C"
