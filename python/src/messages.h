#pragma once
// What the library prints while a call runs, taken instead of written: the C++
// calls report range errors and refusals as lines on standard output, and the
// module turns those lines into Python exceptions (and the rest into log records)
// after the call.
#include <cstdio>
#include <string>
#include <vector>

// Redirects the C library's standard output into memory while it lives. Not for
// use on two threads at once: the module's library lock (library_lock.h) is held.
class Message_capture {
public:
    Message_capture();
    ~Message_capture();
    Message_capture(const Message_capture &) = delete;
    Message_capture &operator=(const Message_capture &) = delete;

    // Ends the capture and returns the lines printed, without their "\r\n".
    std::vector<std::string> finish();

private:
    std::FILE *saved_ = nullptr;
    std::FILE *memory_ = nullptr;
    char *text_ = nullptr;
    std::size_t size_ = 0;
};
