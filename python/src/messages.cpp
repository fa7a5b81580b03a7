// The capture swaps the C library's `stdout` for a memory stream: glibc keeps
// stdout an ordinary variable for exactly this, and the library's printf and puts
// write through it.
#include "python/src/messages.h"

#include <cstdlib>

Message_capture::Message_capture() {
    std::fflush(stdout);
    memory_ = open_memstream(&text_, &size_);
    if (memory_ != nullptr) {
        saved_ = stdout;
        stdout = memory_;
    }
}

Message_capture::~Message_capture() { finish(); }

std::vector<std::string> Message_capture::finish() {
    std::vector<std::string> lines;
    if (memory_ == nullptr) {
        return lines;
    }
    stdout = saved_;
    std::fclose(memory_);
    memory_ = nullptr;
    std::string line;
    for (std::size_t i = 0; i < size_; ++i) {
        const char c = text_[i];
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    std::free(text_);
    text_ = nullptr;
    size_ = 0;
    return lines;
}
