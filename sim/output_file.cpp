// Output files that keep the kind of whatever their path names.
#include "sim/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

namespace sim {
namespace {

// Link levels followed before giving up, as the kernel does.
constexpr int Link_levels = 40;

void report(const char *what, const std::string &path, const char *reason) {
    std::fprintf(stderr, "kvsim: cannot write %s %s: %s\n", what, path.c_str(), reason);
}

// A file descriptor closed when it goes out of scope, unless handed on.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Every signal that can be held back is held while the new file is given its
// name and put in place, so that Ctrl-C or a kill cannot stop the run between the
// two steps and leave the hidden name behind.
class Signals_held {
public:
    Signals_held() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &saved_);
    }
    Signals_held(const Signals_held &) = delete;
    Signals_held &operator=(const Signals_held &) = delete;
    ~Signals_held() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

private:
    sigset_t saved_{};
};

const char *kind_refused(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a directory";
    if (S_ISBLK(mode)) return "it is a block device";
    if (S_ISSOCK(mode)) return "it is a socket";
    if (S_ISREG(mode) || S_ISFIFO(mode) || S_ISCHR(mode)) return nullptr;
    return "it is not a file, FIFO or character device";
}

std::string directory_of(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_name(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A hidden name beside `target` that is not taken yet is found by trying: the
// process id and a counter make a clash unlikely, O_EXCL or EEXIST catches one.
std::string hidden_name(const std::string &target, unsigned attempt) {
    const std::string dir = directory_of(target);
    return (dir == "/" ? "" : dir) + "/." + base_name(target) + ".kvsim-" + std::to_string(getpid()) + "-" +
           std::to_string(attempt);
}

// Writes through `write` into `fd`; false with errno's reason in `reason`.
bool write_into(int fd, const std::function<bool(std::FILE *)> &write, std::string &reason) {
    const int copy = dup(fd);
    if (copy < 0) {
        reason = std::strerror(errno);
        return false;
    }
    std::FILE *f = fdopen(copy, "wb");
    if (f == nullptr) {
        reason = std::strerror(errno);
        close(copy);
        return false;
    }
    errno = 0;
    const bool written = write(f);
    const int write_errno = errno;
    const bool flushed = std::fflush(f) == 0 && std::ferror(f) == 0;
    const int flush_errno = errno;
    std::fclose(f);
    if (!written || !flushed) {
        const int e = !flushed ? flush_errno : write_errno;
        reason = e != 0 ? std::strerror(e) : "the content could not be made";
        return false;
    }
    return true;
}

// A FIFO or character device gets the bytes as they come.
bool write_direct(const std::string &target, const char *what, const std::function<bool(std::FILE *)> &write) {
    const Descriptor fd(open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    std::string reason;
    if (fd.get() < 0) {
        report(what, target, std::strerror(errno));
        return false;
    }
    if (!write_into(fd.get(), write, reason)) {
        report(what, target, reason.c_str());
        return false;
    }
    return true;
}

// Puts the complete file open at `fd` in place at `target`, where a file may
// already be: a hidden name first, then one rename over the target.
bool name_and_replace(int fd, const std::string &target, const char *what) {
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    const Signals_held held;
    if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return true;  // there was no file yet
    }
    if (errno != EEXIST) {
        report(what, target, std::strerror(errno));
        return false;
    }
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string hidden = hidden_name(target, attempt);
        if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, hidden.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            report(what, target, std::strerror(errno));
            return false;
        }
        if (std::rename(hidden.c_str(), target.c_str()) != 0) {
            report(what, target, std::strerror(errno));
            unlink(hidden.c_str());
            return false;
        }
        return true;
    }
    report(what, target, "no free temporary name in its folder");
    return false;
}

// Where the folder takes no unnamed files: a hidden named file, renamed when
// complete (a kill while it is written can leave it behind).
bool write_named_then_rename(const std::string &target, const char *what,
                             const std::function<bool(std::FILE *)> &write) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string hidden = hidden_name(target, attempt);
        const Descriptor fd(open(hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666));
        if (fd.get() < 0) {
            if (errno == EEXIST) {
                continue;
            }
            report(what, target, std::strerror(errno));
            return false;
        }
        std::string reason;
        if (!write_into(fd.get(), write, reason)) {
            unlink(hidden.c_str());
            report(what, target, reason.c_str());
            return false;
        }
        const Signals_held held;
        if (std::rename(hidden.c_str(), target.c_str()) != 0) {
            report(what, target, std::strerror(errno));
            unlink(hidden.c_str());
            return false;
        }
        return true;
    }
    report(what, target, "no free temporary name in its folder");
    return false;
}

}  // namespace

std::string final_target(const std::string &path) {
    std::string current = path;
    for (int level = 0; level <= Link_levels; ++level) {
        struct stat st {};
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return current;
        }
        char link[PATH_MAX];
        const ssize_t n = readlink(current.c_str(), link, sizeof link - 1);
        if (n < 0) {
            return {};
        }
        const std::string to(link, static_cast<std::size_t>(n));
        if (!to.empty() && to[0] == '/') {
            current = to;
        } else {
            const std::size_t slash = current.rfind('/');
            current = slash == std::string::npos ? to : current.substr(0, slash + 1) + to;
        }
    }
    return {};
}

Output_stream open_output_stream(const std::string &path, const char *what) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        if (const char *refused = kind_refused(st.st_mode)) {
            report(what, path, refused);
            return nullptr;
        }
    }
    Descriptor fd(open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666));
    if (fd.get() < 0) {
        report(what, path, std::strerror(errno));
        return nullptr;
    }
    // Checked again on what was opened, in case the path changed in between.
    if (fstat(fd.get(), &st) != 0) {
        report(what, path, std::strerror(errno));
        return nullptr;
    }
    if (const char *refused = kind_refused(st.st_mode)) {
        report(what, path, refused);
        return nullptr;
    }
    if (S_ISREG(st.st_mode) && ftruncate(fd.get(), 0) != 0) {
        report(what, path, std::strerror(errno));
        return nullptr;
    }
    Output_stream stream(fdopen(fd.get(), "w"));
    if (!stream) {
        report(what, path, std::strerror(errno));
        return nullptr;
    }
    fd.release();
    return stream;
}

bool write_whole_file(const std::string &path, const char *what, const std::function<bool(std::FILE *)> &write) {
    const std::string target = final_target(path);
    if (target.empty()) {
        report(what, path, "its symbolic links cannot be followed");
        return false;
    }
    struct stat st {};
    if (stat(target.c_str(), &st) == 0) {
        if (const char *refused = kind_refused(st.st_mode)) {
            report(what, path, refused);
            return false;
        }
        if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
            return write_direct(target, what, write);
        }
    } else if (errno != ENOENT) {
        report(what, path, std::strerror(errno));
        return false;
    }
    const Descriptor fd(open(directory_of(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (fd.get() < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
            return write_named_then_rename(target, what, write);
        }
        report(what, path, std::strerror(errno));
        return false;
    }
    std::string reason;
    if (!write_into(fd.get(), write, reason)) {
        report(what, path, reason.c_str());
        return false;
    }
    return name_and_replace(fd.get(), target, what);
}

bool write_whole_file(const std::string &path, const char *what, const void *bytes, std::size_t size) {
    return write_whole_file(path, what, [bytes, size](std::FILE *f) {
        return size == 0 || std::fwrite(bytes, 1, size, f) == size;
    });
}

}  // namespace sim
