// The stand-in's output files over every kind of path, in a temporary folder:
// files, links, FIFOs, devices, folders and sockets, each kept as what it is.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/watch/gif_file.h"
#include "sim/lgpio/output_file.h"
#include "sim/sim.h"
#include "sim/watch/terminal.h"
#include "tests/support/demo_run.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::set<std::string> names_in(const fs::path &dir) {
    std::set<std::string> out;
    for (const auto &e : fs::directory_iterator(dir)) {
        out.insert(e.path().filename().string());
    }
    return out;
}

// The two ways of writing, with the same content.
enum class Way { whole_file, stream };

bool write_by(Way way, const std::string &path, const std::string &content) {
    if (way == Way::whole_file) {
        return sim::write_whole_file(path, "the test file", content.data(), content.size());
    }
    sim::Output_stream out = sim::open_output_stream(path, "the test file");
    if (!out) {
        return false;
    }
    return std::fputs(content.c_str(), out.get()) >= 0 && std::fflush(out.get()) == 0;
}

class Output_file : public testing::TestWithParam<Way> {
protected:
    void SetUp() override { dir = make_temporary_directory(); }
    void TearDown() override { fs::remove_all(dir); }
    bool write(const std::string &name_or_path, const std::string &content, std::string *errors = nullptr) {
        const std::string path = name_or_path[0] == '/' ? name_or_path : (dir / name_or_path).string();
        testing::internal::CaptureStderr();
        const bool ok = write_by(GetParam(), path, content);
        const std::string said = testing::internal::GetCapturedStderr();
        if (errors != nullptr) {
            *errors = said;
        } else {
            EXPECT_EQ(said, "");
        }
        return ok;
    }
    fs::path dir;
};

TEST_P(Output_file, ANewNameBecomesAFileAndNothingElseIsLeft) {
    ASSERT_TRUE(write("out.txt", "first"));
    EXPECT_EQ(read_file(dir / "out.txt"), "first");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "out.txt")));
    EXPECT_EQ(names_in(dir), std::set<std::string>{"out.txt"});
    const auto perms = fs::status(dir / "out.txt").permissions();
    EXPECT_NE(perms & fs::perms::owner_read, fs::perms::none);
    EXPECT_NE(perms & fs::perms::owner_write, fs::perms::none);
}

TEST_P(Output_file, ARegularFileIsReplacedWhole) {
    std::ofstream(dir / "out.txt") << "a much longer old content";
    ASSERT_TRUE(write("out.txt", "new"));
    EXPECT_EQ(read_file(dir / "out.txt"), "new");
    EXPECT_EQ(names_in(dir), std::set<std::string>{"out.txt"});
}

TEST_P(Output_file, ASymlinkIsFollowedAndStaysALink) {
    fs::create_directory(dir / "real");
    std::ofstream(dir / "real" / "target.txt") << "old";
    fs::create_symlink("real/target.txt", dir / "link.txt");      // relative
    fs::create_symlink(dir / "link.txt", dir / "chain.txt");      // absolute, to a link
    fs::create_symlink("real/not-yet.txt", dir / "dangling.txt");
    ASSERT_TRUE(write("chain.txt", "through two links"));
    EXPECT_TRUE(fs::is_symlink(dir / "chain.txt"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    EXPECT_EQ(read_file(dir / "real" / "target.txt"), "through two links");
    ASSERT_TRUE(write("dangling.txt", "created"));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.txt"));
    EXPECT_EQ(read_file(dir / "real" / "not-yet.txt"), "created");
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"real", "link.txt", "chain.txt", "dangling.txt"}));
    EXPECT_EQ(names_in(dir / "real"), (std::set<std::string>{"target.txt", "not-yet.txt"}));
}

// The reading end is opened first, without waiting, so that the writer finds a
// reader and the bytes wait in the pipe (no second thread needed).
TEST_P(Output_file, AFifoIsWrittenInto) {
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(write("pipe", "down the pipe"));
    char received[64] = {};
    EXPECT_EQ(read(reader, received, sizeof received - 1), 13);
    close(reader);
    EXPECT_STREQ(received, "down the pipe");
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
    EXPECT_EQ(names_in(dir), std::set<std::string>{"pipe"});
}

// Opened without waiting: a FIFO no process reads is refused at once, and stays.
TEST_P(Output_file, AFifoNoProcessReadsIsRefusedAtOnce) {
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string errors;
    EXPECT_FALSE(write("pipe", "x", &errors));
    EXPECT_EQ(errors, "kvsim: cannot write the test file " + fifo.string() + ": no process reads the FIFO\n");
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
    EXPECT_EQ(names_in(dir), std::set<std::string>{"pipe"});
}

// A name's control bytes reach no terminal: the message shows them as \xNN.
TEST_P(Output_file, ANameIsShownWithItsControlBytesEscaped) {
    std::string errors;
    EXPECT_FALSE(write("red\x1b[31m\nfolder/out.txt", "x", &errors));
    EXPECT_EQ(errors, "kvsim: cannot write the test file " + dir.string() +
                          "/red\\x1B[31m\\x0Afolder/out.txt: No such file or directory\n");
}

// Started in a folder that was deleted since, the message says so.
TEST_P(Output_file, AWorkingFolderDeletedIsNamedAsSuch) {
    const fs::path before = fs::current_path();
    fs::create_directory(dir / "gone");
    fs::current_path(dir / "gone");
    fs::remove(dir / "gone");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(write_by(GetParam(), "out.txt", "x"));
    const std::string errors = testing::internal::GetCapturedStderr();
    fs::current_path(before);
    EXPECT_EQ(errors, "kvsim: cannot write the test file out.txt: the working folder has been deleted\n");
}

TEST_P(Output_file, ACharacterDeviceIsWrittenIntoAndStaysADevice) {
    fs::create_symlink("/dev/null", dir / "null");
    EXPECT_TRUE(write("null", "nothing"));
    EXPECT_TRUE(write("/dev/null", "nothing"));
    EXPECT_TRUE(fs::is_character_file(fs::symlink_status("/dev/null")));
    EXPECT_TRUE(fs::is_symlink(dir / "null"));
    EXPECT_EQ(names_in(dir), std::set<std::string>{"null"});
}

TEST_P(Output_file, FoldersSocketsLoopsAndMissingFoldersAreRefusedWithAMessage) {
    fs::create_directory(dir / "folder");
    std::ofstream(dir / "plain") << "a file";
    fs::create_symlink("loop-b", dir / "loop-a");
    fs::create_symlink("loop-a", dir / "loop-b");
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = (dir / "socket").string();
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    socket_path.copy(address.sun_path, socket_path.size());
    ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    struct Refused {
        std::string path;
        std::string reason;
    };
    std::vector<Refused> cases = {
        {"folder", "it is a directory"},
        {"socket", "it is a socket"},
        {"loop-a", ""},
        {"no/such/folder/out.txt", "No such file or directory"},
        {"plain/child.txt", (dir / "plain").string() + " is not a folder"},
    };
    // A block device, when the machine shows one, is refused before it is opened.
    for (const char *device : {"/dev/loop0", "/dev/sda", "/dev/vda", "/dev/nvme0n1"}) {
        if (fs::is_block_file(device)) {
            cases.push_back({device, "it is a block device"});
            break;
        }
    }
    for (const Refused &c : cases) {
        std::string errors;
        EXPECT_FALSE(write(c.path, "x", &errors)) << c.path;
        const std::string shown = c.path[0] == '/' ? c.path : (dir / c.path).string();
        EXPECT_EQ(errors.rfind("kvsim: cannot write the test file " + shown + ": ", 0), 0u) << errors;
        EXPECT_NE(errors.find(c.reason), std::string::npos) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    }
    close(sock);
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
    EXPECT_TRUE(fs::is_socket(dir / "socket"));
    EXPECT_EQ(read_file(dir / "plain"), "a file");
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"folder", "plain", "socket", "loop-a", "loop-b"}));
}

INSTANTIATE_TEST_SUITE_P(Ways, Output_file, testing::Values(Way::whole_file, Way::stream),
                         [](const testing::TestParamInfo<Way> &info) {
                             return info.param == Way::whole_file ? "WholeFile" : "Stream";
                         });

// A whole file whose content fails leaves the old file as it was and nothing beside it.
TEST(Whole_file, AFailedWriteLeavesTheOldFile) {
    const fs::path dir = make_temporary_directory();
    std::ofstream(dir / "out.png") << "old picture";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(sim::write_whole_file((dir / "out.png").string(), "the PNG", [](std::FILE *f) {
        std::fputs("half", f);
        return false;
    }));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, "kvsim: cannot write the PNG " + (dir / "out.png").string() + ": the content could not be made\n");
    EXPECT_EQ(read_file(dir / "out.png"), "old picture");
    EXPECT_EQ(names_in(dir), std::set<std::string>{"out.png"});
    fs::remove_all(dir);
}

TEST(Whole_file, FinalTargetFollowsLinksFromTheirOwnFolder) {
    const fs::path dir = make_temporary_directory();
    fs::create_directory(dir / "a");
    fs::create_symlink("b.txt", dir / "a" / "link");
    fs::create_symlink("a/link", dir / "top");
    EXPECT_EQ(sim::final_target((dir / "top").string()), (dir / "a" / "b.txt").string());
    EXPECT_EQ(sim::final_target((dir / "plain").string()), (dir / "plain").string());
    fs::create_symlink("self", dir / "self");
    EXPECT_EQ(sim::final_target((dir / "self").string()), "");
    fs::remove_all(dir);
}

// A process id that names no running process and will not name one while the
// test runs: the nearest free one below the last id the system handed out, as
// new ids are handed out upwards from it and reach those below only after
// going round the whole range (found without a fork, which the emulator's tests
// avoid). Without the last id, the highest free one below the system's limit.
pid_t ended_process() {
    long most = 32768;
    std::ifstream("/proc/sys/kernel/pid_max") >> most;
    long last = most;
    std::ifstream("/proc/sys/kernel/ns_last_pid") >> last;
    for (long step = 1; step < most; ++step) {
        const auto pid = static_cast<pid_t>((last - step + most) % most);
        if (pid > 1 && kill(pid, 0) != 0 && errno == ESRCH) {
            return pid;
        }
    }
    return 0;
}

// The file a descriptor of this process is open on, as /proc shows it.
std::string open_file_of(int fd) {
    std::error_code error;
    return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
}

// The file size limit (ulimit -f) of this process for one scope, with SIGXFSZ
// ignored as the stand-in ignores it, so that a write past it fails with EFBIG.
class File_size_limit {
public:
    explicit File_size_limit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        old_handler_ = signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, saved_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~File_size_limit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, old_handler_);
    }
    File_size_limit(const File_size_limit &) = delete;
    File_size_limit &operator=(const File_size_limit &) = delete;

private:
    rlimit saved_{};
    sighandler_t old_handler_{};
};

// A stream output that cannot write any more: one line naming it and the reason,
// the stream closed, and what was written before left as it was.
TEST(Output_stream, AWriteErrorIsToldOnceAndEndsTheStream) {
    const fs::path dir = make_temporary_directory();
    const std::string file = (dir / "trace.txt").string();
    const std::string fifo = (dir / "pipe").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const sighandler_t old_pipe = signal(SIGPIPE, SIG_IGN);  // as the demo ignores it
    struct Case {
        std::string path;
        std::string reason;
        std::function<void(int reader)> meanwhile;  // between opening and writing
        rlim_t limit = RLIM_INFINITY;
    };
    const Case cases[] = {
        {"/dev/full", "No space left on device", [](int) {}},
        {fifo, "Broken pipe", [](int reader) { close(reader); }},
        {file, "File too large", [](int) {}, 4096},
    };
    const std::string block(10000, 'x');
    for (const Case &c : cases) {
        const int reader = c.path == fifo ? open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        sim::Output_stream out = sim::open_output_stream(c.path, "the trace");
        ASSERT_TRUE(out) << c.path;
        c.meanwhile(reader);
        testing::internal::CaptureStderr();
        bool failed = false;
        {
            const File_size_limit limit(c.limit);
            std::fwrite(block.data(), 1, block.size(), out.get());
            std::fflush(out.get());
            failed = sim::output_stream_failed(out, c.path, "the trace");
        }
        EXPECT_TRUE(failed) << c.path;
        EXPECT_FALSE(out) << c.path;
        EXPECT_FALSE(sim::output_stream_failed(out, c.path, "the trace"));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "kvsim: cannot write the trace " + c.path + ": " + c.reason + "; no more of it is written\n");
    }
    signal(SIGPIPE, old_pipe);
    EXPECT_EQ(fs::file_size(file), 4096u);
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"pipe", "trace.txt"}));
    fs::remove_all(dir);
}

// Two stream outputs on one file, whatever names it, would write over each other:
// the second is refused while the first is open. Devices take any number.
TEST(Output_stream, AFileAnotherStreamWritesIsRefused) {
    const fs::path dir = make_temporary_directory();
    fs::create_symlink("trace.txt", dir / "link.txt");
    const std::string fifo = (dir / "pipe").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    struct Case {
        std::string first, second;
        bool refused;
    };
    const Case cases[] = {
        {(dir / "trace.txt").string(), (dir / "trace.txt").string(), true},
        {(dir / "trace.txt").string(), (dir / "link.txt").string(), true},
        {fifo, fifo, true},
        {"/dev/null", "/dev/null", false},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        sim::Output_stream first = sim::open_output_stream(c.first, "the trace");
        sim::Output_stream second = sim::open_output_stream(c.second, "the usage report");
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(first) << c.first;
        EXPECT_EQ(!second, c.refused) << c.second;
        EXPECT_EQ(errors, c.refused ? "kvsim: cannot write the usage report " + c.second +
                                          ": the trace is written there already\n"
                                    : "");
        // Once the first is closed, the file may be named again.
        first.reset();
        second.reset();
        EXPECT_TRUE(sim::open_output_stream(c.second, "the usage report")) << c.second;
    }
    close(reader);
    fs::remove_all(dir);
}

// Whole files that cannot be written: one line per reason for an output written
// every frame, the target as it was and nothing beside it.
TEST(Whole_file, AWriteErrorLeavesTheTargetAndIsToldOncePerReason) {
    const fs::path dir = make_temporary_directory();
    std::ofstream(dir / "panel.png") << "old picture";
    const std::string big(10000, 'p');
    sim::Output_reports reports("later frames failing so are not reported");
    const auto write = [&](const std::string &path) {
        return sim::write_whole_file(
            path, "the PNG", [&big](std::FILE *f) { return std::fwrite(big.data(), 1, big.size(), f) == big.size(); },
            &reports);
    };
    testing::internal::CaptureStderr();
    for (int frame = 1; frame <= 3; ++frame) {
        EXPECT_FALSE(write("/dev/full"));
        const File_size_limit limit(4096);
        EXPECT_FALSE(write((dir / "panel.png").string()));
        EXPECT_FALSE(write((dir / ("no-folder/frame-" + std::to_string(frame) + ".png")).string()));
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kvsim: cannot write the PNG /dev/full: No space left on device (later frames failing so are not reported)\n"
              "kvsim: cannot write the PNG " + (dir / "panel.png").string() +
                  ": File too large (later frames failing so are not reported)\n"
              "kvsim: cannot write the PNG " + (dir / "no-folder/frame-1.png").string() +
                  ": No such file or directory (later frames failing so are not reported)\n");
    EXPECT_EQ(read_file(dir / "panel.png"), "old picture");
    EXPECT_EQ(names_in(dir), std::set<std::string>{"panel.png"});
    fs::remove_all(dir);
}

// A file grows unnamed in its target's folder (never in /tmp, whatever its room);
// for a FIFO it grows in TMPDIR and is copied into the FIFO at the end.
TEST(Whole_file, GrowsBesideItsTargetOrInTmpdirForAFifo) {
    const fs::path dir = make_temporary_directory();
    const fs::path tmpdir = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp";
    sim::Whole_file file((dir / "run.gif").string(), "the GIF");
    ASSERT_TRUE(file.open());
    std::fputs("GIF89a", file.stream());
    std::fflush(file.stream());
    EXPECT_EQ(file.where(), "in " + dir.string());
    EXPECT_EQ(open_file_of(fileno(file.stream())).rfind(dir.string() + "/", 0), 0u);
    EXPECT_TRUE(fs::is_empty(dir));
    ASSERT_TRUE(file.finish());
    EXPECT_EQ(read_file(dir / "run.gif"), "GIF89a");

    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    sim::Whole_file piped(fifo.string(), "the GIF");
    ASSERT_TRUE(piped.open());
    std::fputs("GIF89a", piped.stream());
    EXPECT_EQ(piped.where(), "in " + tmpdir.string());
    const std::string grows = open_file_of(fileno(piped.stream()));
    EXPECT_EQ(grows.rfind(tmpdir.string() + "/", 0), 0u) << grows;
    EXPECT_NE(grows.rfind(dir.string() + "/", 0), 0u) << grows;
    ASSERT_TRUE(piped.finish());
    char received[16] = {};
    EXPECT_EQ(read(reader, received, sizeof received - 1), 6);
    EXPECT_STREQ(received, "GIF89a");
    close(reader);
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"pipe", "run.gif"}));
    fs::remove_all(dir);
}

// Target names up to the folder's limit, written again and again: the hidden name
// used to replace the old file is cut to fit.
TEST(Whole_file, NamesUpToTheFolderLimitAreReplacedAgainAndAgain) {
    const fs::path dir = make_temporary_directory();
    for (const std::size_t size : {200u, 242u, 250u, 255u}) {
        const std::string name = std::string(size - 4, 'n') + ".png";
        for (const char *content : {"first", "second", "third"}) {
            testing::internal::CaptureStderr();
            EXPECT_TRUE(sim::write_whole_file((dir / name).string(), "the PNG", content, std::strlen(content))) << size;
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << size;
            EXPECT_EQ(read_file(dir / name), content) << size;
        }
        fs::remove(dir / name);
        EXPECT_TRUE(fs::is_empty(dir)) << size;
    }
    fs::remove_all(dir);
}

// Hidden files that SIGKILLed runs left are removed at the start, with one line:
// only those of the target, of processes that no longer run, that are files.
TEST(Whole_file, HiddenFilesOfEndedRunsAreRemovedAtTheStart) {
    const fs::path dir = make_temporary_directory();
    const std::string dead = std::to_string(ended_process());
    const std::string long_name = std::string(251, 'n') + ".png";  // its hidden names are cut
    const std::string long_hidden = ("." + long_name).substr(0, 255 - 9 - dead.size()) + ".kvsim-" + dead + "-0";
    const std::vector<std::string> left = {
        ".panel.png.kvsim-" + dead + "-0", ".panel.png.kvsim-" + dead + "-17", ".frame-12.png.kvsim-" + dead + "-3",
        long_hidden,
    };
    const std::vector<std::string> kept = {
        "panel.png", ".panel.png.kvsim-1-0",  // process 1 runs
        ".other.png.kvsim-" + dead + "-0", ".panel.png.kvsim-" + dead, ".panel.png.kvsim-" + dead + "-x",
        ".frame-.png.kvsim-" + dead + "-0",
    };
    for (const std::string &name : left) {
        std::ofstream(dir / name) << "half";
    }
    for (const std::string &name : kept) {
        std::ofstream(dir / name) << "keep";
    }
    fs::create_directory(dir / (".panel.png.kvsim-" + dead + "-5"));  // not a file
    struct Case {
        std::string path;
        int removed;
        std::string message;
    };
    const std::string shown = (dir / "panel.png").string();
    const Case cases[] = {
        {shown, 2, "kvsim: removed 2 files left unfinished beside the PNG " + shown +
                       " by processes that no longer run (.panel.png.kvsim-" + dead + "-"},
        {(dir / "frame-{frame}.png").string(), 1, "kvsim: removed .frame-12.png.kvsim-" + dead +
                                                      "-3, left unfinished beside the PNG " +
                                                      (dir / "frame-{frame}.png").string() +
                                                      " by a process that no longer runs\n"},
        {(dir / long_name).string(), 1, "kvsim: removed " + long_hidden},
        {shown, 0, ""},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(sim::remove_left_hidden_files(c.path, "the PNG"), c.removed) << c.path;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.rfind(c.message, 0), 0u) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), c.removed > 0 ? 1 : 0) << said;
    }
    std::set<std::string> expected(kept.begin(), kept.end());
    expected.insert(".panel.png.kvsim-" + dead + "-5");
    EXPECT_EQ(names_in(dir), expected);
    fs::remove_all(dir);
}

// The terminal drawing takes a terminal or a FIFO that is read, and nothing else:
// a file or a device is left as it was, a FIFO no process reads is told at once.
TEST(Terminal_open, OnlyATerminalOrAReadFifoIsDrawnOn) {
    const fs::path dir = make_temporary_directory();
    std::ofstream(dir / "notes.txt") << "my notes";
    fs::create_directory(dir / "folder");
    ASSERT_EQ(mkfifo((dir / "read").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir / "unread").c_str(), 0600), 0);
    const int reader = open((dir / "read").c_str(), O_RDONLY | O_NONBLOCK);
    const int pty = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(pty, 0);
    ASSERT_EQ(grantpt(pty), 0);
    ASSERT_EQ(unlockpt(pty), 0);
    const std::string terminal = ptsname(pty);
    struct Case {
        std::string path;
        std::string refused;  // empty: drawn on
    };
    const Case cases[] = {
        {terminal, ""},
        {(dir / "read").string(), ""},
        {(dir / "notes.txt").string(), "it is a regular file, not a terminal"},
        {"/dev/null", "it is a device, not a terminal"},
        {(dir / "folder").string(), "it is a directory"},
        {(dir / "unread").string(), "no process reads the FIFO"},
        {(dir / "none").string(), "No such file or directory"},
    };
    const std::vector<uint16_t> image(sim::Panel_pixels, 0xF800);
    for (const Case &c : cases) {
        sim::Panel_terminal drawing;
        testing::internal::CaptureStderr();
        const bool opened = drawing.open(c.path, 0);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(opened, c.refused.empty()) << c.path;
        EXPECT_EQ(said, c.refused.empty() ? "" : "kvsim: KVSIM_TERM: cannot draw on " + c.path + ": " + c.refused + "\n");
        if (opened && c.path == terminal) {
            drawing.show(image);
            char bytes[64] = {};
            EXPECT_GT(read(pty, bytes, sizeof bytes), 0);
            EXPECT_EQ(bytes[0], '\x1b');
        }
    }
    char piped[8] = {};
    EXPECT_EQ(read(reader, piped, sizeof piped), 8);
    close(reader);
    close(pty);
    EXPECT_EQ(read_file(dir / "notes.txt"), "my notes");
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"folder", "notes.txt", "read", "unread"}));
    fs::remove_all(dir);
}

// The GIF: a recording of no frame leaves the path as it was; one that cannot be
// made in its folder says why at the start.
TEST(Gif_file, NoFrameLeavesTheOldFileAndAFolderThatIsAFileIsNamed) {
    const fs::path dir = make_temporary_directory();
    std::ofstream(dir / "run.gif") << "a good old recording";
    std::ofstream(dir / "plain") << "a file";
    const std::string path = (dir / "run.gif").string();
    sim::Gif_recording empty;
    testing::internal::CaptureStderr();
    const bool opened = empty.open(path, 0);
    std::string said = testing::internal::GetCapturedStderr();
    if (!opened && said.find("giflib") != std::string::npos) {
        fs::remove_all(dir);
        GTEST_SKIP() << said;
    }
    ASSERT_TRUE(opened) << said;
    testing::internal::CaptureStderr();
    empty.finish(3.0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kvsim: KVSIM_GIF: no frame was pushed, so " + path + " is left as it was\n");
    EXPECT_EQ(read_file(dir / "run.gif"), "a good old recording");

    sim::Gif_recording beside;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(beside.open((dir / "plain/run.gif").string(), 0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kvsim: cannot write the GIF " + (dir / "plain/run.gif").string() + ": " + (dir / "plain").string() +
                  " is not a folder\n");
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"plain", "run.gif"}));
    fs::remove_all(dir);
}

}  // namespace

// The whole demo, writing a PNG after every frame, stopped at many moments by the
// signals a user or a supervisor sends: the folder holds the picture and the PNG,
// complete, and nothing else.
TEST(Killed_demo, LeavesNothingBesideThePng) {
    const fs::path dir = make_temporary_directory();
    fs::copy_file(fs::path(KV_SOURCE_DIR) / "assets" / "fruits8.bmp", dir / "fruits8.bmp");
    std::vector<std::string> entries;
    for (char **e = environ; *e != nullptr; ++e) {
        if (std::string(*e).rfind("KVSIM_", 0) != 0) {
            entries.emplace_back(*e);
        }
    }
    entries.push_back("KVSIM_VIRTUAL_TIME=1");
    entries.push_back("KVSIM_PNG=" + (dir / "panel.png").string());
    std::vector<char *> envp;
    for (std::string &e : entries) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    for (int moment = 0; moment < 36; ++moment) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        const char *program = KV_DEMO_PATH;
        char *argv[] = {const_cast<char *>(program), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, program, &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        // Moments spread over start-up and the first frames, at an odd step so
        // they fall at different points of the frame's writing.
        std::this_thread::sleep_for(std::chrono::microseconds(moment * 11'300));
        const int signal = signals[moment % 3];
        kill(pid, signal);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "moment " << moment;
        std::set<std::string> names = names_in(dir);
        names.erase("fruits8.bmp");
        if (names.count("panel.png") != 0) {
            std::vector<uint16_t> pixels;
            int w = 0, h = 0;
            EXPECT_TRUE(sim::read_png((dir / "panel.png").string(), pixels, w, h)) << "moment " << moment;
            names.erase("panel.png");
        }
        EXPECT_EQ(names, std::set<std::string>{}) << "moment " << moment;
    }
    fs::remove_all(dir);
}

namespace {

// The lines of a run's standard error.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

// Whether this build records GIFs (giflib and libimagequant were there to load).
bool gif_recorded() {
    static const bool recorded = run_demo(1, {{"KVSIM_GIF", "/dev/null"}}).errors.empty();
    return recorded;
}

}  // namespace

// The whole demo with outputs that fail in every way a user or a full disk can
// make them: each tells its failure in one line and goes off, the run never
// waits for a reader and goes on to its end with status 0, its own messages as
// without the outputs, and nothing is left but what could be written.
TEST(Failing_outputs_demo, EachOutputTellsItsFailureOnceAndTheRunGoesOn) {
    const std::map<std::string, std::string> picture = {
        {"fruits8.bmp", std::string(KV_SOURCE_DIR) + "/assets/fruits8.bmp"}};
    const Demo_run plain = run_demo(3, {{"KVSIM_PNG", ""}, {"KVSIM_TRACE", ""}}, picture);
    ASSERT_EQ(plain.status, 0) << plain.errors;
    struct Case {
        const char *what;
        std::map<std::string, std::string> environment;
        Demo_setup setup;
        std::vector<std::string> said;  // each in one line of its own
        std::set<std::string> left;     // the working folder's names after the run
    };
    Demo_setup fifos;
    fifos.prepare = [](const std::string &d) {
        for (const char *name : {"term.fifo", "trace.fifo", "usage.fifo", "vcd.fifo", "png.fifo", "gif.fifo"}) {
            mkfifo((d + "/" + name).c_str(), 0600);
        }
    };
    Demo_setup linked;
    linked.prepare = [](const std::string &d) { fs::create_symlink("trace.txt", d + "/link.txt"); };
    const std::string dead = std::to_string(ended_process());
    Demo_setup planted;
    planted.prepare = [dead](const std::string &d) {
        std::ofstream(d + "/.panel.png.kvsim-" + dead + "-0") << "half a picture";
        std::ofstream(d + "/.run.gif.kvsim-" + dead + "-3") << "half a recording";
    };
    // 30 blocks of 512 (or 1024) bytes: the trace, the GIF and the second frame's
    // PNG pass it, the first and third PNG do not.
    Demo_setup limited;
    limited.wrapper = {"/bin/sh", "-c", "ulimit -f 30 && exec \"$0\""};
    const std::set<std::string> always = {"fruits8.bmp", "stdout.txt", "stderr.txt"};
    const auto with = [&always](std::set<std::string> more) {
        more.insert(always.begin(), always.end());
        return more;
    };
    const Case cases[] = {
        {"FIFOs no process reads",
         {{"KVSIM_TERM", "term.fifo"}, {"KVSIM_TRACE", "trace.fifo"}, {"KVSIM_USAGE", "usage.fifo"},
          {"KVSIM_VCD", "vcd.fifo"}, {"KVSIM_PNG", "png.fifo"}, {"KVSIM_GIF", "gif.fifo"}},
         fifos,
         {"kvsim: KVSIM_TERM: cannot draw on term.fifo: no process reads the FIFO",
          "kvsim: cannot write the trace trace.fifo: no process reads the FIFO",
          "kvsim: cannot write the usage report usage.fifo: no process reads the FIFO",
          "kvsim: cannot write the VCD vcd.fifo: no process reads the FIFO",
          "kvsim: cannot write the PNG png.fifo: no process reads the FIFO (later frames failing so are not reported)",
          "kvsim: cannot write the GIF gif.fifo: no process reads the FIFO"},
         with({"term.fifo", "trace.fifo", "usage.fifo", "vcd.fifo", "png.fifo", "gif.fifo"})},
        {"a full device",
         {{"KVSIM_TRACE", "/dev/full"}, {"KVSIM_USAGE", "/dev/full"}, {"KVSIM_VCD", "/dev/full"},
          {"KVSIM_PNG", "/dev/full"}},
         {},
         {"kvsim: cannot write the trace /dev/full: No space left on device; no more of it is written",
          "kvsim: cannot write the usage report /dev/full: No space left on device; no more of it is written",
          "kvsim: cannot write the VCD /dev/full: No space left on device",
          "kvsim: cannot write the PNG /dev/full: No space left on device (later frames failing so are not reported)"},
         always},
        {"one file for three streams",
         {{"KVSIM_TRACE", "trace.txt"}, {"KVSIM_USAGE", "trace.txt"}, {"KVSIM_VCD", "link.txt"}, {"KVSIM_PNG", ""}},
         linked,
         {"kvsim: cannot write the usage report trace.txt: the trace is written there already",
          "kvsim: cannot write the VCD link.txt: the trace is written there already"},
         with({"trace.txt", "link.txt"})},
        {"hidden files of killed runs",
         {{"KVSIM_PNG", "panel.png"}, {"KVSIM_GIF", "run.gif"}},
         planted,
         {"kvsim: removed .panel.png.kvsim-" + dead + "-0, left unfinished beside the PNG panel.png by a process",
          "kvsim: removed .run.gif.kvsim-" + dead + "-3, left unfinished beside the GIF run.gif by a process"},
         with({"panel.png", "run.gif", "trace.txt"})},
        {"a file size limit",
         {{"KVSIM_TRACE", "trace.txt"}, {"KVSIM_PNG", "frame-{frame}.png"}, {"KVSIM_GIF", "run.gif"}},
         limited,
         {"kvsim: cannot write the trace trace.txt: File too large; no more of it is written",
          "kvsim: cannot write the PNG frame-2.png: File too large (later frames failing so are not reported)",
          "File too large (the file grew in .)"},
         with({"trace.txt", "frame-1.png", "frame-3.png"})},
    };
    for (const Case &c : cases) {
        if (c.environment.count("KVSIM_GIF") != 0 && !gif_recorded()) {
            continue;  // the build says it lacks the libraries; the GIF's own tests skip
        }
        Demo_setup setup = c.setup;
        setup.time_limit = 60;
        const Demo_run run = run_demo(3, c.environment, picture, false, setup);
        EXPECT_FALSE(run.timed_out) << c.what;
        EXPECT_EQ(run.status, 0) << c.what << "\n" << run.errors;
        EXPECT_EQ(run.output, plain.output) << c.what;
        const std::vector<std::string> lines = lines_of(run.errors);
        EXPECT_EQ(lines.size(), c.said.size()) << c.what << "\n" << run.errors;
        for (const std::string &want : c.said) {
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                    [&want](const std::string &l) { return l.find(want) != std::string::npos; }),
                      1)
                << c.what << ": " << want << "\n" << run.errors;
        }
        EXPECT_EQ(names_in(run.directory), c.left) << c.what;
        // What could be written is whole: the trace's lines are the trace's alone.
        for (const std::string &line : run.trace) {
            EXPECT_TRUE(line.rfind("pause ", 0) != 0 && line.rfind("$", 0) != 0) << c.what << ": " << line;
        }
    }
}

// Where /proc is not there (a chroot, a sandbox), unnamed files cannot be given a
// name: the PNG and the GIF are made as hidden named files and renamed instead.
TEST(Failing_outputs_demo, WithoutProcThePngAndTheGifAreStillWritten) {
    if (std::system("/usr/bin/unshare -rm /bin/true 2>/dev/null") != 0) {
        GTEST_SKIP() << "unshare cannot make a mount namespace here";
    }
    const Temporary_folder empty;
    Demo_setup setup;
    // This process's own /proc/PID/fd, which it keeps through exec, made empty.
    setup.wrapper = {"/usr/bin/unshare", "-rm", "/bin/sh", "-c",
                     "mount --bind " + empty.path() + " /proc/$$/fd && exec \"$0\""};
    setup.time_limit = 60;
    const Demo_run run = run_demo(3, {{"KVSIM_PNG", "panel.png"}, {"KVSIM_GIF", "run.gif"}},
                                  {{"fruits8.bmp", std::string(KV_SOURCE_DIR) + "/assets/fruits8.bmp"}}, false, setup);
    EXPECT_EQ(run.status, 0) << run.errors;
    const bool gif_built = run.errors.find("giflib") == std::string::npos;
    EXPECT_TRUE(run.errors.empty() || !gif_built) << run.errors;
    std::set<std::string> names = names_in(run.directory);
    EXPECT_EQ(names.count("panel.png"), 1u);
    std::vector<uint16_t> pixels;
    int w = 0, h = 0;
    EXPECT_TRUE(sim::read_png(run.directory + "/panel.png", pixels, w, h));
    if (gif_built) {
        EXPECT_EQ(names.count("run.gif"), 1u);
        EXPECT_EQ(read_file(run.directory + "/run.gif").substr(0, 6), "GIF89a");
    }
    for (const char *name : {"panel.png", "run.gif", "fruits8.bmp", "stdout.txt", "stderr.txt", "trace.txt"}) {
        names.erase(name);
    }
    EXPECT_EQ(names, std::set<std::string>{});
}

// A reader that stops reading makes an output wait, but a stop signal ends the
// wait and the run, with the GIF (whose stop handler restarts interrupted calls)
// written whole.
TEST(Failing_outputs_demo, AStopSignalEndsAWaitForAReaderThatDoesNotRead) {
    const Temporary_folder dir;
    fs::copy_file(fs::path(KV_SOURCE_DIR) / "assets" / "fruits8.bmp", dir / "fruits8.bmp");
    const std::string fifo = dir / "trace.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // never read
    std::vector<std::string> entries;
    for (char **e = environ; *e != nullptr; ++e) {
        if (std::string(*e).rfind("KVSIM_", 0) != 0) {
            entries.emplace_back(*e);
        }
    }
    for (const char *setting : {"KVSIM_VIRTUAL_TIME=1", "KVSIM_TRACE=trace.fifo", "KVSIM_GIF=run.gif"}) {
        entries.emplace_back(setting);
    }
    std::vector<char *> envp;
    for (std::string &e : entries) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, (dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
    const char *program = KV_DEMO_PATH;
    char *argv[] = {const_cast<char *>(program), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program, &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The pipe fills within the first frames (later on a loaded machine); then the
    // trace waits for its reader. A write of up to PIPE_BUF bytes goes in whole or
    // not at all, so "full" leaves less than that free.
    int status = 0;
    const int capacity = fcntl(reader, F_GETPIPE_SZ) - PIPE_BUF;
    int queued = 0;
    for (int tick = 0; tick < 600 && (ioctl(reader, FIONREAD, &queued) != 0 || queued < capacity); ++tick) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_GE(queued, capacity) << "the trace never filled its pipe";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the run ended before the signal";
    kill(pid, SIGTERM);
    pid_t ended = 0;
    for (int tick = 0; tick < 300 && (ended = waitpid(pid, &status, WNOHANG)) == 0; ++tick) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (ended == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "SIGTERM did not end the run";
    }
    close(reader);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    const std::string errors = read_file(dir / "stderr.txt");
    const bool gif_built = errors.find("giflib") == std::string::npos;
    if (gif_built) {
        EXPECT_EQ(errors, "kvsim: cannot write the trace trace.fifo: a signal came while it waited for its reader; "
                          "no more of it is written\n");
        EXPECT_EQ(read_file(dir / "run.gif").substr(0, 6), "GIF89a");
    }
}
