#pragma once
// The whole demo program run as a child process on the stand-in, in a fresh
// working directory, with the stand-in's settings in its environment.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/temporary_folder.h"

struct Demo_run {
    Temporary_folder folder;  // the working directory, removed with the run
    int status = -1;          // exit status, or -1 when it did not exit normally
    std::string output;       // what it printed on standard output
    std::string errors;       // what it printed on standard error
    std::string directory;    // its working directory: folder.path()
    std::vector<std::string> trace;  // lines of the stand-in's call record
    bool timed_out = false;   // killed after the setup's time limit
};

// How the demo is started, beyond its settings and files.
struct Demo_setup {
    // Standard output: empty for a file in the working directory (read back into
    // `output`), else a path opened for writing, such as /dev/full.
    std::string stdout_path;
    // Standard output a pipe whose reading end is closed before the start, as
    // when the program that read the messages has ended.
    bool stdout_reader_gone = false;
    // Standard descriptors (0, 1, 2) left closed at the start.
    std::vector<int> closed;
    // Called with the working directory before the start (to make a FIFO there...).
    std::function<void(const std::string &directory)> prepare;
    // Seconds of wall time before the demo is killed (`timed_out`): every run a
    // test starts is bounded, even one whose frames never come.
    int time_limit = 60;
    // A command the demo is started through, its path added as the last argument
    // (e.g. {"/bin/sh", "-c", "ulimit -f 64; exec \"$0\""}); empty: started itself.
    std::vector<std::string> wrapper;
    // Another program on the stand-in in the demo's place (an example), and its
    // arguments.
    std::string program;
    std::vector<std::string> arguments;
};

// Runs the demo for `frames` frames in virtual time, with the PNG of every frame
// written to <directory>/frame-{frame}.png. `files` are copied into the working
// directory first (name there -> source path); `environment` adds or overrides
// variables (an empty value removes one). With `merged`, standard error goes to
// the same file as standard output (both in `output`), in the order written.
Demo_run run_demo(int frames, const std::map<std::string, std::string> &environment = {},
                  const std::map<std::string, std::string> &files = {}, bool merged = false,
                  const Demo_setup &setup = {});
