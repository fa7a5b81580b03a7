// Output files that keep the kind of whatever their path names.
#include "sim/lgpio/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace sim {
namespace {

// Link levels followed before giving up, as the kernel does.
constexpr int Link_levels = 40;
// A folder's name limit when the system does not tell it.
constexpr long Default_name_max = 255;
// Hidden names tried before giving up.
constexpr unsigned Hidden_attempts = 100;

// Who is told about one output's failures, and how often.
struct Teller {
    const char *what;
    const std::string &path;
    Output_reports *reports = nullptr;

    void say(const std::string &reason) const {
        if (reports != nullptr && !reports->first_time(reason)) {
            return;
        }
        const std::string later = reports != nullptr ? " (" + reports->later() + ")" : "";
        std::fprintf(stderr, "kvsim: cannot write %s %s: %s%s\n", what, printable(path).c_str(), reason.c_str(),
                     later.c_str());
    }
};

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

bool written_into(mode_t mode) { return S_ISFIFO(mode) || S_ISCHR(mode); }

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

// What stands in the way of making a file in `folder`, in words more telling than
// the system's where there are: a part of the path that is not a folder, or a
// folder that was deleted while the run had it open (its working folder).
std::string folder_reason(const std::string &folder, int error) {
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_nlink == 0) {
        return folder == "." ? "the working folder has been deleted"
                             : "its folder " + printable(folder) + " has been deleted";
    }
    if (error == ENOTDIR) {
        // The first part of the path that exists and is not a folder.
        for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
            const std::string part = folder.substr(0, slash);
            if (stat(part.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
                return printable(part) + " is not a folder";
            }
            if (slash == std::string::npos) {
                break;
            }
        }
    }
    return std::strerror(error);
}

// A hidden name beside `target` that is not taken yet is found by trying: the
// process id and a counter make a clash unlikely, O_EXCL or EEXIST catches one.
// The target's name is cut short where the whole would pass the folder's limit.
std::string hidden_name(const std::string &target, unsigned attempt) {
    const std::string dir = directory_of(target);
    const std::string suffix = ".kvsim-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    long name_max = pathconf(dir.c_str(), _PC_NAME_MAX);
    if (name_max <= 0) {
        name_max = Default_name_max;
    }
    const std::size_t room = static_cast<std::size_t>(std::max(0L, name_max - 1 - static_cast<long>(suffix.size())));
    return (dir == "/" ? "" : dir) + "/." + base_name(target).substr(0, room) + suffix;
}

// Writes `size` bytes into the non-blocking `fd`, waiting for a reader that is
// slow; a signal caught while waiting ends the wait (errno EINTR). Returns the
// bytes written, short on failure with errno set.
std::size_t write_waiting(int fd, const char *bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, -1) < 0) {
                return done;  // errno tells: EINTR for a signal
            }
        } else if (!(n < 0 && errno == EINTR)) {
            return done;
        }
    }
    return done;
}

ssize_t cookie_write(void *cookie, const char *bytes, std::size_t size) {
    return static_cast<ssize_t>(write_waiting(static_cast<int>(reinterpret_cast<intptr_t>(cookie)), bytes, size));
}

int cookie_close(void *cookie) { return close(static_cast<int>(reinterpret_cast<intptr_t>(cookie))); }

// A stream over the non-blocking descriptor of a FIFO or device, which it owns.
std::FILE *waiting_stream(int fd) {
    const cookie_io_functions_t io{nullptr, cookie_write, nullptr, cookie_close};
    return fopencookie(reinterpret_cast<void *>(static_cast<intptr_t>(fd)), "w", io);
}

// Opens a FIFO or device for writing without waiting for a reader.
int open_written_into(const std::string &target) {
    return open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
}

// Writes through `write` into `f` and flushes it; false with the reason in `reason`.
bool write_through(std::FILE *f, const std::function<bool(std::FILE *)> &write, std::string &reason) {
    errno = 0;
    const bool written = write(f);
    const int write_errno = errno;
    const bool flushed = std::fflush(f) == 0 && std::ferror(f) == 0;
    const int flush_errno = errno;
    if (!written || !flushed) {
        reason = write_reason(!flushed ? flush_errno : write_errno);
        return false;
    }
    return true;
}

// A FIFO or character device gets the bytes as they come.
bool write_direct(const std::string &target, const Teller &tell, const std::function<bool(std::FILE *)> &write) {
    Descriptor fd(open_written_into(target));
    if (fd.get() < 0) {
        tell.say(write_reason(errno));
        return false;
    }
    std::FILE *f = waiting_stream(fd.get());
    if (f == nullptr) {
        tell.say(std::strerror(errno));
        return false;
    }
    fd.release();
    std::string reason;
    const bool written = write_through(f, write, reason);
    std::fclose(f);
    if (!written) {
        tell.say(reason);
    }
    return written;
}

// The open stream outputs and their files, so that no two write one file.
struct Open_stream {
    std::FILE *stream;
    dev_t device;
    ino_t inode;
    const char *what;
};
// Never destroyed: outputs held by other static objects (the usage report, the
// views) close their streams while the process ends, in whatever order those
// objects go, and each close takes its stream off this list.
std::vector<Open_stream> &open_streams() {
    static auto *streams = new std::vector<Open_stream>;
    return *streams;
}

// Whether `pattern` (a file name, "{frame}" in it standing for one or more
// digits) matches `text` whole, or with `prefix` a beginning of it that was cut
// short.
bool name_matches(const char *text, const char *pattern, bool prefix) {
    static constexpr char Token[] = "{frame}";
    constexpr std::size_t Token_size = sizeof Token - 1;
    for (;;) {
        if (*text == '\0') {
            return *pattern == '\0' || prefix;
        }
        if (std::strncmp(pattern, Token, Token_size) == 0) {
            if (!std::isdigit(static_cast<unsigned char>(*text))) {
                return false;
            }
            for (const char *t = text; std::isdigit(static_cast<unsigned char>(*t)); ++t) {
                if (name_matches(t + 1, pattern + Token_size, prefix)) {
                    return true;
                }
            }
            return false;
        }
        if (*pattern != *text) {
            return false;
        }
        ++pattern;
        ++text;
    }
}

// The process id of a hidden name ".NAME.kvsim-PID-N" and NAME, or 0.
pid_t hidden_owner(const std::string &entry, std::string &name) {
    static const std::string Mark = ".kvsim-";
    const std::size_t mark = entry.rfind(Mark);
    if (entry.size() < 2 || entry[0] != '.' || mark == std::string::npos || mark < 1) {
        return 0;
    }
    const std::string tail = entry.substr(mark + Mark.size());
    const std::size_t dash = tail.find('-');
    const auto digits = [](const std::string &t) {
        return !t.empty() && t.size() < 10 && std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c); });
    };
    if (dash == std::string::npos || !digits(tail.substr(0, dash)) || !digits(tail.substr(dash + 1))) {
        return 0;
    }
    name = entry.substr(1, mark - 1);
    return static_cast<pid_t>(std::atol(tail.substr(0, dash).c_str()));
}

}  // namespace

std::string write_reason(int error) {
    if (error == ENXIO) return "no process reads the FIFO";
    if (error == EINTR) return "a signal came while it waited for its reader";
    if (error == 0) return "the content could not be made";
    return std::strerror(error);
}

std::string printable(const std::string &text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
            shown += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        }
    }
    return shown;
}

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

int close_output_stream(std::FILE *f) {
    std::vector<Open_stream> &streams = open_streams();
    streams.erase(std::remove_if(streams.begin(), streams.end(), [f](const Open_stream &s) { return s.stream == f; }),
                  streams.end());
    return std::fclose(f);
}

Output_stream open_output_stream(const std::string &path, const char *what) {
    const Teller tell{what, path};
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        if (const char *refused = kind_refused(st.st_mode)) {
            tell.say(refused);
            return nullptr;
        }
    }
    // Never waiting at the open: a FIFO with no reader is refused at once.
    Descriptor fd(open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0666));
    if (fd.get() < 0) {
        tell.say(errno == ENXIO ? write_reason(errno) : folder_reason(directory_of(path), errno));
        return nullptr;
    }
    // Checked again on what was opened, in case the path changed in between.
    if (fstat(fd.get(), &st) != 0) {
        tell.say(std::strerror(errno));
        return nullptr;
    }
    if (const char *refused = kind_refused(st.st_mode)) {
        tell.say(refused);
        return nullptr;
    }
    // A device such as /dev/null may take any number of writers; a file or a
    // FIFO written by two would hold their lines mixed.
    if (!S_ISCHR(st.st_mode)) {
        for (const Open_stream &s : open_streams()) {
            if (s.device == st.st_dev && s.inode == st.st_ino) {
                tell.say(std::string(s.what) + " is written there already");
                return nullptr;
            }
        }
    }
    if (S_ISREG(st.st_mode) && ftruncate(fd.get(), 0) != 0) {
        tell.say(std::strerror(errno));
        return nullptr;
    }
    if (S_ISREG(st.st_mode)) {
        // A regular file never makes a writer wait.
        fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    }
    Output_stream stream(S_ISREG(st.st_mode) ? fdopen(fd.get(), "w") : waiting_stream(fd.get()));
    if (!stream) {
        tell.say(std::strerror(errno));
        return nullptr;
    }
    if (S_ISCHR(st.st_mode) && isatty(fd.get())) {
        setvbuf(stream.get(), nullptr, _IOLBF, BUFSIZ);  // a terminal shows each line as it comes
    }
    fd.release();
    open_streams().push_back({stream.get(), st.st_dev, st.st_ino, what});
    return stream;
}

bool output_stream_failed(Output_stream &f, const std::string &path, const char *what) {
    if (!f || std::ferror(f.get()) == 0) {
        return false;
    }
    const int error = errno;
    Teller{what, path}.say(write_reason(error) + "; no more of it is written");
    f.reset();
    return true;
}

Whole_file::Whole_file(std::string path, const char *what, Output_reports *reports)
    : path_(std::move(path)), what_(what), reports_(reports) {}

Whole_file::~Whole_file() { abandon(); }

std::string Whole_file::where() const {
    if (!hidden_.empty() && !direct_) {
        return "as " + printable(hidden_);
    }
    return "in " + printable(folder_);
}

bool Whole_file::open() {
    const Teller tell{what_, path_, reports_};
    target_ = final_target(path_);
    if (target_.empty()) {
        tell.say("its symbolic links cannot be followed");
        return false;
    }
    struct stat st {};
    if (stat(target_.c_str(), &st) == 0) {
        if (const char *refused = kind_refused(st.st_mode)) {
            tell.say(refused);
            return false;
        }
        direct_ = written_into(st.st_mode);
    } else if (errno != ENOENT) {
        tell.say(folder_reason(directory_of(target_), errno));
        return false;
    }
    if (direct_) {
        const char *tmpdir = std::getenv("TMPDIR");
        folder_ = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    } else {
        folder_ = directory_of(target_);
    }
    int fd = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0 && !direct_ && access(("/proc/self/fd/" + std::to_string(fd)).c_str(), F_OK) != 0) {
        // Without /proc an unnamed file cannot be given its name: a hidden one then.
        close(fd);
        fd = -1;
        errno = EOPNOTSUPP;
    }
    if (fd < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            tell.say(folder_reason(folder_, errno) + (direct_ ? " (its temporary file grows in " + printable(folder_) + ")" : ""));
            return false;
        }
        const std::string beside = direct_ ? folder_ + "/kvsim-" + base_name(target_) : target_;
        for (unsigned attempt = 0; fd < 0 && attempt < Hidden_attempts; ++attempt) {
            hidden_ = hidden_name(beside, attempt);
            fd = ::open(hidden_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST) {
                const int error = errno;
                hidden_.clear();
                tell.say(folder_reason(folder_, error));
                return false;
            }
        }
        if (fd < 0) {
            hidden_.clear();
            tell.say("no free temporary name in " + printable(folder_));
            return false;
        }
        if (direct_) {
            unlink(hidden_.c_str());  // copied into the target at the end, never named
        }
    }
    stream_ = fdopen(fd, "w+b");
    if (stream_ == nullptr) {
        tell.say(std::strerror(errno));
        close(fd);
        abandon();
        return false;
    }
    return true;
}

bool Whole_file::finish() {
    if (stream_ == nullptr) {
        return false;
    }
    const Teller tell{what_, path_, reports_};
    if (std::fflush(stream_) != 0 || std::ferror(stream_) != 0) {
        tell.say(write_reason(errno) + " (the file grew " + where() + ")");
        abandon();
        return false;
    }
    bool done = false;
    if (direct_) {
        std::FILE *grown = stream_;
        done = write_direct(target_, tell, [grown](std::FILE *out) {
            std::rewind(grown);
            char buffer[1 << 16];
            std::size_t n = 0;
            while ((n = std::fread(buffer, 1, sizeof buffer, grown)) > 0) {
                if (std::fwrite(buffer, 1, n, out) != n) {
                    return false;
                }
            }
            return std::ferror(grown) == 0;
        });
    } else if (!hidden_.empty()) {
        const Signals_held held;
        done = std::rename(hidden_.c_str(), target_.c_str()) == 0;
        if (done) {
            hidden_.clear();
        } else {
            tell.say(folder_reason(directory_of(target_), errno));
        }
    } else {
        const std::string proc = "/proc/self/fd/" + std::to_string(fileno(stream_));
        const Signals_held held;
        if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            done = true;  // there was no file yet
        } else if (errno != EEXIST) {
            tell.say(folder_reason(directory_of(target_), errno));
        } else {
            for (unsigned attempt = 0; attempt < Hidden_attempts && !done; ++attempt) {
                const std::string hidden = hidden_name(target_, attempt);
                if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, hidden.c_str(), AT_SYMLINK_FOLLOW) != 0) {
                    if (errno == EEXIST) {
                        continue;
                    }
                    tell.say(folder_reason(directory_of(target_), errno));
                    break;
                }
                done = std::rename(hidden.c_str(), target_.c_str()) == 0;
                if (!done) {
                    tell.say(folder_reason(directory_of(target_), errno));
                    unlink(hidden.c_str());
                }
                break;
            }
        }
    }
    abandon();
    return done;
}

void Whole_file::abandon() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!hidden_.empty() && !direct_) {
        unlink(hidden_.c_str());
    }
    hidden_.clear();
}

bool write_whole_file(const std::string &path, const char *what, const std::function<bool(std::FILE *)> &write,
                      Output_reports *reports) {
    const Teller tell{what, path, reports};
    const std::string target = final_target(path);
    struct stat st {};
    if (!target.empty() && stat(target.c_str(), &st) == 0 && written_into(st.st_mode)) {
        return write_direct(target, tell, write);
    }
    Whole_file file(path, what, reports);
    if (!file.open()) {
        return false;
    }
    std::string reason;
    if (!write_through(file.stream(), write, reason)) {
        tell.say(reason);
        return false;
    }
    return file.finish();
}

bool write_whole_file(const std::string &path, const char *what, const void *bytes, std::size_t size) {
    return write_whole_file(path, what, [bytes, size](std::FILE *f) {
        return size == 0 || std::fwrite(bytes, 1, size, f) == size;
    });
}

int remove_left_hidden_files(const std::string &path, const char *what) {
    std::string target = path;
    if (path.find("{frame}") == std::string::npos) {
        target = final_target(path);
    } else if (directory_of(path).find("{frame}") != std::string::npos) {
        return 0;  // a folder per frame: too many to look through
    }
    if (target.empty()) {
        return 0;
    }
    const std::string folder = directory_of(target);
    const std::string base = base_name(target);
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return 0;
    }
    long name_max = fpathconf(dirfd(dir), _PC_NAME_MAX);
    if (name_max <= 0) {
        name_max = Default_name_max;
    }
    int removed = 0;
    std::string first;
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        std::string of;
        const pid_t owner = hidden_owner(name, of);
        if (owner <= 0 || owner == getpid() ||
            !name_matches(of.c_str(), base.c_str(), static_cast<long>(name.size()) == name_max)) {
            continue;
        }
        if (kill(owner, 0) == 0 || errno != ESRCH) {
            continue;  // its process runs (or another user's does)
        }
        struct stat st {};
        if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != geteuid() || unlinkat(dirfd(dir), name.c_str(), 0) != 0) {
            continue;
        }
        if (removed++ == 0) {
            first = name;
        }
    }
    closedir(dir);
    if (removed == 1) {
        std::fprintf(stderr, "kvsim: removed %s, left unfinished beside %s %s by a process that no longer runs\n",
                     printable(first).c_str(), what, printable(path).c_str());
    } else if (removed > 1) {
        std::fprintf(stderr, "kvsim: removed %d files left unfinished beside %s %s by processes that no longer run (%s, ...)\n",
                     removed, what, printable(path).c_str(), printable(first).c_str());
    }
    return removed;
}

}  // namespace sim
