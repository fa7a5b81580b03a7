// The benchmark programs' shared main: the program's own messages (printf on
// standard output, as on a board) go to /dev/null, line-buffered as the demo sets
// them, so their cost stays in the figures but not in the report, which is written
// on the original standard output. Heap allocations are counted by replacing
// malloc and friends, which glibc allows; they forward to glibc's own allocator.
#include "bench/common.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <sstream>
#include <streambuf>
#include <vector>

#include <lgpio.h>

#include "board/kv_lgpio.h"
#include "board/lcd_2inch.h"
#include "gui/lcd_gui.h"
#include "sim/sim.h"

extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *pointer, std::size_t size);
void __libc_free(void *pointer);
}

namespace {

// Relaxed: only totals are read, between benchmark loops.
std::atomic<uint64_t> Allocation_total{0};

}  // namespace

extern "C" {

void *malloc(std::size_t size) noexcept {
    Allocation_total.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

void *calloc(std::size_t count, std::size_t size) noexcept {
    Allocation_total.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

void *realloc(void *pointer, std::size_t size) noexcept {
    Allocation_total.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}

void free(void *pointer) noexcept { __libc_free(pointer); }

}  // extern "C"

namespace bench {

uint64_t Allocations() { return Allocation_total.load(std::memory_order_relaxed); }

uint16_t *Demo_canvas() {
    static std::array<uint16_t, std::size_t{Panel_width} * Panel_height> frame{};
    Image_Init(frame.data(), Panel_width, Panel_height, 3);
    return frame.data();
}

void Panel_up() {
    sim::set_virtual_time(true);
    sim::reset();
    Gpio_handle = lgGpiochipOpen(0);
    Lcd_Init();
}

void Push_frames(benchmark::State &state) {
    std::vector<uint16_t> frame(std::size_t{Panel_width} * Panel_height, 0x1234);
    Run(state, [&] { Display(frame.data()); });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 153600);
}

std::string Milliseconds(double seconds) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(seconds < 1e-3 ? 4 : 3) << seconds * 1e3 << " ms";
    return text.str();
}

std::string Percent(double fraction) {
    std::ostringstream text;
    text << std::setprecision(3) << 100 * fraction << " %";
    return text.str();
}

std::string Milliseconds(const Figure &figure) {
    if (figure.repetitions <= 1) {
        return Milliseconds(figure.median);
    }
    return Milliseconds(figure.median) + " (best " + Milliseconds(figure.best) + ")";
}

}  // namespace bench

namespace {

// An output stream buffer over a file descriptor, for the report once standard
// output has been pointed at /dev/null.
class Descriptor_buffer : public std::streambuf {
public:
    explicit Descriptor_buffer(int fd) : fd_(fd) { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
    ~Descriptor_buffer() override { sync(); }

protected:
    int_type overflow(int_type ch) override {
        if (sync() != 0) {
            return traits_type::eof();
        }
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }

    int sync() override {
        const char *from = pbase();
        while (from < pptr()) {
            const ssize_t written = ::write(fd_, from, static_cast<std::size_t>(pptr() - from));
            if (written <= 0) {
                return -1;
            }
            from += written;
        }
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        return 0;
    }

private:
    int fd_;
    std::array<char, 4096> buffer_{};
};

// The console report, keeping each benchmark's CPU time per iteration for the
// summary. With repetitions it shows only the median of each benchmark and keeps
// the fastest repetition beside it: on a shared machine the fastest one is the
// work itself and the median what a typical moment costs.
class Summary_reporter : public benchmark::ConsoleReporter {
public:
    explicit Summary_reporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run> &runs) override {
        std::vector<Run> shown;
        for (const Run &run : runs) {
            if (run.error_occurred) {
                shown.push_back(run);
                continue;
            }
            const double seconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            bench::Figure &figure = results_[run.run_name.str()];
            if (run.run_type == Run::RT_Iteration) {
                figure.best = figure.repetitions == 0 ? seconds : std::min(figure.best, seconds);
                ++figure.repetitions;
                if (run.repetitions <= 1) {
                    figure.median = seconds;
                    shown.push_back(run);
                }
            } else if (run.aggregate_name == "median") {
                figure.median = seconds;
                shown.push_back(run);
            }
        }
        if (!shown.empty()) {
            ConsoleReporter::ReportRuns(shown);
        }
    }
    const bench::Results &results() const { return results_; }

private:
    bench::Results results_;
};

}  // namespace

int main(int argc, char **argv) {
    const int report_fd = ::dup(STDOUT_FILENO);
    const int null_fd = ::open("/dev/null", O_WRONLY);
    if (report_fd < 0 || null_fd < 0 || ::dup2(null_fd, STDOUT_FILENO) < 0) {
        std::perror("bench: cannot set up standard output");
        return 1;
    }
    ::close(null_fd);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Descriptor_buffer report_buffer(report_fd);
    std::ostream report(&report_buffer);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    Summary_reporter reporter(::isatty(report_fd) != 0 ? benchmark::ConsoleReporter::OO_ColorTabular
                                                       : benchmark::ConsoleReporter::OO_Tabular);
    reporter.SetOutputStream(&report);
    reporter.SetErrorStream(&report);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bench::Summary(reporter.results(), report);
    report.flush();
    benchmark::Shutdown();
    return 0;
}
