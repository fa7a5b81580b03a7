#pragma once
// What the cross-built tests cannot do in qemu-user, their emulator: there a
// dynamically linked program's second thread crashes (armhf) or hangs (arm64),
// so a test whose stand-in calls come back on the library's own thread (alert
// callbacks, lgThreadStart, a scenario passing the program's lines on) skips
// there; the PC's make test runs it.
namespace kv_test {

#ifdef KV_TESTS_IN_EMULATOR
inline constexpr bool Second_threads_run = false;
#else
inline constexpr bool Second_threads_run = true;
#endif

inline constexpr const char *No_second_thread =
    "a second thread crashes or hangs in qemu-user; the PC's make test runs this";

}  // namespace kv_test
