// The settings of what a person watches: KVSIM_WINDOW, KVSIM_ZOOM, KVSIM_TERM and
// KVSIM_GIF, what each takes and the one line for a value it cannot use.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "sim/lgpio/setting_table.h"

namespace {

// Each row states both window and zoom, so a row about one setting also checks that the other
// keeps its default: false and 2. A refused value gives those same defaults.
struct Case {
    const char *name;
    const char *value;
    bool window;
    int zoom;
    const char *message;  // standard error: empty when the value is taken
};

// Every setting unset, whatever the environment of the test run holds.
void unset_all() {
    // Names come from the settings table, so a row added there is cleared here too.
    for (const sim::Setting &row : sim::Setting_table) {
        unsetenv(std::string(row.name).c_str());
    }
}

TEST(Watch_settings, EachValueIsTakenOrNamedInOneLine) {
    unset_all();
    // The zoom rows test both ends of 1 to 16 and their neighbours 0 and 17. The last value is
    // 2^64, one more than an unsigned 64-bit integer holds, and must be refused like the others.
    const Case cases[] = {
        {"KVSIM_WINDOW", "1", true, 2, ""},
        {"KVSIM_WINDOW", "on", true, 2, ""},
        {"KVSIM_WINDOW", "no", false, 2, ""},
        {"KVSIM_WINDOW", "maybe", false, 2,
         "kvsim: KVSIM_WINDOW=\"maybe\" ignored: use 1 or 0, yes or no, true or false, on or off\n"},
        {"KVSIM_ZOOM", "1", false, 1, ""},
        {"KVSIM_ZOOM", "16", false, 16, ""},
        {"KVSIM_ZOOM", "17", false, 2, "kvsim: KVSIM_ZOOM=\"17\" ignored: use a whole number from 1 to 16\n"},
        {"KVSIM_ZOOM", "0", false, 2, "kvsim: KVSIM_ZOOM=\"0\" ignored: use a whole number from 1 to 16\n"},
        {"KVSIM_ZOOM", "2.5", false, 2, "kvsim: KVSIM_ZOOM=\"2.5\" ignored: use a whole number from 1 to 16\n"},
        {"KVSIM_ZOOM", "18446744073709551616", false, 2,
         "kvsim: KVSIM_ZOOM=\"18446744073709551616\" ignored: use a whole number from 1 to 16\n"},
    };
    for (const Case &c : cases) {
        // Set for one read only: a KVSIM_WINDOW left at "on" would make the zoom rows, which
        // expect no window, fail.
        setenv(c.name, c.value, 1);
        // Capture starts before the read because the refusal is printed during it.
        testing::internal::CaptureStderr();
        const sim::Settings s = sim::read_settings();
        const std::string said = testing::internal::GetCapturedStderr();
        unsetenv(c.name);
        EXPECT_EQ(s.window, c.window) << c.name << "=" << c.value;
        EXPECT_EQ(s.zoom, c.zoom) << c.name << "=" << c.value;
        EXPECT_EQ(said, c.message) << c.name << "=" << c.value;
    }
}

TEST(Watch_settings, PathsAreTakenAsGivenAndNothingIsOnByDefault) {
    unset_all();
    // Read before anything is set, to see the defaults.
    const sim::Settings none = sim::read_settings();
    EXPECT_FALSE(none.window);
    EXPECT_TRUE(none.term_path.empty());
    EXPECT_TRUE(none.gif_path.empty());
    setenv("KVSIM_TERM", "/dev/pts/7", 1);
    // The braces must come back unchanged: reading the settings does not expand {frame}.
    setenv("KVSIM_GIF", "run-{frame}.gif", 1);
    const sim::Settings s = sim::read_settings();
    unsetenv("KVSIM_TERM");
    unsetenv("KVSIM_GIF");
    EXPECT_EQ(s.term_path, "/dev/pts/7");
    EXPECT_EQ(s.gif_path, "run-{frame}.gif");
}

}  // namespace
