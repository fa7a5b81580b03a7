/*
 * Runs sigrok-cli as a child process with its output sent to files, then parses those files.
 * start() and finish() launch and reap the child for both the installation check and Sigrok_job. A
 * job starts in its constructor, so several can run side by side, and its files are read only
 * after finish() has returned, when the output is complete. Each job needs its own scratch prefix,
 * or jobs would overwrite each other's files.
 */
#include "tests/support/sigrok.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern char **environ;

namespace {

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Starts sigrok-cli with `arguments`, its output and errors into files; -1 when it cannot start.
int start(const std::vector<std::string> &arguments, const std::string &out_path, const std::string &err_path) {
    std::vector<std::string> args = {"sigrok-cli"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    // These pointers lead into the strings of args, so args must be complete before they are taken
    // and must outlive the spawn call.
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // An empty standard input keeps the child from waiting on the test's terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // The program is looked up in PATH; errors come back as the return value, not in errno.
    if (posix_spawnp(&pid, "sigrok-cli", &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for sigrok-cli's end, at most 300 s (then it is killed): its exit status,
// or -1.
int finish(int pid) {
    if (pid < 0) {
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    int wstatus = 0;
    pid_t ended = 0;
    // waitpid gives 0 while the child runs, so the loop looks every 10 ms and ends on exit, on
    // error or at the deadline.
    while ((ended = waitpid(pid, &wstatus, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
        usleep(10000);
    }
    if (ended == 0) {
        kill(pid, SIGKILL);
        // The killed child must still be waited for, or it would remain as a zombie.
        waitpid(pid, &wstatus, 0);
        return -1;
    }
    // A child ended by a signal has no exit status and counts as -1.
    return ended == pid && WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

}  // namespace

std::string sigrok_missing(const std::vector<std::string> &decoders) {
    char scratch[] = "/tmp/kvsigrok-XXXXXX";
    const int fd = mkstemp(scratch);
    if (fd < 0) {
        return "no temporary file for sigrok-cli's list";
    }
    // mkstemp has created the file and so reserved its name; the child opens it again by path.
    close(fd);
    const std::string list_path = scratch;
    const int status = finish(start({"-L"}, list_path, "/dev/null"));
    const std::string list = read_file(list_path);
    std::remove(list_path.c_str());
    if (status != 0) {
        return "sigrok-cli is not installed (make test installs Debian's sigrok-cli)";
    }
    // Its list names each input format and decoder at the start of an indented line.
    auto listed = [&list](const std::string &name) { return list.find("\n  " + name + " ") != std::string::npos; };
    if (!listed("vcd")) {
        return "sigrok-cli has no VCD input";
    }
    for (const std::string &d : decoders) {
        // The name must be followed by a space in the list, so a decoder whose name merely begins
        // with d does not count.
        if (!listed(d)) {
            return "sigrok-cli has no " + d + " decoder";
        }
    }
    return {};
}

Sigrok_job::Sigrok_job(const std::string &vcd_path, const std::vector<std::string> &arguments, const std::string &scratch)
    : out_path_(scratch + ".out"), err_path_(scratch + ".err") {
    // The fixed options come first and the caller's decoders after them.
    std::vector<std::string> args = {"-i", vcd_path, "-I", "vcd", "--protocol-decoder-samplenum"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    pid_ = start(args, out_path_, err_path_);
}

Sigrok_job::~Sigrok_job() {
    // A job never waited for is still reaped here, which can block until finish()'s time limit.
    if (pid_ >= 0) {
        finish(pid_);
    }
}

Sigrok_run Sigrok_job::wait() {
    Sigrok_run run;
    run.status = finish(pid_);
    // Marks the child as reaped, so the destructor does not wait for a process number that may
    // since belong to another process.
    pid_ = -1;
    run.errors = read_file(err_path_);
    // Lines "START-END DECODER: TEXT".
    std::istringstream out(read_file(out_path_));
    for (std::string line; std::getline(out, line);) {
        Sigrok_annotation a;
        const std::size_t dash = line.find('-');
        const std::size_t space = line.find(' ');
        const std::size_t colon = line.find(": ", space == std::string::npos ? 0 : space);
        // Lines of any other shape are skipped. In "120-135 spi-1: 2A" the dash is at 3, the space
        // at 7 and the colon at 13, which gives samples 120 to 135, decoder "spi-1" and text "2A".
        if (dash == std::string::npos || space == std::string::npos || colon == std::string::npos || dash > space) {
            continue;
        }
        char *end = nullptr;
        // Each conversion stops at the first non-digit, here the dash and below the space.
        a.start = std::strtoull(line.c_str(), &end, 10);
        a.end = std::strtoull(line.c_str() + dash + 1, &end, 10);
        a.decoder = line.substr(space + 1, colon - space - 1);
        a.text = line.substr(colon + 2);
        run.annotations.push_back(std::move(a));
    }
    return run;
}

std::vector<Sigrok_annotation> annotations_of(const Sigrok_run &run, const std::string &decoder) {
    std::vector<Sigrok_annotation> out;
    for (const Sigrok_annotation &a : run.annotations) {
        if (a.decoder == decoder) {
            out.push_back(a);
        }
    }
    // The stable sort keeps annotations that start on the same sample in the order sigrok-cli
    // printed them.
    std::stable_sort(out.begin(), out.end(), [](const Sigrok_annotation &x, const Sigrok_annotation &y) { return x.start < y.start; });
    return out;
}
