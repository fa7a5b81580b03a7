#pragma once
// Files the stand-in writes at paths the user names (the PNG, the GIF, the trace,
// the usage report, the VCD). Whatever the path names, its kind is kept:
//   - a FIFO or a character device (/dev/null, a terminal) is written into; it is
//     opened without waiting, so a FIFO no process reads is refused at once, and
//     a reader that is slow is waited for (a signal caught meanwhile, as Ctrl-C,
//     ends the wait and that output);
//   - a symbolic link is followed: its target is written and the link stays;
//   - a regular file, or a name that does not exist yet, is written as a file;
//   - a directory, block device or socket is refused with a message.
// Every failure is reported on standard error in one "kvsim:" line that says
// what was being written (`what`, e.g. "the trace") and where, the path's bytes
// that are not printable shown as \xNN.
#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace sim {

// Closes a stream output, and lets its file be named by another one again;
// fclose's result.
int close_output_stream(std::FILE *f);

struct Output_stream_closer {
    void operator()(std::FILE *f) const { close_output_stream(f); }
};
using Output_stream = std::unique_ptr<std::FILE, Output_stream_closer>;

// `text` as a message shows it: bytes that are not printable ASCII, and the
// backslash and double quote, as \xNN, so that no terminal escape reaches the
// terminal from a name.
std::string printable(const std::string &text);

// The reason of a failed write in words, as these outputs tell it: errno's text,
// but "no process reads the FIFO" for ENXIO and, for EINTR, that a signal came
// while the output waited for its reader.
std::string write_reason(int error);

// The reasons already told for one output written again and again (the PNG of
// every frame): each reason is told once, then later failures for it are silent.
class Output_reports {
public:
    // `later` ends the first line of each reason, e.g. "later frames failing so
    // are not reported".
    explicit Output_reports(std::string later) : later_(std::move(later)) {}
    // Whether `reason` is new (and is now noted as told).
    bool first_time(const std::string &reason) { return told_.insert(reason).second; }
    const std::string &later() const { return later_; }

private:
    std::string later_;
    std::set<std::string> told_;
};

// A stream written as the run goes on (trace, usage report, VCD). A regular file
// is emptied first. A file that another stream output has open already (the same
// file by any name) is refused, as the two would write over each other. Null on
// failure.
Output_stream open_output_stream(const std::string &path, const char *what);

// Whether `f` has met a write error (a full device, a size limit, a reader that
// left): if so, one line naming `what` at `path` and the reason, and the stream
// is closed (`f` is null afterwards). Call right after writing, while errno still
// holds the reason.
bool output_stream_failed(Output_stream &f, const std::string &path, const char *what);

// A whole file made in steps (the GIF as its frames come): it grows unnamed in
// the target's folder, or as a hidden ".NAME.kvsim-PID-N" there when the folder
// or the system (no /proc) takes no unnamed files, and is put in place whole by
// finish(). When the target is a FIFO or a device it grows in TMPDIR (or /tmp)
// and is copied into the target by finish(). Dropped unfinished, it leaves
// nothing.
class Whole_file {
public:
    // With `reports`, each reason of failure is told only once.
    Whole_file(std::string path, const char *what, Output_reports *reports = nullptr);
    ~Whole_file();
    Whole_file(const Whole_file &) = delete;
    Whole_file &operator=(const Whole_file &) = delete;

    // Makes the growing file; false, with one line, when it cannot be made.
    bool open();
    // The growing file's stream, null before open() and after finish().
    std::FILE *stream() const { return stream_; }
    // Where the file grows, for messages: "in FOLDER" or "as FOLDER/.NAME...".
    std::string where() const;
    // Puts the complete file in place, replacing what the target held in one step.
    // False, with one line, when it cannot (the target then stays as it was).
    bool finish();
    // Drops the growing file; the target stays as it was.
    void abandon();

private:
    std::string path_, target_, hidden_, folder_;
    const char *what_;
    Output_reports *reports_;
    std::FILE *stream_ = nullptr;
    bool direct_ = false;  // the target is a FIFO or a device
};

// Writes one whole file (a PNG) through `write`, which returns false when it
// could not write everything. A regular file is made as a Whole_file and put in
// place when complete: a reader sees the old file or the new one, never a part,
// and a run stopped by any signal that can be held back leaves nothing beside the
// target (a SIGKILL between naming and renaming can leave the hidden name). A
// FIFO or device gets the bytes directly. Returns false on failure (the target is
// then unchanged). With `reports`, each reason of failure is told only once.
bool write_whole_file(const std::string &path, const char *what, const std::function<bool(std::FILE *)> &write,
                      Output_reports *reports = nullptr);

// The same with the file's bytes given at once.
bool write_whole_file(const std::string &path, const char *what, const void *bytes, std::size_t size);

// `path` with every symbolic link in its last component followed (relative links
// from the link's own directory); a name that does not exist is returned as it
// is. Empty when the links loop or cannot be read.
std::string final_target(const std::string &path);

// Removes the hidden files ".NAME.kvsim-PID-N" that runs killed by SIGKILL left
// beside the target of `path` (NAME its file name, "{frame}" in it standing for
// any frame number) when process PID no longer runs and the file is a regular
// file of this user; one line for `what` says how many were removed. Returns how
// many were.
int remove_left_hidden_files(const std::string &path, const char *what);

}  // namespace sim
