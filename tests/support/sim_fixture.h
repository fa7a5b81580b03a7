#pragma once
// A fresh stand-in for each test: power-on state, calls recorded, virtual time.
#include <gtest/gtest.h>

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

// The bytes of a transfer list flattened, for compact expectations.
inline sim::Transfer command(std::initializer_list<uint8_t> bytes) { return {false, bytes}; }
inline sim::Transfer data(std::initializer_list<uint8_t> bytes) { return {true, bytes}; }
