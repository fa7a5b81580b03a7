// Serial ports: the library opens the named device itself, raw and non-blocking
// at the baud asked, and so does the stand-in (a pseudo-terminal on a PC, a USB
// adapter...); every result is the library's.
#include "sim/lgpio/state.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sim {
namespace {

struct Baud {
    int rate;
    speed_t speed;
};

// The rates the library takes: the 18 standard ones from 50 to 230,400.
constexpr std::array<Baud, 18> Bauds = {{{50, B50},       {75, B75},       {110, B110},     {134, B134},
                                         {150, B150},     {200, B200},     {300, B300},     {600, B600},
                                         {1200, B1200},   {1800, B1800},   {2400, B2400},   {4800, B4800},
                                         {9600, B9600},   {19200, B19200}, {38400, B38400}, {57600, B57600},
                                         {115200, B115200}, {230400, B230400}}};

const Baud *baud_of(int rate) {
    const auto it = std::find_if(Bauds.begin(), Bauds.end(), [rate](const Baud &b) { return b.rate == rate; });
    return it == Bauds.end() ? nullptr : &*it;
}

int serial_fd(int handle) {
    const Handle *h = find_handle(handle, Handle::Kind::serial);
    return h == nullptr ? -1 : h->fd;
}

// Where writes to a serial handle go: its device, or KVSIM_SERIAL's file.
int serial_out_fd(int handle) {
    const Handle *h = find_handle(handle, Handle::Kind::serial);
    return h == nullptr ? -1 : h->out_fd >= 0 ? h->out_fd : h->fd;
}

const Serial_port *port_named(const char *device) {
    for (const Serial_port &p : state().settings.serial_ports) {
        if (p.device == device) {
            return &p;
        }
    }
    return nullptr;
}

// A serial port of KVSIM_SERIAL: a pseudo-terminal, its other end named on
// standard error for a person or a program to open, or a file whose bytes are
// read and to whose end writes go.
int open_port(const Serial_port &port) {
    Handle h{Handle::Kind::serial};
    if (port.backing == "pty") {
        h.fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (h.fd < 0 || grantpt(h.fd) != 0 || unlockpt(h.fd) != 0 || ptsname(h.fd) == nullptr) {
            std::fprintf(stderr, "kvsim: KVSIM_SERIAL: %s: no pseudo-terminal: %s\n", port.device.c_str(),
                         std::strerror(errno));
            close_device(h);
            return LG_SERIAL_OPEN_FAILED;
        }
        termios t{};
        if (tcgetattr(h.fd, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(h.fd, TCSANOW, &t);
        }
        std::fprintf(stderr, "kvsim: KVSIM_SERIAL: %s is the pseudo-terminal %s\n", port.device.c_str(), ptsname(h.fd));
    } else {
        h.fd = open(port.backing.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_CREAT, 0644);
        h.out_fd = open(port.backing.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (h.fd < 0 || h.out_fd < 0) {
            std::fprintf(stderr, "kvsim: KVSIM_SERIAL: %s: cannot open %s: %s\n", port.device.c_str(),
                         port.backing.c_str(), std::strerror(errno));
            close_device(h);
            return LG_SERIAL_OPEN_FAILED;
        }
    }
    return new_handle(h);
}

}  // namespace
}  // namespace sim

extern "C" {

// The baud is checked first, then the flags, then the device is opened: a
// terminal is set raw at the baud (anything else, a plain file, is used as it is).
int lgSerialOpen(const char *serDev, int serBaud, int serFlags) {
    int result = 0;
    const sim::Baud *baud = sim::baud_of(serBaud);
    if (baud == nullptr) {
        result = LG_BAD_SERIAL_SPEED;
    } else if (serFlags != 0) {
        result = LG_BAD_SERIAL_FLAGS;
    } else if (serDev == nullptr) {
        result = LG_SERIAL_OPEN_FAILED;
    } else if (sim::free_handle() < 0) {
        result = LG_NO_MEMORY;
    } else if (const sim::Serial_port *port = sim::port_named(serDev)) {
        result = sim::open_port(*port);
    } else {
        const int fd = open(serDev, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            result = LG_SERIAL_OPEN_FAILED;
        } else {
            termios t{};
            if (tcgetattr(fd, &t) == 0) {
                cfmakeraw(&t);
                cfsetispeed(&t, baud->speed);
                cfsetospeed(&t, baud->speed);
                t.c_cflag |= CLOCAL | CREAD;
                tcsetattr(fd, TCSANOW, &t);
            }
            sim::Handle h{sim::Handle::Kind::serial};
            h.fd = fd;
            result = sim::new_handle(h);
        }
    }
    return sim::log_named("lgSerialOpen", result, serBaud, serFlags);
}

int lgSerialClose(int handle) {
    return sim::log_named("lgSerialClose", sim::close_handle(handle, sim::Handle::Kind::serial), handle);
}

int lgSerialWriteByte(int handle, int byteVal) {
    int result = byteVal < 0 || byteVal > 255 ? LG_BAD_SERIAL_PARAM : 0;
    const int fd = sim::serial_out_fd(handle);
    if (result == 0 && fd < 0) {
        result = LG_BAD_HANDLE;
    } else if (result == 0) {
        const unsigned char b = static_cast<unsigned char>(byteVal);
        result = write(fd, &b, 1) == 1 ? 0 : LG_SERIAL_WRITE_FAILED;
    }
    return sim::log_named("lgSerialWriteByte", result, handle, byteVal);
}

// The byte, or LG_SERIAL_READ_NO_DATA when none waits.
int lgSerialReadByte(int handle) {
    int result = 0;
    const int fd = sim::serial_fd(handle);
    if (fd < 0) {
        result = LG_BAD_HANDLE;
    } else {
        unsigned char b = 0;
        const ssize_t n = read(fd, &b, 1);
        result = n == 1 ? b : n == 0 || errno == EAGAIN ? LG_SERIAL_READ_NO_DATA : LG_SERIAL_READ_FAILED;
    }
    return sim::log_named("lgSerialReadByte", result, handle);
}

// 0 on success, not the count, as the library returns.
int lgSerialWrite(int handle, const char *txBuf, int count) {
    int result = count == 0 ? LG_BAD_SERIAL_PARAM : 0;
    const int fd = sim::serial_out_fd(handle);
    if (result == 0 && fd < 0) {
        result = LG_BAD_HANDLE;
    } else if (result == 0 && (count < 0 || txBuf == nullptr)) {
        result = LG_SERIAL_WRITE_FAILED;
    } else if (result == 0) {
        result = write(fd, txBuf, static_cast<std::size_t>(count)) == count ? 0 : LG_SERIAL_WRITE_FAILED;
    }
    return sim::log_named("lgSerialWrite", result, handle, count);
}

// The bytes waiting, up to `count`: 0 when none (not an error); when fewer than
// `count` came, a NUL follows the last, as the library writes one.
int lgSerialRead(int handle, char *rxBuf, int count) {
    int result = count == 0 ? LG_BAD_SERIAL_PARAM : 0;
    const int fd = sim::serial_fd(handle);
    if (result == 0 && fd < 0) {
        result = LG_BAD_HANDLE;
    } else if (result == 0 && count < 0) {
        result = LG_SERIAL_READ_FAILED;
    } else if (result == 0 && rxBuf == nullptr) {
        // With bytes waiting the library's read fails; with none it would write
        // its NUL through the pointer.
        int waiting = 0;
        result = ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0 ? LG_SERIAL_READ_FAILED
                                                                   : sim::bad_pointer("lgSerialRead", "rxBuf");
    } else if (result == 0) {
        const ssize_t n = read(fd, rxBuf, static_cast<std::size_t>(count));
        if (n < 0) {
            result = errno == EAGAIN ? 0 : LG_SERIAL_READ_FAILED;
        } else {
            result = static_cast<int>(n);
        }
        if (result >= 0 && result < count) {
            rxBuf[result] = '\0';
        }
    }
    return sim::log_named("lgSerialRead", result, handle, count);
}

int lgSerialDataAvailable(int handle) {
    int result = 0;
    const int fd = sim::serial_fd(handle);
    if (fd < 0) {
        result = LG_BAD_HANDLE;
    } else {
        int waiting = 0;
        result = ioctl(fd, FIONREAD, &waiting) == 0 ? waiting : LG_SERIAL_READ_FAILED;
    }
    return sim::log_named("lgSerialDataAvailable", result, handle);
}

}  // extern "C"
