// The tests' entry: every test starts from an environment without the stand-in's
// settings (the table's names and any other KVSIM_ one), whatever the shell that
// runs them holds, so an in-process stand-in and every program a test starts read
// only what the test itself sets (and KVSIM_WINDOW=0).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sim/lgpio/setting_table.h"

extern char **environ;

int main(int argc, char **argv) {
    for (const sim::Setting &row : sim::Setting_table) {
        unsetenv(std::string(row.name).c_str());
    }
    std::vector<std::string> others;  // names taken first: unsetenv changes environ
    for (char **e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("KVSIM_", 0) == 0) {
            others.push_back(entry.substr(0, entry.find('=')));
        }
    }
    for (const std::string &name : others) {
        unsetenv(name.c_str());
    }
    // No test opens the window by itself, as a program started with no setting
    // would: each that wants one says so.
    setenv("KVSIM_WINDOW", "0", 1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
