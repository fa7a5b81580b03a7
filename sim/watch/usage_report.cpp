// The usage report, a line at every pause of the program's.
#include "sim/watch/usage_report.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "sim/lgpio/fnv1a.h"
#include "sim/lgpio/listener.h"
#include "sim/lgpio/output_file.h"

namespace sim {
namespace {

// Resident memory in KiB, from /proc/self/statm (pages), read without allocating
// so that measuring does not itself change what is measured.
long resident_kib() {
    const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    char text[128] = {};
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    long size = 0, resident = 0;
    if (n <= 0 || std::sscanf(text, "%ld %ld", &size, &resident) != 2) {
        return -1;
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Open file descriptors: the entries of /proc/self/fd, less "." and ".." and the
// one this count opens, read with getdents64 into a stack buffer (no allocation).
long open_descriptors() {
    const int dir = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return -1;
    }
    alignas(8) char buffer[4096];
    long entries = 0;
    for (;;) {
        const long n = syscall(SYS_getdents64, dir, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        for (long at = 0; at < n;) {
            // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
            uint16_t length = 0;
            std::memcpy(&length, buffer + at + 16, sizeof length);
            ++entries;
            at += length;
        }
    }
    close(dir);
    return entries - 3;
}

class Usage_report : public Listener {
public:
    std::string path;
    Output_stream out;

    ~Usage_report() override { finish(); }

    void clock_ran(const Moment &m, bool program_pause) override {
        if (!program_pause) {
            return;
        }
        ++pauses_;
        if (!out) {
            return;
        }
        try {
            m.shown(image_);
        } catch (const std::bad_alloc &) {
            // One line, not one a pause: the report ends here and the run goes on.
            std::fprintf(stderr, "kvsim: out of memory: the usage report %s ends before pause %llu\n", path.c_str(),
                         static_cast<unsigned long long>(pauses_));
            out.reset();
            return;
        }
        const uint32_t shown_hash = fnv1a(image_.data(), image_.size() * sizeof image_[0]);
        std::fprintf(out.get(), "pause %llu clock %.6f frames %llu shown %08X rss_kb %ld fds %ld\n",
                     static_cast<unsigned long long>(pauses_), m.clock, static_cast<unsigned long long>(m.frames),
                     shown_hash, resident_kib(), open_descriptors());
        std::fflush(out.get());
        output_stream_failed(out, path, "the usage report");
    }

    void end(const Moment &) override { finish(); }

private:
    // Written out, an error told, as the run ends.
    void finish() {
        if (out) {
            std::fflush(out.get());
            output_stream_failed(out, path, "the usage report");
        }
    }

    uint64_t pauses_ = 0;
    std::vector<uint16_t> image_;
};

}  // namespace

Listener *usage_start(const Settings &settings) {
    if (settings.usage_path.empty()) {
        return nullptr;
    }
    static Usage_report report;
    report.path = settings.usage_path;
    report.out = open_output_stream(settings.usage_path, "the usage report");
    return report.out ? &report : nullptr;
}

}  // namespace sim
