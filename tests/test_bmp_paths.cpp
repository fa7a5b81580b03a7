// What the picture loader opens: regular files only, without ever waiting on a
// FIFO or a device, and files of any size, also past 4 GiB on a 32-bit board.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/bmp_show.h"
#include "tests/support/canvas.h"
#include "tests/support/demo_run.h"

namespace {

namespace fs = std::filesystem;

constexpr uint16_t Background = 0x5555;
const std::string Picture = std::string(KV_SOURCE_DIR) + "/assets/fruits8.bmp";

// A temporary folder, removed with everything in it at the end of the test.
struct Folder {
    std::string path = make_temporary_directory();
    ~Folder() { fs::remove_all(path); }
};

// A loader that waits for a FIFO's writer hangs here until the test's time limit.
TEST(BmpPaths, AnythingButARegularFileIsRefusedWithoutWaiting) {
    const Folder folder;
    const std::string fifo = folder.path + "/fifo.bmp";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string socket_path = folder.path + "/socket.bmp";
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);

    for (const std::string &path : {fifo, folder.path, std::string("/dev/zero"), socket_path}) {
        Test_canvas canvas(3, Background);
        const Bmp_shown shown = Show_bmp_file(path);
        EXPECT_EQ(shown.result, -1) << path;
        EXPECT_EQ(shown.output, "open bmp file failed\r\n") << path;
        EXPECT_TRUE(canvas.differing(Background).empty()) << path;
    }
    ::close(sock);
}

// The demo's picture with its file grown to 4 GiB by a hole: the header is intact,
// so it draws exactly as the picture itself does.
TEST(BmpPaths, APictureInAFileOf4GiBDraws) {
    const Folder folder;
    const std::string large = folder.path + "/large.bmp";
    std::ifstream in(Picture, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(bytes.empty()) << Picture;
    constexpr off_t Size = off_t{4} << 30;
    const int fd = ::open(large.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                         ::ftruncate(fd, Size) == 0;
    ::close(fd);
    ASSERT_TRUE(written) << large;
    struct stat status {};
    ASSERT_EQ(::stat(large.c_str(), &status), 0);
    ASSERT_EQ(status.st_size, Size);
    // The hole takes no disk: only the picture's own blocks are stored.
    if (uint64_t{static_cast<uint64_t>(status.st_blocks)} * 512 > 16u << 20) {
        GTEST_SKIP() << "the temporary folder's file system stores no holes: " << status.st_blocks * 512
                     << " bytes taken";
    }

    Test_canvas expected(3, Background);
    const Bmp_shown original = Show_bmp_file(Picture);
    ASSERT_EQ(original.result, 0) << original.output;
    Test_canvas canvas(3, Background);
    const Bmp_shown shown = Show_bmp_file(large);
    EXPECT_EQ(shown.result, 0) << shown.output;
    EXPECT_EQ(shown.output, "open file " + large + original.output.substr(("open file " + Picture).size()));
    EXPECT_TRUE(canvas.frame == expected.frame);
}

}  // namespace
