// A scenario run on the stand-in's clock: timed presses and register writes,
// waits for frames and printed text, comparisons of what the panel shows with
// a PNG, and the run's end with its status.
#include "sim/scenario.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "sim/lgpio/double.h"
#include "sim/lgpio/listener.h"
#include "sim/watch/panel_picture.h"
#include "sim/watch/png_file.h"

namespace sim {
namespace {

// The status of a run whose step failed, and of one whose scenario cannot be read.
constexpr int Failed_status = 3;
constexpr int Unreadable_status = 2;

// The whole word must be a finite number of zero or more: "1.5s" fails because strtod stops at the
// s, and "1e999" fails through errno. `value` is overwritten even when the result is false, so
// callers use it after a true result.
bool parse_number(const std::string &word, double &value) {
    char *end = nullptr;
    errno = 0;
    value = std::strtod(word.c_str(), &end);
    return !word.empty() && end != nullptr && *end == '\0' && errno == 0 && std::isfinite(value) && value >= 0;
}

// Base 0 also reads a leading 0 as octal, so 010 gives 8 and 08 is refused at the 8. A word too
// long for a long comes back as its largest or smallest value and falls to the range check.
// `value` is left alone on failure.
bool parse_whole(const std::string &word, int &value, int most) {
    char *end = nullptr;
    const long v = std::strtol(word.c_str(), &end, 0);  // 0x68 and 104 alike
    if (word.empty() || *end != '\0' || v < 0 || v > most) {
        return false;
    }
    value = static_cast<int>(v);
    return true;
}

// The program's standard output, read through a pipe by a thread of its own that
// passes every byte on to where it went and keeps the lines for `wait text`.
class Printed_lines {
public:
    bool start() {
        int ends[2];
        if (pipe(ends) != 0) {
            return false;
        }
        // Text still in the stdio buffer has to go out before descriptor 1 is replaced, or it
        // would come out of the pipe as if printed later.
        std::fflush(stdout);
        out_ = dup(STDOUT_FILENO);
        if (out_ < 0 || dup2(ends[1], STDOUT_FILENO) < 0) {
            close(ends[0]);
            close(ends[1]);
            return false;
        }
        // Descriptor 1 now holds the pipe's write end, so this second handle is not needed. `in_`
        // is set last and tells drain() that the pipe is in place.
        close(ends[1]);
        in_ = ends[0];
        std::thread([this] { pass_on(); }).detach();
        return true;
    }

    // Whether a line printed so far (up to the last call) contains `text`; the
    // program's buffered output is written out first.
    bool seen(const std::string &text) {
        // Brings text printed just before this call into `text_`. drain() has released the mutex
        // by the time it returns, which matters because std::mutex cannot be locked twice by one
        // thread.
        drain();
        std::lock_guard<std::mutex> lock(mutex_);
        // The search starts at the beginning of the kept text and uses nothing up, so one printed
        // line can satisfy two waits for the same text.
        if (text_.find(text) != std::string::npos) {
            return true;
        }
        return false;
    }

    // Everything printed has reached the real standard output.
    void drain() {
        if (in_ < 0) {
            return;
        }
        std::fflush(stdout);
        // FIONREAD gives the bytes the reader thread has not yet taken. 1000 looks with pauses of
        // 100 microseconds bound this wait to roughly a tenth of a second plus overhead, so a
        // stalled reader cannot hold the run here for good.
        for (int i = 0; i < 1000; ++i) {
            int waiting = 0;
            if (ioctl(in_, FIONREAD, &waiting) != 0 || waiting == 0) {
                break;
            }
            usleep(100);
        }
        std::lock_guard<std::mutex> lock(mutex_);  // the last read passed on
    }

private:
    // Body of the reader thread. It blocks in read, retries when a signal interrupts it, and ends
    // at end of file or on another error.
    void pass_on() {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(in_, buffer, sizeof buffer);
            if (n <= 0) {
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                return;
            }
            // Held over both the write and the append, so whoever takes the mutex sees a chunk
            // either not begun or handled in full.
            std::lock_guard<std::mutex> lock(mutex_);
            // write may take less than it is offered: if 1000 of 4096 bytes go out, the next round
            // offers the remaining 3096 from offset 1000.
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = write(out_, buffer + done, static_cast<std::size_t>(n - done));
                if (w <= 0) {
                    break;
                }
                done += w;
            }
            text_.append(buffer, static_cast<std::size_t>(n));
            // Lines already matched need not be kept whole: only the last one may grow.
            const std::size_t last = text_.rfind('\n');
            // Past 1,048,576 bytes everything up to the last newline is dropped. The unfinished
            // line stays, so a text split over two reads can still match; without a newline
            // nothing is dropped.
            if (text_.size() > 1 << 20 && last != std::string::npos) {
                text_.erase(0, last + 1);
            }
        }
    }

    int in_ = -1, out_ = -1;
    std::mutex mutex_;
    std::string text_;
};

// Runs the steps in order, with `next_` at the one to run or wait for. Events of the double come
// in through advance(m) and timed callbacks through advance(). The run ends in finish(), from an
// exit step or a failure, or in program_ended() when the process exits first.
class Scenario : public Listener {
public:
    Scenario(std::vector<Scenario_step> steps, const Settings &settings)
        : steps_(std::move(steps)), rotate_(settings.png_rotate) {}

    // Standard output is redirected just when some step waits for text, and one Printed_lines
    // serves them all. If the pipe cannot be set up, `printed_` stays null and such a step never
    // holds.
    void start() {
        for (const Scenario_step &s : steps_) {
            if (s.kind == Scenario_step::Kind::wait_text && !printed_) {
                printed_ = std::make_unique<Printed_lines>();
                if (!printed_->start()) {
                    printed_.reset();
                }
            }
        }
    }

    // Every event of the double moves the scenario on (the double exists by then).
    void frame(const Moment &m) override { advance(m); }
    void clock_ran(const Moment &m, bool) override { advance(m); }
    void transfer(const Moment &m, const Wire_transfer &) override { advance(m); }
    void lines(const Moment &m) override { advance(m); }
    void wires(const Moment &m) override { advance(m); }

    void advance(const Moment &m) {
        frames_ = m.frames;
        // finish() clears The_scenario, so `done_` is tested too: a finished scenario must not
        // register a second handler.
        if (The_scenario == nullptr && !done_) {
            // Registered once the double is whole, so that it runs before the
            // double and the views are taken down at the process's end.
            The_scenario = this;
            // atexit takes a plain function without captures, which is why the object is reached
            // through the static pointer.
            std::atexit([] {
                if (The_scenario != nullptr) {
                    The_scenario->program_ended();
                }
            });
        }
        advance();
    }

    // The steps that can run now, in order, until one must wait.
    void advance() {
        // A step may itself cause an event that calls back into here. `busy_` turns that inner
        // call away, and the outer loop carries on with the following steps.
        if (busy_ || done_) {
            return;
        }
        busy_ = true;
        while (next_ < steps_.size()) {
            const Scenario_step &s = steps_[next_];
            using Kind = Scenario_step::Kind;
            if (s.kind == Kind::press || s.kind == Kind::release || s.kind == Kind::set_i2c) {
                // Times are absolute and the order of the lines still rules: "at 2 press 5"
                // followed by "at 1 release 5" does both at 2 s, since the second is already due
                // when its turn comes.
                if (clock() < s.at) {
                    if (!scheduled_) {
                        scheduled_ = true;
                        // Both flags are settled before schedule() is called: a callback that
                        // found `busy_` still set would return without running the step. The
                        // return below skips the common clearing at the end for the same reason.
                        busy_ = false;
                        schedule(s.at, [this] {
                            // An event may have run the step before this callback arrives. The
                            // flag then kept the next timed step from being scheduled, and the
                            // call to advance() does it now.
                            scheduled_ = false;
                            advance();
                        });
                        return;
                    }
                    break;
                }
                if (s.kind == Kind::set_i2c) {
                    if (!set_i2c_register(s.bus, s.address, s.reg, s.byte)) {
                        fail(s, "no KVSIM_I2C device at bus " + std::to_string(s.bus) + " address " +
                                    hex(s.address));
                    }
                } else if (!press_button(s.number, s.kind == Kind::press)) {
                    fail(s, "no KVSIM_BUTTONS button on line " + std::to_string(s.number));
                }
            } else if (s.kind == Kind::wait_frame) {
                // Counts from the start of the run, not from the previous step: after "wait frame
                // 10", "wait frame 12" holds two frames later, or at once if 12 have already
                // passed.
                if (frames_ < static_cast<uint64_t>(s.number)) {
                    break;
                }
            } else if (s.kind == Kind::wait_text) {
                // Printing does not wake the scenario by itself; the text is looked for again at
                // the next event or callback.
                if (printed_ == nullptr || !printed_->seen(s.string)) {
                    break;
                }
            } else if (s.kind == Kind::expect_png) {
                expect_png(s);
            } else {
                // Set before finish(), so events that arrive while the run is being ended start no
                // more steps.
                done_ = true;
                finish(0);
            }
            // Reached by steps that held: a waiting step leaves the loop above, and fail() and
            // finish() do not return.
            ++next_;
        }
        busy_ = false;
    }

private:
    static std::string hex(int v) {
        char text[8];
        std::snprintf(text, sizeof text, "0x%02X", v);
        return text;
    }

    // What the panel shows, turned as the PNGs are, against the file.
    void expect_png(const Scenario_step &s) {
        std::vector<uint16_t> want;
        int w = 0, h = 0;
        if (!read_png(s.string, want, w, h)) {
            fail(s, "cannot read " + s.string + " as a PNG");
        }
        // The size check must come before the comparison: `want` is indexed by w * h below, and
        // turn_to_rgb is given no size for the buffer it fills.
        if (w != turned_width(rotate_) || h != turned_height(rotate_)) {
            fail(s, s.string + " is " + std::to_string(w) + " x " + std::to_string(h) + ", the panel shown " +
                        std::to_string(turned_width(rotate_)) + " x " + std::to_string(turned_height(rotate_)));
        }
        std::vector<uint8_t> got(static_cast<std::size_t>(w) * h * 3);
        turn_to_rgb(shown().data(), rotate_, got.data());
        long differ = 0;
        std::string first;
        for (int i = 0; i < w * h; ++i) {
            const uint16_t c = want[static_cast<std::size_t>(i)];
            // Splits the RGB565 value into channels before widening them: 0xFC00 gives red 31,
            // green 32 and blue 0.
            const int expected[3] = {expand5(c >> 11), expand6((c >> 5) & 0x3F), expand5(c & 0x1F)};
            const uint8_t *g = &got[static_cast<std::size_t>(i) * 3];
            bool off = false;
            for (int k = 0; k < 3; ++k) {
                // The tolerance holds for each channel alone: with 8 levels, differences of 8, 8
                // and 8 pass, while 9, 0 and 0 do not.
                off = off || std::abs(g[k] - expected[k]) > s.levels;
            }
            // Counts every pixel that is off but describes the first. In a picture 240 wide, index
            // 485 is reported as 5,2.
            if (off && differ++ == 0) {
                first = " (the first at " + std::to_string(i % w) + "," + std::to_string(i / w) + ": " +
                        std::to_string(g[0]) + "," + std::to_string(g[1]) + "," + std::to_string(g[2]) +
                        " where the PNG has " + std::to_string(expected[0]) + "," + std::to_string(expected[1]) +
                        "," + std::to_string(expected[2]) + ")";
            }
        }
        if (differ != 0) {
            fail(s, std::to_string(differ) + " pixels differ by more than " + std::to_string(s.levels) + " levels" +
                        first);
        }
    }

    // Callers depend on this not returning: expect_png goes on to use the sizes it has just
    // refused otherwise.
    [[noreturn]] void fail(const Scenario_step &s, const std::string &why) {
        std::fprintf(stderr, "kvsim: KVSIM_SCENARIO: line %d failed: %s: %s\n", s.line, s.text.c_str(), why.c_str());
        done_ = true;
        finish(Failed_status);
    }

    [[noreturn]] void finish(int status) {
        if (printed_) {
            printed_->drain();
        }
        // Cleared so that the exit handler, if ending the run leads to it, does not report a step
        // as unfinished.
        The_scenario = nullptr;
        end_run(status);
    }

    // The process ends (the program returned or exited, or a run limit came)
    // before the scenario's end: the step it waited for failed.
    void program_ended() {
        The_scenario = nullptr;
        // A scenario whose steps have all run needs no exit step: the process then keeps its own
        // exit status.
        if (done_ || next_ >= steps_.size()) {
            return;
        }
        const Scenario_step &s = steps_[next_];
        std::fprintf(stderr, "kvsim: KVSIM_SCENARIO: line %d failed: %s: the run ended before it held\n", s.line,
                     s.text.c_str());
        if (printed_) {
            printed_->drain();
        }
        finish_outputs();
        // exit() must not be called again from an exit handler. _exit skips the remaining handlers
        // and the stdio flush, so the outputs are finished before it.
        _exit(Failed_status);
    }

    static Scenario *The_scenario;
    std::vector<Scenario_step> steps_;
    int rotate_ = 0;
    std::size_t next_ = 0;
    uint64_t frames_ = 0;
    bool busy_ = false, done_ = false, scheduled_ = false;
    std::unique_ptr<Printed_lines> printed_;
};

Scenario *Scenario::The_scenario = nullptr;

}  // namespace

// On a bad line `error` is set and the list comes back empty. An empty scenario also gives an
// empty list, so callers must test `error`, which has to be empty on entry because it is not
// cleared here.
std::vector<Scenario_step> read_scenario(const std::string &text, std::string &error) {
    std::vector<Scenario_step> steps;
    std::istringstream in(text);
    std::string line;
    using Kind = Scenario_step::Kind;
    // Blank and comment lines are counted too, so the numbers in messages match the file.
    for (int number = 1; std::getline(in, line); ++number) {
        // A # starts a comment anywhere on the line, so the text of a `wait text` step cannot
        // contain one.
        const std::string written = line.substr(0, line.find('#'));
        std::istringstream words(written);
        std::vector<std::string> w;
        for (std::string word; words >> word;) {
            w.push_back(word);
        }
        if (w.empty()) {
            continue;
        }
        Scenario_step s{};
        s.line = number;
        s.text = written.substr(written.find_first_not_of(" \t"));
        s.text = s.text.substr(0, s.text.find_last_not_of(" \t\r") + 1);
        const auto bad = [&](const std::string &why) {
            error = "line " + std::to_string(number) + ": \"" + s.text + "\": " + why;
            return std::vector<Scenario_step>{};
        };
        if (w[0] == "at") {
            if (w.size() < 3 || !parse_number(w[1], s.at)) {
                return bad("use at T press N, at T release N or at T set i2c BUS ADDR REG BYTE (T in seconds)");
            }
            if ((w[2] == "press" || w[2] == "release") && w.size() == 4 && parse_whole(w[3], s.number, 53)) {
                s.kind = w[2] == "press" ? Kind::press : Kind::release;
            } else if (w[2] == "set" && w.size() == 8 && w[3] == "i2c" && parse_whole(w[4], s.bus, 255) &&
                       parse_whole(w[5], s.address, 0x7F) && parse_whole(w[6], s.reg, 255) &&
                       parse_whole(w[7], s.byte, 255)) {
                s.kind = Kind::set_i2c;
            } else {
                return bad("use at T press N, at T release N (N a line 0 to 53) or at T set i2c BUS ADDR REG BYTE");
            }
        } else if (w[0] == "wait" && w.size() == 3 && w[1] == "frame" && parse_whole(w[2], s.number, 1 << 30) &&
                   s.number > 0) {
            s.kind = Kind::wait_frame;
        } else if (w[0] == "wait" && w.size() >= 3 && w[1] == "text") {
            s.kind = Kind::wait_text;
            // Taken from the line rather than from the split words, so spaces inside the text are
            // kept: "wait text a  b" looks for "a  b" with both spaces. The first "text" in the
            // line is the keyword, since "wait" does not contain it.
            const std::size_t at = written.find("text") + 4;
            s.string = written.substr(written.find_first_not_of(" \t", at));
            s.string = s.string.substr(0, s.string.find_last_not_of(" \t\r") + 1);
        } else if (w[0] == "expect" && (w.size() == 3 || w.size() == 4) && w[1] == "png") {
            s.kind = Kind::expect_png;
            s.string = w[2];
            // Without the fourth word `levels` keeps its default. The path is a single word, so it
            // cannot contain spaces.
            if (w.size() == 4 && !parse_whole(w[3], s.levels, 255)) {
                return bad("LEVELS is a whole number from 0 to 255");
            }
        } else if (w[0] == "exit" && w.size() == 1) {
            s.kind = Kind::exit;
        } else {
            return bad("not a step: use at, wait frame, wait text, expect png or exit");
        }
        steps.push_back(s);
    }
    return steps;
}

void scenario_start(const Settings &settings) {
    if (settings.scenario_path.empty()) {
        return;
    }
    std::ifstream in(settings.scenario_path);
    if (!in) {
        std::fprintf(stderr, "kvsim: KVSIM_SCENARIO: cannot read %s: %s\n", settings.scenario_path.c_str(),
                     std::strerror(errno));
        // _exit does not flush stdio, so anything still buffered is written out first.
        std::fflush(nullptr);
        _exit(Unreadable_status);
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    std::vector<Scenario_step> steps = read_scenario(text.str(), error);
    if (!error.empty()) {
        std::fprintf(stderr, "kvsim: KVSIM_SCENARIO: %s, %s\n", settings.scenario_path.c_str(), error.c_str());
        std::fflush(nullptr);
        _exit(Unreadable_status);
    }
    // Static because the listener calls, the scheduled callbacks and the exit handler use the
    // object long after this function has returned.
    static Scenario scenario(std::move(steps), settings);
    add_listener(scenario);
    scenario.start();
}

}  // namespace sim
