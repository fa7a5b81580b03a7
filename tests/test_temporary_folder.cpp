// The tests' temporary folders: made fresh, removed with their content when they
// go, by the process that made them only, and moved without being removed.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

#include "tests/support/temporary_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(Temporary_folder, IsRemovedWithEverythingInItWhenItGoes) {
    std::string path;
    {
        const Temporary_folder folder;
        path = folder.path();
        EXPECT_TRUE(fs::is_directory(path));
        EXPECT_EQ(fs::path(path).parent_path(), fs::temp_directory_path());
        fs::create_directories(folder / "a/b");
        std::ofstream(folder / "a/b/file.txt") << "content";
        EXPECT_NE(Temporary_folder().path(), path);
    }
    EXPECT_FALSE(fs::exists(path));
}

TEST(Temporary_folder, AMovedFolderIsRemovedOnceByItsNewOwner) {
    Temporary_folder first;
    const std::string path = first.path();
    Temporary_folder second = std::move(first);
    EXPECT_EQ(second.path(), path);
    {
        Temporary_folder moved_from = std::move(first);  // empty: removes nothing
    }
    EXPECT_TRUE(fs::is_directory(path));
    second = Temporary_folder();  // the old folder goes, the new one stays
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::is_directory(second.path()));
}

// A child process forked by a test, whose copies of the parent's folders are
// destroyed when it ends (by exit, or as here), leaves those folders alone.
TEST(Temporary_folder, AForkedChildLeavesItsParentsFolderAlone) {
#ifdef KV_TESTS_IN_EMULATOR
    GTEST_SKIP() << "fork hangs in qemu-user under AddressSanitizer; the PC's make test runs this";
#endif
    Temporary_folder folder;
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        { const Temporary_folder taken = std::move(folder); }
        std::_Exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(fs::is_directory(folder.path()));
}

// Folders of make_temporary_directory last until the program ends.
TEST(Temporary_folder, MakeTemporaryDirectoryGivesAFreshFolder) {
    const std::string a = make_temporary_directory();
    const std::string b = make_temporary_directory();
    EXPECT_TRUE(fs::is_directory(a));
    EXPECT_TRUE(fs::is_directory(b));
    EXPECT_NE(a, b);
}

}  // namespace
