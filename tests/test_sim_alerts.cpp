// The stand-in's alerts: edges a device outside drives on a line claimed for
// them, on the clock, reported to the line's callback from the library's own
// thread, to the samples callback and to a notification; debounce and watchdog.
#include <lgpio.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "sim/sim.h"
#include "tests/support/emulator.h"
#include "tests/support/sim_table.h"

namespace {

struct Seen {
    std::vector<lgGpioAlert_t> reports;
    std::vector<int> batches;  // the size of each batch
    bool other_thread = true;
    std::thread::id main = std::this_thread::get_id();
};

void record(int n, lgGpioAlert_p alerts, void *data) {
    Seen &seen = *static_cast<Seen *>(data);
    seen.batches.push_back(n);
    seen.reports.insert(seen.reports.end(), alerts, alerts + n);
    seen.other_thread = seen.other_thread && std::this_thread::get_id() != seen.main;
}

// Nanoseconds between two reports' timestamps.
double apart(const lgGpioAlert_t &a, const lgGpioAlert_t &b) {
    return static_cast<double>(b.report.timestamp - a.report.timestamp);
}

TEST_F(Stand_in, EdgesReachTheCallbackFromTheLibrarysThreadOnTheClock) {
    if (!kv_test::Second_threads_run) {
        GTEST_SKIP() << kv_test::No_second_thread;
    }
    Seen seen;
    chip();
    ASSERT_EQ(lgGpioClaimAlert(0, LG_SET_PULL_UP, LG_BOTH_EDGES, 21, -1), 0);
    ASSERT_EQ(lgGpioSetAlertsFunc(0, 21, record, &seen), 0);
    sim::drive_input(21, 0);  // a button to ground pressed
    ASSERT_EQ(seen.reports.size(), 1u);  // before drive_input returns
    EXPECT_EQ(lgGpioRead(0, 21), 0);
    lguSleep(0.25);
    sim::drive_input(21, -1);  // released: the pull-up
    ASSERT_EQ(seen.reports.size(), 2u);
    EXPECT_TRUE(seen.other_thread);
    EXPECT_EQ(seen.reports[0].report.gpio, 21);
    EXPECT_EQ(seen.reports[0].report.chip, 0);
    EXPECT_EQ(seen.reports[0].report.level, 0);
    EXPECT_EQ(seen.reports[1].report.level, 1);
    EXPECT_EQ(seen.reports[0].report.flags, 0);
    EXPECT_EQ(seen.reports[0].nfyHandle, -1);
    EXPECT_DOUBLE_EQ(apart(seen.reports[0], seen.reports[1]), 0.25e9);
    // The same level again is no edge; a line claimed for one edge sees only it.
    sim::drive_input(21, 1);
    EXPECT_EQ(seen.reports.size(), 2u);
    lgGpioClaimAlert(0, 0, LG_RISING_EDGE, 20, -1);
    lgGpioSetAlertsFunc(0, 20, record, &seen);
    sim::drive_input(20, 1);
    sim::drive_input(20, 0);
    ASSERT_EQ(seen.reports.size(), 3u);
    EXPECT_EQ(seen.reports[2].report.gpio, 20);
    EXPECT_EQ(seen.reports[2].report.level, 1);
    // Active low: the level reported is the logical one.
    lgGpioClaimAlert(0, LG_SET_ACTIVE_LOW, LG_BOTH_EDGES, 16, -1);
    lgGpioSetAlertsFunc(0, 16, record, &seen);
    sim::drive_input(16, 1);
    ASSERT_EQ(seen.reports.size(), 4u);
    EXPECT_EQ(seen.reports[3].report.level, 0);
}

// A level is reported once it has been stable for the debounce time, stamped
// then; a bounce shorter than that is no report.
TEST_F(Stand_in, DebounceReportsALevelStableForItsTime) {
    if (!kv_test::Second_threads_run) {
        GTEST_SKIP() << kv_test::No_second_thread;
    }
    Seen seen;
    chip();
    lgGpioClaimAlert(0, LG_SET_PULL_UP, LG_BOTH_EDGES, 21, -1);
    lgGpioSetAlertsFunc(0, 21, record, &seen);
    ASSERT_EQ(lgGpioSetDebounce(0, 21, 10000), 0);  // 10 ms
    sim::drive_input(21, 0);
    lguSleep(0.003);
    sim::drive_input(21, 1);  // a bounce
    lguSleep(0.002);
    sim::drive_input(21, 0);
    lguSleep(0.005);
    EXPECT_TRUE(seen.reports.empty());
    lguSleep(0.1);
    ASSERT_EQ(seen.reports.size(), 1u);  // delivered inside the pause, at 15 ms
    EXPECT_EQ(seen.reports[0].report.level, 0);
    sim::drive_input(21, 1);
    sim::drive_input(21, 0);  // back before the debounce time: the level reported stands
    lguSleep(0.1);
    EXPECT_EQ(seen.reports.size(), 1u);
}

// After an edge, each quiet spell as long as the watchdog's time gives one
// report of level 2, stamped the last report's time plus that time.
TEST_F(Stand_in, WatchdogReportsEachQuietSpellOnce) {
    if (!kv_test::Second_threads_run) {
        GTEST_SKIP() << kv_test::No_second_thread;
    }
    Seen seen;
    chip();
    lgGpioClaimAlert(0, LG_SET_PULL_UP, LG_BOTH_EDGES, 21, -1);
    lgGpioSetAlertsFunc(0, 21, record, &seen);
    ASSERT_EQ(lgGpioSetWatchdog(0, 21, 100000), 0);  // 100 ms
    lguSleep(0.5);
    EXPECT_TRUE(seen.reports.empty());  // no edge yet: no watchdog
    sim::drive_input(21, 0);
    lguSleep(0.5);
    ASSERT_EQ(seen.reports.size(), 2u);
    EXPECT_EQ(seen.reports[1].report.level, LG_TIMEOUT);
    EXPECT_DOUBLE_EQ(apart(seen.reports[0], seen.reports[1]), 0.1e9);
    sim::drive_input(21, 1);
    lguSleep(0.05);
    sim::drive_input(21, 0);  // within the time: no timeout between
    lguSleep(0.15);
    ASSERT_EQ(seen.reports.size(), 5u);
    EXPECT_EQ(seen.reports[3].report.level, 0);
    EXPECT_EQ(seen.reports[4].report.level, LG_TIMEOUT);
}

// The reports also go to the line's notification, 16 bytes each, and to the
// samples callback; a paused notification gets none.
TEST_F(Stand_in, ReportsGoToTheNotificationAndTheSamplesCallback) {
    if (!kv_test::Second_threads_run) {
        GTEST_SKIP() << kv_test::No_second_thread;
    }
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    chip();
    const int nfy = lgNotifyOpenInBand(ends[1]);
    ASSERT_EQ(nfy, 1);
    Seen samples;
    lgGpioSetSamplesFunc(record, &samples);
    lgGpioClaimAlert(0, 0, LG_BOTH_EDGES, 21, nfy);
    sim::drive_input(21, 1);
    lgGpioReport_t got[2] = {};
    ASSERT_EQ(read(ends[0], got, sizeof got), 16);
    EXPECT_EQ(got[0].gpio, 21);
    EXPECT_EQ(got[0].level, 1);
    ASSERT_EQ(samples.reports.size(), 1u);
    EXPECT_EQ(samples.reports[0].nfyHandle, nfy);
    lgNotifyPause(nfy);
    sim::drive_input(21, 0);
    EXPECT_EQ(read(ends[0], got, sizeof got), -1);
    EXPECT_EQ(samples.reports.size(), 2u);
    lgGpioSetSamplesFunc(nullptr, nullptr);
    lgNotifyClose(nfy);
    close(ends[0]);
    close(ends[1]);
}

}  // namespace
