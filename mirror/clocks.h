#pragma once
// The clocks the mirror paces itself by and reports with, in seconds.

// Monotonic wall time.
double Mirror_now();
// CPU time of the calling thread.
double Mirror_thread_cpu();
// CPU time of the whole process, user and system.
double Mirror_process_cpu();
