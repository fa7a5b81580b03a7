// The library's one pool of handles: chips, SPI, I2C and serial devices and
// notifications share it, each handle the lowest free number.
#include "sim/lgpio/state.h"

#include <unistd.h>

namespace sim {

const Handle *find_handle(int handle, Handle::Kind kind) {
    const std::array<Handle, Handle_slots> &pool = state().handles;
    if (handle < 0 || handle >= Handle_slots || pool[handle].kind != kind) {
        return nullptr;
    }
    return &pool[handle];
}

bool valid_chip(int handle) { return find_handle(handle, Handle::Kind::chip) != nullptr; }

// The lowest free slot, or -1 when all are in use.
int free_handle() {
    const std::array<Handle, Handle_slots> &pool = state().handles;
    for (int i = 0; i < Handle_slots; ++i) {
        if (pool[i].kind == Handle::Kind::free) {
            return i;
        }
    }
    return -1;
}

int new_handle(const Handle &h) {
    const int slot = free_handle();
    state().handles[slot] = h;
    return slot;
}

// Closes `handle` if it is open as `kind`: 0, else LG_BAD_HANDLE.
int close_handle(int handle, Handle::Kind kind) {
    if (find_handle(handle, kind) == nullptr) {
        return LG_BAD_HANDLE;
    }
    close_device(state().handles[handle]);
    state().handles[handle] = Handle{};
    return 0;
}

// A serial device's descriptor and a notification's FIFO are the library's own;
// a descriptor given in band stays the caller's.
void close_device(Handle &h) {
    if (h.fd >= 0 && h.owns_fd) {
        close(h.fd);
    }
    if (h.out_fd >= 0) {
        close(h.out_fd);
    }
    h.fd = h.out_fd = -1;
}

}  // namespace sim
