#pragma once
// What every benchmark program shares: the canvas in the demo's rotation, a count
// of heap allocations, the program's own messages kept off the report, and a
// summary that each program prints after its report.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>

namespace bench {

// Time one frame takes on the wire: 153,600 bytes at 8,000,000 bit/s.
inline constexpr double Wire_seconds = 153600 * 8 / 8e6;

// Heap allocations (malloc, calloc, realloc, and so every operator new) since the
// program started.
uint64_t Allocations();

// Runs the benchmark's loop over `work` and reports the heap allocations made
// inside it as "allocs" per iteration (the benchmark library's own, made at the
// loop's start and end, are left out).
template <class Work>
void Run(benchmark::State &state, Work work) {
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = Allocations();
        work();
        allocations += Allocations() - before;
        benchmark::ClobberMemory();
    }
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

// The demo's canvas: a 240 x 320 frame buffer seen in rotation 3 (320 x 240),
// as app/main.cpp sets it up.
uint16_t *Demo_canvas();

// The panel brought up on the stand-in, in virtual time, as at the demo's start:
// GPIO chip 0 opened and the panel initialised.
void Panel_up();

// Pushes one frame of a fixed colour per iteration, with the bytes reported.
void Push_frames(benchmark::State &state);

// CPU seconds per iteration of one benchmark: the median of its repetitions and
// the fastest of them (both the one run when it was not repeated).
struct Figure {
    double median = 0;
    double best = 0;
    int repetitions = 0;
};

// Figures by benchmark name ("BM_x/8").
using Results = std::map<std::string, Figure>;

// Written by each benchmark program: lines printed after the report, from its
// results. Prints nothing for a name that did not run (a filter left it out).
void Summary(const Results &results, std::ostream &out);

// "0.1234 ms" style figure.
std::string Milliseconds(double seconds);

// "0.1234 ms (best 0.1111 ms)", or the one figure when it was not repeated.
std::string Milliseconds(const Figure &figure);

// A fraction as a percentage, "0.0258 %".
std::string Percent(double fraction);

}  // namespace bench
