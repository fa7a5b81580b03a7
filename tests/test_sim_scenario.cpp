// Scenarios (KVSIM_SCENARIO): every kind of step read and its refusals, and whole
// runs of the buttons example driven by one: its own menu.scenario, and each way a
// step fails, with the status and the line that names it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "sim/scenario.h"
#include "tests/support/emulator.h"
#include "tests/support/demo_run.h"

namespace {

// One text holds a step of each kind plus a comment line and a blank line, and the fields of each
// step read from it are checked. A step's fields depend on its kind, so only the ones that kind
// fills are looked at.
TEST(Scenario_steps, EveryKindOfLineIsRead) {
    std::string error;
    const auto steps = sim::read_scenario("# a comment\n"
                                          "\n"
                                          "at 1.5 press 21   # pressed\n"
                                          "at 2 release 21\n"
                                          "at 3 set i2c 1 0x68 2 0x59\n"
                                          "wait frame 3\n"
                                          "wait text chosen: Pictures  \n"
                                          "expect png menu.png 8\n"
                                          "expect png menu.png\n"
                                          "exit\n",
                                          error);
    ASSERT_EQ(error, "");
    // Ten lines give eight steps, as the comment and the blank line make none. This is an ASSERT
    // because the lines below index up to steps[7].
    ASSERT_EQ(steps.size(), 8u);
    using Kind = sim::Scenario_step::Kind;
    EXPECT_EQ(steps[0].kind, Kind::press);
    EXPECT_EQ(steps[0].line, 3);
    EXPECT_EQ(steps[0].at, 1.5);
    EXPECT_EQ(steps[0].number, 21);
    // The kept text stops before the trailing comment and the spaces ahead of it. Failure messages
    // quote a step in this form.
    EXPECT_EQ(steps[0].text, "at 1.5 press 21");
    EXPECT_EQ(steps[1].kind, Kind::release);
    EXPECT_EQ(steps[2].kind, Kind::set_i2c);
    // Hexadecimal and decimal are both read in the same step: 0x68 for the address, 2 for the
    // register.
    EXPECT_EQ(steps[2].address, 0x68);
    EXPECT_EQ(steps[2].reg, 2);
    EXPECT_EQ(steps[2].byte, 0x59);
    EXPECT_EQ(steps[3].kind, Kind::wait_frame);
    EXPECT_EQ(steps[3].number, 3);
    EXPECT_EQ(steps[4].kind, Kind::wait_text);
    // The two spaces at the end of the line are dropped, while the colon and the inner space stay
    // part of the text to wait for.
    EXPECT_EQ(steps[4].string, "chosen: Pictures");
    EXPECT_EQ(steps[5].kind, Kind::expect_png);
    EXPECT_EQ(steps[5].levels, 8);
    // The second expect png gives no LEVELS, which reads as 0.
    EXPECT_EQ(steps[6].levels, 0);
    EXPECT_EQ(steps[7].kind, Kind::exit);
}

// A refused line leaves no steps at all and an error made of the line number, the line in quotes
// and the forms that would do.
TEST(Scenario_steps, ALineThatCannotBeReadIsNamed) {
    const std::map<std::string, std::string> cases = {
        {"at press 21", "line 1: \"at press 21\": use at T press N, at T release N or at T set i2c BUS ADDR REG BYTE "
                        "(T in seconds)"},
        {"at 1 press 54", "line 1: \"at 1 press 54\": use at T press N, at T release N (N a line 0 to 53) or at T "
                          "set i2c BUS ADDR REG BYTE"},
        {"at -1 press 5", "line 1: \"at -1 press 5\": use at T press N, at T release N or at T set i2c BUS ADDR REG "
                          "BYTE (T in seconds)"},
        {"wait frame 0", "line 1: \"wait frame 0\": not a step: use at, wait frame, wait text, expect png or exit"},
        {"expect png a.png 256", "line 1: \"expect png a.png 256\": LEVELS is a whole number from 0 to 255"},
        {"press 21", "line 1: \"press 21\": not a step: use at, wait frame, wait text, expect png or exit"},
        {"exit now", "line 1: \"exit now\": not a step: use at, wait frame, wait text, expect png or exit"},
    };
    for (const auto &c : cases) {
        std::string error;
        EXPECT_TRUE(sim::read_scenario(c.first + "\n", error).empty()) << c.first;
        EXPECT_EQ(error, c.second);
    }
    std::string error;
    sim::read_scenario("exit\n\nat x press 1\n", error);
    EXPECT_EQ(error.rfind("line 3: ", 0), 0u) << error;
}

// The buttons example under a scenario, in virtual time, bounded by KVSIM_SECONDS.
Demo_run run_menu(const std::string &scenario, std::map<std::string, std::string> environment = {}) {
    Demo_setup setup;
    setup.program = KV_BUTTONS_PATH;
    setup.time_limit = 120;
    // The scenario is captured by copy, so the callback does not depend on the caller's string.
    // The temporary stream closes at the end of the statement, so the file is complete when the
    // callback returns. Its name must match KVSIM_SCENARIO below.
    setup.prepare = [scenario](const std::string &dir) { std::ofstream(dir + "/test.scenario") << scenario; };
    // emplace leaves a key that is already there alone, so a value passed in by the test wins over
    // these. An empty KVSIM_FRAMES counts as unset.
    environment.emplace("KVSIM_FRAMES", "");
    environment.emplace("KVSIM_SECONDS", "120");
    environment.emplace("KVSIM_BUTTONS", "21,20,16");
    environment.emplace("KVSIM_SCENARIO", "test.scenario");
    return run_demo(0, environment, {}, false, setup);
}

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, not an error.
std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Scenario_run, TheButtonsExamplesOwnScenarioHolds) {
    // The skip has to stand in the test body itself, since GTEST_SKIP returns from the function it
    // is in.
    if (!kv_test::Second_threads_run) {
        GTEST_SKIP() << kv_test::No_second_thread;
    }
    const Demo_run run = run_menu(read_text(KV_SOURCE_DIR "/examples/buttons/menu.scenario"));
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    // The two lines must be next to each other and in this order, so another choice printed
    // between them fails the test.
    EXPECT_NE(run.output.find("chosen: Settings\nchosen: Pictures\n"), std::string::npos) << run.output;
    // The presses are in the trace on the clock.
    int presses = 0;
    for (const std::string &line : run.trace) {
        // The comparison adds 0 or 1. The line must both start with "button " and contain "
        // pressed at ", so other button lines add nothing.
        presses += line.rfind("button ", 0) == 0 && line.find(" pressed at ") != std::string::npos;
    }
    EXPECT_EQ(presses, 5);
}

TEST(Scenario_run, EachFailureEndsTheRunWithStatus3AndItsLine) {
    if (!kv_test::Second_threads_run) {
        GTEST_SKIP() << kv_test::No_second_thread;
    }
    // Status 3 means a step failed during the run; 2 means the scenario could not be read.
    struct Case {
        const char *what;
        std::string scenario;
        int status;
        std::string said;
    };
    const Case cases[] = {
        {"text never printed", "at 1 press 16\nat 1.1 release 16\nwait text chosen: About\nexit\n", 3,
         "kvsim: KVSIM_SCENARIO: line 3 failed: wait text chosen: About: the run ended before it held\n"},
        {"a press of no button", "at 0.5 press 5\nexit\n", 3,
         "kvsim: KVSIM_SCENARIO: line 1 failed: at 0.5 press 5: no KVSIM_BUTTONS button on line 5\n"},
        {"no such I2C device", "wait frame 1\nat 1 set i2c 1 0x68 0 1\nexit\n", 3,
         "kvsim: KVSIM_SCENARIO: line 2 failed: at 1 set i2c 1 0x68 0 1: no KVSIM_I2C device at bus 1 address 0x68\n"},
        {"a PNG that cannot be read", "wait frame 1\nexpect png missing.png\nexit\n", 3,
         "kvsim: KVSIM_SCENARIO: line 2 failed: expect png missing.png: cannot read missing.png as a PNG\n"},
        {"a step that cannot be read: the run never starts", "wait frame 1\nwait for it\n", 2,
         "kvsim: KVSIM_SCENARIO: test.scenario, line 2: \"wait for it\": not a step: use at, wait frame, wait text, "
         "expect png or exit\n"},
    };
    for (const Case &c : cases) {
        const Demo_run run = run_menu(c.scenario);
        ASSERT_FALSE(run.timed_out) << c.what;
        EXPECT_EQ(run.status, c.status) << c.what;
        // The whole of standard error is compared, so a second message would fail the case too.
        EXPECT_EQ(run.errors, c.said) << c.what;
    }
}

// What the panel shows against a PNG the run itself wrote, and against it with
// a pixel changed: within the levels asked, or the count of pixels that differ.
TEST(Scenario_run, ExpectPngComparesWhatThePanelShows) {
    if (!kv_test::Second_threads_run) {
        GTEST_SKIP() << kv_test::No_second_thread;
    }
    // The reference picture is written with the view turned by 90, which makes it 320 x 240.
    const Demo_run first = run_menu("wait frame 1\nexit\n", {{"KVSIM_PNG", "menu.png"}, {"KVSIM_VIEW_ROTATE", "90"}});
    ASSERT_EQ(first.status, 0) << first.errors;
    const std::string png = first.directory + "/menu.png";
    // Same turn and no LEVELS, so no difference is allowed.
    const Demo_run same = run_menu("wait frame 1\nexpect png " + png + "\nexit\n", {{"KVSIM_VIEW_ROTATE", "90"}});
    EXPECT_EQ(same.status, 0) << same.errors;
    // Without the turn the panel shows 240 x 320, and the step fails on the size, not on a count
    // of pixels.
    const Demo_run turned = run_menu("wait frame 1\nexpect png " + png + "\nexit\n");
    EXPECT_EQ(turned.status, 3);
    EXPECT_NE(turned.errors.find("is 320 x 240, the panel shown 240 x 320"), std::string::npos) << turned.errors;
    // The press of 20 brings a second frame, and waiting for it keeps the comparison from seeing
    // the first one again. The expect step is the fifth line.
    const Demo_run moved = run_menu("wait frame 1\nat 1 press 20\nat 1.1 release 20\nwait frame 2\nexpect png " + png +
                                        " 8\nexit\n",
                                    {{"KVSIM_VIEW_ROTATE", "90"}});
    EXPECT_EQ(moved.status, 3);
    EXPECT_NE(moved.errors.find("line 5 failed: expect png " + png + " 8: "), std::string::npos) << moved.errors;
    EXPECT_NE(moved.errors.find(" pixels differ by more than 8 levels (the first at "), std::string::npos);
}

// A benchmark, not a check: a minute of scenario with 100 presses, in virtual time.
TEST(Scenario_run, AMinuteWithAHundredPressesInVirtualTime) {
    if (!kv_test::Second_threads_run) {
        GTEST_SKIP() << kv_test::No_second_thread;
    }
    std::string scenario = "wait frame 1\n";
    for (int i = 0; i < 100; ++i) {
        char step[96];
        std::snprintf(step, sizeof step, "at %.2f press %d\nat %.2f release %d\n", 0.5 + i * 0.59, 20 + (i % 2),
                      0.7 + i * 0.59, 20 + (i % 2));
        scenario += step;
    }
    // The text names no entry, so it does not matter which one the hundred presses leave selected.
    scenario += "at 60 press 16\nat 60.1 release 16\nwait text chosen:\nexit\n";
    const auto start = std::chrono::steady_clock::now();
    const Demo_run run = run_menu(scenario);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(run.status, 0) << run.errors;
    // The time is printed and not checked, so a slow machine does not fail the test.
    std::printf("[  MEASURE ] 60 s of scenario, 100 presses: %.3f s of wall time\n", took);
}

}  // namespace
