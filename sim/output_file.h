#pragma once
// Files the stand-in writes at paths the user names (the PNG, the trace, the
// usage report, and any later output). Whatever the path names, its kind is kept:
//   - a FIFO or a character device (/dev/null, a terminal) is written into;
//   - a symbolic link is followed: its target is written and the link stays;
//   - a regular file, or a name that does not exist yet, is written as a file;
//   - a directory, block device or socket is refused with a message.
// Every failure is reported on standard error in one "kvsim:" line that says
// what was being written (`what`, e.g. "the trace") and where.
#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace sim {

struct Output_stream_closer {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using Output_stream = std::unique_ptr<std::FILE, Output_stream_closer>;

// A stream written as the run goes on (trace, usage report, VCD). A regular file
// is emptied first. Null on failure.
Output_stream open_output_stream(const std::string &path, const char *what);

// Writes one whole file (a PNG, a GIF) through `write`, which returns false when
// it could not write everything. A regular file is written as an unnamed file in
// the target's directory and named only when complete, replacing the old one in
// one step: a reader sees the old file or the new one, never a part, and a run
// stopped by any signal that can be held back leaves nothing beside the target
// (a SIGKILL between naming and renaming can leave the hidden name). A FIFO or
// device gets the bytes directly. Returns false on failure (the target is then
// unchanged).
bool write_whole_file(const std::string &path, const char *what, const std::function<bool(std::FILE *)> &write);

// The same with the file's bytes given at once.
bool write_whole_file(const std::string &path, const char *what, const void *bytes, std::size_t size);

// `path` with every symbolic link in its last component followed (relative links
// from the link's own directory); a name that does not exist is returned as it
// is. Empty when the links loop or cannot be read.
std::string final_target(const std::string &path);

}  // namespace sim
