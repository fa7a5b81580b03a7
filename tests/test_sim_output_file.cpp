// The stand-in's output files over every kind of path, in a temporary folder:
// files, links, FIFOs, devices, folders and sockets, each kept as what it is.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/output_file.h"
#include "sim/sim.h"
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
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"folder", "socket", "loop-a", "loop-b"}));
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
