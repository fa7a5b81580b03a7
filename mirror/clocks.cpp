// The mirror's clocks (mirror/clocks.h).
#include "mirror/clocks.h"

#include <sys/resource.h>

#include <ctime>

namespace {
double Seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    // 2 s and 500000000 ns give 2.5.
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
}  // namespace

// Counts from an unspecified start, so only differences between readings mean anything.
double Mirror_now() { return Seconds(CLOCK_MONOTONIC); }
// Readings compare only within one thread.
double Mirror_thread_cpu() { return Seconds(CLOCK_THREAD_CPUTIME_ID); }
double Mirror_process_cpu() { return Seconds(CLOCK_PROCESS_CPUTIME_ID); }
