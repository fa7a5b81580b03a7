/*
 * Runs the demo, or another program, as a child process in a folder of its own and collects what
 * it leaves there. run_demo copies the files in, lets the prepare hook work on the folder, builds
 * the environment and the child's file actions, spawns it and waits, with a time limit if one is
 * set. Output, errors and trace are read back from files only after the child has ended. The exit
 * status is stored only for a normal exit within the limit.
 */
#include "tests/support/demo_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char **environ;

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

Demo_run run_demo(int frames, const std::map<std::string, std::string> &environment,
                  const std::map<std::string, std::string> &files, bool merged, const Demo_setup &setup) {
    Demo_run run;
    run.directory = run.folder.path();
    const fs::path dir = run.directory;
    for (const auto &[name, source] : files) {
        fs::copy_file(source, dir / name, fs::copy_options::overwrite_existing);
    }
    if (setup.prepare) {
        setup.prepare(run.directory);
    }

    // Starts from the caller's environment without its KVSIM_ variables, so settings left in the
    // shell cannot change a run.
    std::map<std::string, std::string> env;
    for (char **e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const auto eq = entry.find('=');
        if (eq != std::string::npos && entry.compare(0, 6, "KVSIM_") != 0) {
            env[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
    }
    env["KVSIM_FRAMES"] = std::to_string(frames);
    env["KVSIM_VIRTUAL_TIME"] = "1";
    env["KVSIM_PNG"] = (dir / "frame-{frame}.png").string();
    env["KVSIM_TRACE"] = (dir / "trace.txt").string();
    env["KVSIM_WINDOW"] = "0";  // no window by itself, whatever the test's terminal
    // Applied last, so the caller's values win over the defaults above; an empty value removes the
    // variable instead of setting it to nothing.
    for (const auto &[k, v] : environment) {
        if (v.empty()) {
            env.erase(k);
        } else {
            env[k] = v;
        }
    }
    std::vector<std::string> entries;
    for (const auto &[k, v] : env) {
        entries.push_back(k + "=" + v);
    }
    // These pointers lead into the strings of `entries`, which must stay unchanged until the
    // spawn.
    std::vector<char *> envp;
    for (std::string &e : entries) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    const std::string out_path = (dir / "stdout.txt").string();
    const std::string err_path = (dir / "stderr.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // run.output is still read from stdout.txt in the folder, so output sent to another path does
    // not appear in it.
    const std::string &stdout_path = setup.stdout_path.empty() ? out_path : setup.stdout_path;
    int pipe_ends[2] = {-1, -1};
    // With the read end closed before the spawn, the child's writes to standard output meet a
    // broken pipe. The close-on-exec flag keeps the original descriptors out of the child, while
    // the copy made as descriptor 1 stays open.
    if (setup.stdout_reader_gone && pipe2(pipe_ends, O_CLOEXEC) == 0) {
        ::close(pipe_ends[0]);
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    // Comes after the action for descriptor 1, so both streams share one open file and keep their
    // order of writing.
    if (merged) {
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    // Opened first and closed again: the actions run in order.
    for (const int fd : setup.closed) {
        posix_spawn_file_actions_addclose(&actions, fd);
    }
    // The program reads its picture from the working directory.
    posix_spawn_file_actions_addchdir_np(&actions, run.directory.c_str());
    // The wrapper's words, then the program (the demo, or another in its place),
    // then its arguments.
    std::vector<std::string> command = setup.wrapper;
    command.emplace_back(setup.program.empty() ? KV_DEMO_PATH : setup.program);
    command.insert(command.end(), setup.arguments.begin(), setup.arguments.end());
    std::vector<char *> argv;
    for (std::string &word : command) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(setup.time_limit);
        int wstatus = 0;
        pid_t ended = 0;
        // Polls about every 10 ms until the child ends or the deadline passes. With a limit of 0
        // the loop is skipped, `ended` stays 0 and the blocking wait below does the work.
        while (setup.time_limit > 0 && (ended = waitpid(pid, &wstatus, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < deadline) {
            usleep(10000);
        }
        if (ended == 0 && setup.time_limit > 0) {
            run.timed_out = true;
            kill(pid, SIGKILL);
        }
        // Also collects a child that was just killed, so no zombie is left and its files are final
        // when read.
        if (ended == 0) {
            ended = waitpid(pid, &wstatus, 0);
        }
        if (ended == pid && WIFEXITED(wstatus) && !run.timed_out) {
            run.status = WEXITSTATUS(wstatus);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    if (pipe_ends[1] >= 0) {
        ::close(pipe_ends[1]);
    }

    run.output = read_file(out_path);
    run.errors = read_file(err_path);
    std::istringstream trace(read_file(dir / "trace.txt"));
    for (std::string line; std::getline(trace, line);) {
        run.trace.push_back(line);
    }
    return run;
}
