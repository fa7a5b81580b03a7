// The examples, programs of one's own on the libraries, as a maker runs them: with
// standard output redirected into a file and the run killed (a board's service
// stopped, a terminal closed), every line the program printed is in the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/demo_run.h"

namespace {

struct Example {
    const char *name;
    const char *path;
    std::vector<std::string> arguments;
};

TEST(Examples, AKilledRunKeepsEveryLineItPrinted) {
    const std::vector<Example> examples = {
        {"clock", KV_CLOCK_PATH, {}},
        {"sprite", KV_SPRITE_PATH, {"8000000"}},
#ifdef KV_SLIDESHOW_PATH
        {"slideshow", KV_SLIDESHOW_PATH, {".", "1"}},
#endif
    };
    for (const Example &example : examples) {
        Demo_setup setup;
        setup.program = example.path;
        setup.arguments = example.arguments;
        // Then killed by SIGKILL, in the pauses of wall time (a program started in
        // qemu-user takes longer to print its first lines).
#ifdef KV_TESTS_IN_EMULATOR
        setup.time_limit = 30;
#else
        setup.time_limit = 3;
#endif
        const Demo_run run = run_demo(0, {{"KVSIM_FRAMES", ""}, {"KVSIM_VIRTUAL_TIME", ""}},
                                      {{"fruits8.bmp", KV_SOURCE_DIR "/assets/fruits8.bmp"}}, false, setup);
        EXPECT_TRUE(run.timed_out) << example.name << " ended by itself: " << run.output << run.errors;
        // Its first lines: the canvas's size and the GPIO chip opened.
        EXPECT_EQ(run.output.rfind("img w*h-320*240", 0), 0u) << example.name << ": " << run.output;
        EXPECT_NE(run.output.find("open pi gpiochip"), std::string::npos) << example.name << ": " << run.output;
    }
}

}  // namespace
