// Notifications: pipes that receive the alert reports of the lines claimed with
// them, 16 bytes a report. The library makes a FIFO in its work directory,
// `.lgd-nfy<handle>`, and leaves it there when it closes; the stand-in does the
// same, so that a program's reader finds it where it would on a board.
#include "sim/lgpio/state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace sim {
namespace {

// Opens a notification writing to the FIFO of its handle, of `pipe_size` bytes
// when not 0: its handle, or the library's code.
int open_notification(int pipe_size) {
    const int slot = free_handle();
    if (slot < 0) {
        return LG_NO_HANDLE;
    }
    const std::string path = std::string(lguGetWorkDir()) + "/.lgd-nfy" + std::to_string(slot);
    const mode_t old_mask = umask(0);
    const bool made = mkfifo(path.c_str(), 0664) == 0 || errno == EEXIST;
    umask(old_mask);
    // Read and write: the library's end never waits for a reader.
    const int fd = made ? open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC) : -1;
    if (fd < 0) {
        return LG_BAD_PATHNAME;
    }
    if (pipe_size != 0 && fcntl(fd, F_SETPIPE_SZ, pipe_size) != pipe_size) {
        close(fd);
        return LG_BAD_PATHNAME;  // the kernel gives whole pages only
    }
    Handle h{Handle::Kind::notify};
    h.fd = fd;
    return new_handle(h);
}

Handle *notification(int handle) {
    return const_cast<Handle *>(find_handle(handle, Handle::Kind::notify));
}

}  // namespace
}  // namespace sim

extern "C" {

int lgNotifyOpen(void) { return sim::log_named("lgNotifyOpen", sim::open_notification(0)); }

int lgNotifyOpenWithSize(int pipeSize) {
    return sim::log_named("lgNotifyOpenWithSize", sim::open_notification(pipeSize), pipeSize);
}

// Reports go to the caller's descriptor, which stays the caller's.
int lgNotifyOpenInBand(int fd) {
    int result = sim::free_handle();
    if (result < 0) {
        result = LG_NO_HANDLE;
    } else {
        sim::Handle h{sim::Handle::Kind::notify};
        h.fd = fd;
        h.owns_fd = false;
        result = sim::new_handle(h);
    }
    return sim::log_named("lgNotifyOpenInBand", result, fd);
}

// Its reader then reads the end of the file; the FIFO stays.
int lgNotifyClose(int handle) {
    return sim::log_named("lgNotifyClose", sim::close_handle(handle, sim::Handle::Kind::notify), handle);
}

int lgNotifyPause(int handle) {
    sim::Handle *h = sim::notification(handle);
    if (h != nullptr) {
        h->paused = true;
    }
    return sim::log_named("lgNotifyPause", h == nullptr ? LG_BAD_HANDLE : 0, handle);
}

int lgNotifyResume(int handle) {
    sim::Handle *h = sim::notification(handle);
    if (h != nullptr) {
        h->paused = false;
    }
    return sim::log_named("lgNotifyResume", h == nullptr ? LG_BAD_HANDLE : 0, handle);
}

// The library's own clean-up when a notification opens in band on a descriptor
// others use: those others are closed.
void lgNotifyCloseOrphans(int slot, int fd) {
    for (int i = 0; i < sim::Handle_slots; ++i) {
        sim::Handle &h = sim::state().handles[i];
        if (i != slot && h.kind == sim::Handle::Kind::notify && h.fd == fd) {
            sim::close_handle(i, sim::Handle::Kind::notify);
        }
    }
    sim::log_named("lgNotifyCloseOrphans", 0, slot, fd);
}

}  // extern "C"
