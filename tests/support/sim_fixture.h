#pragma once
// A fresh stand-in for each test: power-on state, calls recorded, virtual time.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "sim/sim.h"

class Sim_test : public testing::Test {
protected:
    void SetUp() override {
        sim::set_recording(true);
        sim::set_virtual_time(true);
        sim::reset();
    }
    void TearDown() override {
        sim::set_recording(false);
        sim::reset();
    }
};


namespace sim {
// Transfers print as "C[2A]" or "D[00 1F ...]" in test failures.
inline void PrintTo(const Transfer &t, std::ostream *os) {
    *os << (t.data ? "D[" : "C[");
    const std::size_t shown = t.bytes.size() < 12 ? t.bytes.size() : 12;
    for (std::size_t i = 0; i < shown; ++i) {
        static const char hex[] = "0123456789ABCDEF";
        *os << (i ? " " : "") << hex[t.bytes[i] >> 4] << hex[t.bytes[i] & 15];
    }
    *os << (shown < t.bytes.size() ? " ... " + std::to_string(t.bytes.size()) + " bytes]" : "]");
}
}  // namespace sim
