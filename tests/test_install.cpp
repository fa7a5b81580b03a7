// The project as others build on it: configured, built and installed into a
// prefix of its own, then the example built out of the tree against the installed
// package (CMake and pkg-config) and run on the stand-in; the installed demo run
// from anywhere; and the real lgpio found in a prefix given in CMAKE_PREFIX_PATH.
// The builds live in install-test/ of the build folder, so a second run is quick.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sim/sim.h"
#include "tests/support/reference_image.h"
#include "tests/support/file_text.h"
#include "tests/support/temporary_folder.h"

namespace {

namespace fs = std::filesystem;

const fs::path Source = KV_SOURCE_DIR;
const fs::path Work = fs::path(KV_BINARY_DIR) / "install-test";

std::string shell_word(const fs::path &p) { return "'" + p.string() + "'"; }

// Runs a shell command with its output in `log`; on failure the log's end says why.
testing::AssertionResult run(const std::string &command, const fs::path &log) {
    fs::create_directories(log.parent_path());
    const int status = std::system((command + " >" + shell_word(log) + " 2>&1").c_str());
    if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return testing::AssertionSuccess();
    }
    const std::string text = File_text(log);
    return testing::AssertionFailure() << command << "\nfailed (status " << status << "), its output ("
                                       << log.string() << "), last part:\n"
                                       << text.substr(text.size() > 4000 ? text.size() - 4000 : 0);
}

// This project configured as a user would, with the compiler and warning setting
// of the build that runs the tests (or the compiler a cross build's toolchain file
// names, `compiler` empty), then built and installed into `prefix`.
testing::AssertionResult build_and_install(const fs::path &build, const fs::path &prefix, const std::string &flags,
                                           const std::string &compiler = KV_CXX_COMPILER) {
    const std::string cmake = shell_word(KV_CMAKE);
    const fs::path logs = build.parent_path() / "logs";
    fs::remove_all(prefix);
    testing::AssertionResult ok = run(cmake + " -S " + shell_word(Source) + " -B " + shell_word(build) +
                                          " -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF -DKV_WERROR=" KV_TEST_WERROR +
                                          (compiler.empty() ? "" : " -DCMAKE_CXX_COMPILER=" + shell_word(compiler)) + " " +
                                          flags,
                                      logs / (build.filename().string() + "-configure.txt"));
    if (ok) {
        ok = run(cmake + " --build " + shell_word(build) + " -j 4", logs / (build.filename().string() + "-build.txt"));
    }
    if (ok) {
        ok = run(cmake + " --install " + shell_word(build) + " --prefix " + shell_word(prefix),
                 logs / (build.filename().string() + "-install.txt"));
    }
    return ok;
}

// A CMake project of one's own (`source`, its folder), configured and built out of
// the tree on the package found in `prefix_path`.
testing::AssertionResult build_project(const fs::path &build, const std::string &prefix_path, const fs::path &source) {
    const std::string cmake = shell_word(KV_CMAKE);
    const fs::path logs = build.parent_path() / "logs";
    fs::remove_all(build);
    testing::AssertionResult ok = run(cmake + " -S " + shell_word(source) + " -B " + shell_word(build) +
                                          " -DCMAKE_CXX_COMPILER=" + shell_word(KV_CXX_COMPILER) +
                                          " -DCMAKE_PREFIX_PATH=" + shell_word(prefix_path),
                                      logs / (build.filename().string() + "-configure.txt"));
    if (ok) {
        ok = run(cmake + " --build " + shell_word(build), logs / (build.filename().string() + "-build.txt"));
    }
    return ok;
}

// An example's CMake project (examples/<example>), configured and built out of the tree.
testing::AssertionResult build_example(const fs::path &build, const std::string &prefix_path,
                                       const std::string &example = "clock") {
    return build_project(build, prefix_path, Source / "examples" / example);
}

// The public headers (KV_PUBLIC_HEADERS of the build), by their paths from the
// repository root.
std::set<std::string> public_headers() {
    std::set<std::string> headers;
    std::istringstream list(KV_PUBLIC_HEADERS);
    for (std::string header; list >> header;) {
        headers.insert(header);
    }
    return headers;
}

// The public headers a package in `prefix` should hold: the build's, and the
// picture module's when its library was installed.
std::set<std::string> expected_headers(const fs::path &prefix) {
    std::set<std::string> headers = public_headers();
    if (fs::exists(prefix / "lib/libkavrendol-picture.a")) {
        headers.insert("picture/picture.h");
    }
    return headers;
}

// Every header installed under `prefix`, by its path from include/kavrendol.
std::set<std::string> installed_headers(const fs::path &prefix) {
    std::set<std::string> headers;
    const fs::path root = prefix / "include/kavrendol";
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            headers.insert(fs::relative(entry.path(), root).generic_string());
        }
    }
    return headers;
}

// Each source of the fonts and the canvas compiled alone by `compiler` with the
// plainest flags (-std=c++17 -I.), from the repository root: none of them needs a
// definition from the build.
testing::AssertionResult compile_sources_plainly(const std::string &compiler, const fs::path &objects) {
    fs::create_directories(objects);
    for (const char *folder : {"fonts", "gui"}) {
        for (const auto &entry : fs::directory_iterator(Source / folder)) {
            if (entry.path().extension() != ".cpp") {
                continue;
            }
            const std::string name = std::string(folder) + "/" + entry.path().filename().string();
            testing::AssertionResult ok =
                run("cd " + shell_word(Source) + " && " + compiler + " -std=c++17 -I. -c " + name + " -o " +
                        shell_word(objects / (entry.path().stem().string() + ".o")),
                    objects / (entry.path().stem().string() + ".txt"));
            if (!ok) {
                return ok;
            }
        }
    }
    return testing::AssertionSuccess();
}

// `source` built by `compiler` with -std=c++17 and pkg-config's flags for the
// package `module` in `prefix`, nothing else.
testing::AssertionResult build_plainly(const std::string &compiler, const fs::path &prefix, const fs::path &source,
                                       const fs::path &program, const std::string &module = "kavrendol") {
    return run(compiler + " -std=c++17 " + shell_word(source) + " -o " + shell_word(program) + " $(PKG_CONFIG_PATH=" +
                   shell_word(prefix / "lib/pkgconfig") + " pkg-config --cflags --libs " + module + ")",
               Work / "logs" / (program.filename().string() + ".txt"));
}

// The example built the same way.
testing::AssertionResult build_example_plainly(const std::string &compiler, const fs::path &prefix,
                                               const fs::path &program, const std::string &example = "clock") {
    return build_plainly(compiler, prefix, Source / "examples" / example / (example + ".cpp"), program);
}

// A Pi's lgpio pretended in `pi` (the stand-in's header, a library of stubs built
// by `compiler`), for the builds on the real lgpio.
testing::AssertionResult pretend_lgpio(const fs::path &pi, const std::string &compiler) {
    fs::create_directories(pi / "include");
    fs::create_directories(pi / "lib");
    fs::copy_file(Source / "sim/include/lgpio.h", pi / "include/lgpio.h", fs::copy_options::overwrite_existing);
    std::ofstream(pi / "stubs.cpp") << "#include \"lgpio.h\"\n"
                                       "int lgGpiochipOpen(int) { return 0; }\n"
                                       "int lgGpioClaimInput(int, int, int) { return 0; }\n"
                                       "int lgGpioClaimOutput(int, int, int, int) { return 0; }\n"
                                       "int lgGpioRead(int, int) { return 0; }\n"
                                       "int lgGpioWrite(int, int, int) { return 0; }\n"
                                       "int lgSpiOpen(int, int, int, int) { return 0; }\n"
                                       "int lgSpiWrite(int, const char *, int count) { return count; }\n"
                                       "int lgSpiClose(int) { return 0; }\n"
                                       "int lgI2cOpen(int, int, int) { return 0; }\n"
                                       "int lgTxPwm(int, int, float, float, int, int) { return 0; }\n"
                                       "void lguSleep(double) {}\n";
    return run(compiler + " -shared -fPIC -Wl,-soname,liblgpio.so.1 -I " + shell_word(pi / "include") + " -o " +
                   shell_word(pi / "lib/liblgpio.so") + " " + shell_word(pi / "stubs.cpp"),
               Work / "logs" / (pi.filename().string() + ".txt"));
}

// The shell command that runs `command` (a program and its arguments) on the
// stand-in from `folder` in virtual time, with `settings` and no other KVSIM_
// setting of the test's environment. Every run is bounded in wall time: one whose
// frames never come (a broken push) is ended after 120 s, and the test fails with
// its output. (The clock redraws when the wall clock's second turns, so its run in
// virtual time is not bounded by the stand-in's clock.)
std::string on_the_stand_in(const fs::path &folder, const std::string &settings, const std::string &command) {
    return "cd " + shell_word(folder) +
           " && timeout -k 5 120 env $(env | sed -n 's/^\\(KVSIM_[A-Z_]*\\)=.*/-u \\1/p') KVSIM_VIRTUAL_TIME=1 " +
           settings + " " + command;
}

// Runs `program` on the stand-in for two frames in virtual time from `folder`,
// each frame written turned upright as frame-N.png there.
testing::AssertionResult run_two_frames(const fs::path &program, const Temporary_folder &folder) {
    return run(on_the_stand_in(folder.path(), "KVSIM_FRAMES=2 KVSIM_VIEW_ROTATE=90 KVSIM_PNG=" +
                                                  shell_word(folder / "frame-{frame}.png"),
                               shell_word(program)),
               folder / "output.txt");
}

// An upright frame written by run_two_frames, as a panel image for the references.
Panel_image upright_frame(const Temporary_folder &folder, int n) {
    std::vector<uint16_t> upright;
    int w = 0, h = 0;
    const std::string path = folder / ("frame-" + std::to_string(n) + ".png");
    EXPECT_TRUE(sim::read_png(path, upright, w, h)) << path;
    if (w != 320 || h != 240) {
        ADD_FAILURE() << path << " is " << w << " x " << h;
        return {};
    }
    Panel_image panel(upright.size());
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            panel[static_cast<std::size_t>(319 - x) * 240 + y] = upright[static_cast<std::size_t>(y) * 320 + x];
        }
    }
    return panel;
}

// Counts of the colours a clock frame should hold: the greeting in red, the time in
// black (its smooth digits' edges in greys), the date in green, the frame around
// them in blue, on white.
void expect_clock_frame(const Panel_image &frame) {
    int red = 0, black = 0, green = 0, blue = 0, white = 0;
    for (const uint16_t c : frame) {
        red += c == 0xF800;
        black += c == 0x0000;
        green += c == 0x07E0;
        blue += c == 0x001F;
        white += c == 0xFFFF;
        const bool grey = c != 0x0000 && c != 0xFFFF && (c >> 11) == (c & 0x1F) && ((c >> 6) & 0x1F) == (c >> 11);
        black += grey;
    }
    EXPECT_GT(red, 100);
    EXPECT_GT(black, 300);
    EXPECT_GT(green, 300);
    EXPECT_GT(blue, 1000);
    EXPECT_EQ(red + black + green + blue + white, 240 * 320);
}

// A sprite frame: the ball in red with its white outline over the stripes of the
// pattern and the caption in yellow, nothing else.
void expect_sprite_frame(const Panel_image &frame) {
    int red = 0, white = 0, yellow = 0, stripes = 0;
    for (const uint16_t c : frame) {
        red += c == 0xF800;
        white += c == 0xFFFF;
        yellow += c == 0xFFE0;
        stripes += c == 0x2945 || c == 0x4A69 || c == 0x6B4D || c == 0x8C51;
    }
    EXPECT_GT(red, 300);
    EXPECT_GT(white, 50);
    EXPECT_GT(yellow, 100);
    EXPECT_EQ(red + white + yellow + stripes, 240 * 320);
}

TEST(Install, OnTheStandInTheExampleBuildsOnThePackageAndRunsAndTheDemoFindsItsPicture) {
    const fs::path prefix = Work / "sim-prefix";
    ASSERT_TRUE(build_and_install(Work / "sim-build", prefix, "-DKV_LGPIO=SIM"));
    for (const char *path : {"bin/kavrendol", "libexec/kavrendol/kavrendol", "share/kavrendol/fruits8.bmp",
                             "include/kavrendol/gui/lcd_gui.h", "include/kavrendol/board/lcd_2inch.h",
                             "include/kavrendol/fonts/font24.h", "lib/cmake/kavrendol/kavrendolConfig.cmake",
                             "lib/pkgconfig/kavrendol.pc", "share/doc/kavrendol/LICENSE",
                             "share/doc/kavrendol/LICENSE-Bitstream-Vera.txt", "share/doc/kavrendol/LICENSE-OFL-1.1.txt"}) {
        EXPECT_TRUE(fs::exists(prefix / path)) << path;
    }
    // The public headers and only they, each complete on its own; and no compile
    // definition handed to programs built on the package. The picture module is
    // built whenever libpng is found, as here (the stand-in needs it too).
    EXPECT_TRUE(fs::exists(prefix / "lib/libkavrendol-picture.a"));
    EXPECT_TRUE(fs::exists(prefix / "lib/pkgconfig/kavrendol-picture.pc"));
    EXPECT_EQ(installed_headers(prefix), expected_headers(prefix));
    EXPECT_FALSE(fs::exists(prefix / "include/kavrendol/gui/bmp_format.h"));
    for (const std::string &header : installed_headers(prefix)) {
        EXPECT_TRUE(run(shell_word(KV_CXX_COMPILER) + " -std=c++17 -fsyntax-only -I " +
                            shell_word(prefix / "include/kavrendol") + " -x c++ " +
                            shell_word(prefix / "include/kavrendol" / header),
                        Work / "logs/header-alone.txt"))
            << header;
    }
    EXPECT_EQ(File_text(prefix / "lib/pkgconfig/kavrendol.pc").find("-D"), std::string::npos);
    EXPECT_EQ(File_text(prefix / "lib/cmake/kavrendol/kavrendolTargets.cmake").find("COMPILE_DEFINITIONS"),
              std::string::npos);
    EXPECT_TRUE(compile_sources_plainly(shell_word(KV_CXX_COMPILER), Work / "plain-pc"));

    // find_package(kavrendol) and the namespaced targets.
    ASSERT_TRUE(build_example(Work / "clock-cmake", prefix.string()));
    {
        const Temporary_folder folder;
        ASSERT_TRUE(run_two_frames(Work / "clock-cmake/clock", folder));
        expect_clock_frame(upright_frame(folder, 1));
        expect_clock_frame(upright_frame(folder, 2));
    }

    // The sprite the same way: its second frame is the ball's first move.
    ASSERT_TRUE(build_example(Work / "sprite-cmake", prefix.string(), "sprite"));
    {
        const Temporary_folder folder;
        ASSERT_TRUE(run_two_frames(Work / "sprite-cmake/sprite", folder));
        expect_sprite_frame(upright_frame(folder, 2));
    }

    // A program of one's own that calls lgpio itself (a button, a lamp): the
    // stand-in's lgpio.h comes with the package, through lgpio::lgpio and through
    // pkg-config, as the real one does on a board.
    EXPECT_TRUE(fs::exists(prefix / "include/kavrendol-sim/lgpio.h"));
    const auto button_runs = [&](const fs::path &program) {
        const Temporary_folder folder;
        EXPECT_TRUE(run(on_the_stand_in(folder.path(), "KVSIM_TRACE=trace.txt", shell_word(program)),
                        folder / "output.txt"));
        EXPECT_NE(File_text(folder / "output.txt").find("button 0\n"), std::string::npos) << program;
        EXPECT_NE(File_text(folder / "trace.txt").find("lgGpioWrite(0, 27, 1) = 0"), std::string::npos) << program;
    };
    ASSERT_TRUE(build_project(Work / "button-cmake", prefix.string(), Source / "tests/data/button"));
    button_runs(Work / "button-cmake/button");

    // pkg-config, where it is installed, with the plainest flags.
    if (std::system("command -v pkg-config >/dev/null") == 0) {
        const fs::path button = Work / "button-pkg-config";
        ASSERT_TRUE(build_plainly(shell_word(KV_CXX_COMPILER), prefix, Source / "tests/data/button/button.cpp", button));
        button_runs(button);
        const auto build_with_pkg_config = [&](const std::string &example) {
            const fs::path program = Work / (example + "-pkg-config");
            EXPECT_TRUE(build_example_plainly(shell_word(KV_CXX_COMPILER), prefix, program, example));
            return program;
        };
        const Temporary_folder folder;
        ASSERT_TRUE(run_two_frames(build_with_pkg_config("clock"), folder));
        expect_clock_frame(upright_frame(folder, 2));
        const Temporary_folder sprite_folder;
        ASSERT_TRUE(run_two_frames(build_with_pkg_config("sprite"), sprite_folder));
        expect_sprite_frame(upright_frame(sprite_folder, 2));
    } else {
        std::cout << "[  NOTE    ] pkg-config is not installed: the pkg-config file goes untried\n";
    }

    // The installed command finds the picture wherever it is started from: the
    // second frame is the picture, not the scene again.
    const Temporary_folder folder;
    ASSERT_TRUE(run_two_frames(prefix / "bin/kavrendol", folder));
    EXPECT_TRUE(Matches_reference(upright_frame(folder, 1), "demo/scene", "installed-frame-1"));
    EXPECT_TRUE(Matches_reference(upright_frame(folder, 2), "demo/picture", "installed-frame-2"));
    EXPECT_NE(File_text(folder / "output.txt").find("open file ./fruits8.bmp sucess"), std::string::npos);
    // Relative paths given to it are the caller's, not the picture's folder's.
    const Temporary_folder caller;
    ASSERT_TRUE(run(on_the_stand_in(caller.path(), "KVSIM_FRAMES=1 KVSIM_PNG='frame-{frame}.png' KVSIM_TRACE=trace.txt",
                                    shell_word(prefix / "bin/kavrendol")),
                    caller / "output.txt"));
    EXPECT_TRUE(fs::exists(caller / "frame-1.png"));
    EXPECT_TRUE(fs::exists(caller / "trace.txt"));
    EXPECT_FALSE(fs::exists(prefix / "share/kavrendol/frame-1.png"));
}

// Built with its picture module, the package gives kavrendol::picture: the
// slideshow example builds on it out of the tree and shows a folder's pictures on
// the stand-in, a PNG and the demo's BMP, each fitted to the whole canvas.
TEST(Install, WithPicturesTheSlideshowBuildsOnThePackageAndShowsAFoldersPictures) {
    const fs::path prefix = Work / "picture-prefix";
    ASSERT_TRUE(build_and_install(Work / "picture-build", prefix, "-DKV_LGPIO=SIM -DKV_BUILD_PICTURE=ON"));
    EXPECT_TRUE(fs::exists(prefix / "include/kavrendol/picture/picture.h"));
    const std::string cmake = shell_word(KV_CMAKE);
    const fs::path build = Work / "slideshow-cmake";
    fs::remove_all(build);
    ASSERT_TRUE(run(cmake + " -S " + shell_word(Source / "examples/slideshow") + " -B " + shell_word(build) +
                        " -DCMAKE_CXX_COMPILER=" + shell_word(KV_CXX_COMPILER) + " -DCMAKE_PREFIX_PATH=" + shell_word(prefix),
                    Work / "logs/slideshow-configure.txt"));
    ASSERT_TRUE(run(cmake + " --build " + shell_word(build), Work / "logs/slideshow-build.txt"));

    const Temporary_folder folder;
    const fs::path pictures = folder / "pictures";
    fs::create_directories(pictures);
    ASSERT_TRUE(sim::write_png(pictures / "1-red.png", std::vector<uint16_t>(240 * 320, 0xF800), 90));
    fs::copy_file(Source / "assets/fruits8.bmp", pictures / "2-fruits.bmp");
    ASSERT_TRUE(run(on_the_stand_in(folder.path(),
                                    "KVSIM_FRAMES=2 KVSIM_PNG_ROTATE=90 KVSIM_PNG=" + shell_word(folder / "frame-{frame}.png"),
                                    shell_word(build / "slideshow") + " pictures 2"),
                    folder / "output.txt"));
    const Panel_image red = upright_frame(folder, 1);
    EXPECT_EQ(std::count(red.begin(), red.end(), uint16_t{0xF800}), 240 * 320);
    EXPECT_TRUE(Matches_reference(upright_frame(folder, 2), "demo/picture", "slideshow-frame-2"));
    EXPECT_NE(File_text(folder / "output.txt").find("slideshow of pictures, 2 s a picture"),
              std::string::npos);

    // pkg-config's kavrendol-picture links the module, its decoders and the rest.
    if (std::system("command -v pkg-config >/dev/null") == 0) {
        const fs::path program = Work / "slideshow-pkg-config";
        ASSERT_TRUE(build_plainly(shell_word(KV_CXX_COMPILER), prefix, Source / "examples/slideshow/slideshow.cpp",
                                  program, "kavrendol-picture"));
        const Temporary_folder again;
        fs::create_directories(again / "pictures");
        fs::copy_file(Source / "assets/fruits8.bmp", again / "pictures/fruits.bmp");
        ASSERT_TRUE(run(on_the_stand_in(again.path(),
                                        "KVSIM_FRAMES=1 KVSIM_VIEW_ROTATE=90 KVSIM_PNG=" + shell_word(again / "frame-{frame}.png"),
                                        shell_word(program) + " pictures 2"),
                        again / "output.txt"));
        EXPECT_TRUE(Matches_reference(upright_frame(again, 1), "demo/picture", "slideshow-pkg-config-frame-1"));
    }
}

// A Pi's lgpio pretended in a prefix of its own (the stand-in's header, a library
// of stubs): found through CMAKE_PREFIX_PATH, header and library, linked by the
// installed board layer, and found again by the package when the example is built.
TEST(Install, TheRealLgpioIsFoundInAPrefixGivenInCmakePrefixPath) {
    const fs::path pi = Work / "pretend-pi";
    ASSERT_TRUE(pretend_lgpio(pi, shell_word(KV_CXX_COMPILER)));

    const fs::path prefix = Work / "real-prefix";
    ASSERT_TRUE(build_and_install(Work / "real-build", prefix, "-DKV_LGPIO=REAL -DCMAKE_PREFIX_PATH=" + shell_word(pi)));
    EXPECT_EQ(File_text(Work / "real-build/backend.txt"), "lgpio\n");
    const std::string cache = File_text(Work / "real-build/CMakeCache.txt");
    EXPECT_NE(cache.find("LGPIO_INCLUDE_DIR:PATH=" + (pi / "include").string()), std::string::npos);
    EXPECT_NE(cache.find("LGPIO_LIBRARY:FILEPATH=" + (pi / "lib/liblgpio.so").string()), std::string::npos);
    EXPECT_FALSE(fs::exists(prefix / "lib/libkavrendol-sim.so"));

    // Without the prefix the package says what it misses (where the system has no
    // lgpio of its own); with it the example links lgpio.
    if (!fs::exists("/usr/include/lgpio.h") && !fs::exists("/usr/local/include/lgpio.h")) {
        EXPECT_FALSE(build_example(Work / "clock-real-missing", prefix.string()));
        EXPECT_NE(File_text(Work / "logs/clock-real-missing-configure.txt").find("needs lgpio"), std::string::npos);
    }
    ASSERT_TRUE(build_example(Work / "clock-real", prefix.string() + ";" + pi.string()));
    ASSERT_TRUE(run("readelf -d " + shell_word(Work / "clock-real/clock") + " | grep -q 'NEEDED.*liblgpio.so.1'",
                    Work / "logs/clock-real-needed.txt"));
}

// The package for a 32-bit board (armhf, Debian's cross compiler) on a pretended
// lgpio: each source of the fonts and the canvas compiles alone with the plainest
// flags, and a program builds on the installed package with -std=c++17 and
// pkg-config's flags alone. Skipped where the cross compiler is not installed
// (make test-arm installs it).
TEST(Install, ForArmhfTheSourcesAndAProgramOnThePackageBuildWithThePlainestFlags) {
    const std::string compiler = "arm-linux-gnueabihf-g++";
    if (std::system(("command -v " + compiler + " >/dev/null").c_str()) != 0) {
        GTEST_SKIP() << compiler << " is not installed (make test-arm installs it)";
    }
    if (std::system("command -v pkg-config >/dev/null") != 0) {
        GTEST_SKIP() << "pkg-config is not installed";
    }
    EXPECT_TRUE(compile_sources_plainly(compiler, Work / "plain-armhf"));

    const fs::path pi = Work / "pretend-pi-armhf";
    ASSERT_TRUE(pretend_lgpio(pi, compiler));
    const fs::path prefix = Work / "armhf-prefix";
    ASSERT_TRUE(build_and_install(Work / "armhf-build", prefix,
                                  "-DKV_LGPIO=REAL -DCMAKE_TOOLCHAIN_FILE=" +
                                      shell_word(Source / "cmake/toolchain-arm-linux-gnueabihf.cmake") +
                                      " -DCMAKE_PREFIX_PATH=" + shell_word(pi),
                                  ""));
    EXPECT_EQ(installed_headers(prefix), expected_headers(prefix));
    const fs::path program = Work / "clock-armhf";
    ASSERT_TRUE(build_example_plainly(compiler, prefix, program));
    EXPECT_TRUE(run("readelf -h " + shell_word(program) + " | grep -q 'Machine:.*ARM$'", Work / "logs/clock-armhf-elf.txt"));
}

}  // namespace
