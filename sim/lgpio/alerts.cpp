// Alerts: edges on lines claimed for them, debounced and watched on the
// stand-in's clock, reported as the library reports them: to the line's callback
// and the samples callback, from the library's own thread, and to the line's
// notification as 16-byte records.
#include "sim/lgpio/state.h"

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>

namespace sim {
namespace {

// The library's alert thread: it runs each batch of callbacks handed to it while
// the caller waits, so that a program sees its callbacks happen inside the pause
// (or the call) in which their edges fell, as on a board. It is never joined: a
// callback may end the process.
struct Alert_thread {
    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> job;
    bool has_job = false;
    pthread_t id{};

    void run() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return has_job; });
            std::function<void()> now = std::move(job);
            lock.unlock();
            now();
            lock.lock();
            has_job = false;
            changed.notify_all();
        }
    }

    // Runs `f` on the thread and waits for it; on the thread itself (a callback
    // that pauses), at once.
    void call(std::function<void()> f) {
        if (pthread_equal(pthread_self(), id)) {
            f();
            return;
        }
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return !has_job; });
        job = std::move(f);
        has_job = true;
        changed.notify_all();
        changed.wait(lock, [this] { return !has_job; });
    }
};

Alert_thread *The_alert_thread = nullptr;

lgGpioAlertsFunc_t Samples_callback = nullptr;
void *Samples_userdata = nullptr;

// The reports made and not yet delivered, in the order of their timestamps.
std::vector<lgGpioAlert_t> &ready() {
    static std::vector<lgGpioAlert_t> reports;
    return reports;
}

bool Delivering = false;

// A report's timestamp: the kernel's monotonic clock, in ns, as it was when the
// double started, plus the stand-in's clock at `at`.
uint64_t timestamp(double at) {
    static const uint64_t origin = [] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
    }();
    return origin + static_cast<uint64_t>(std::llround(at * 1e9));
}

void make_report(int gpio, int level, double at) {
    const Line &l = state().lines[gpio];
    const int chip = l.owner >= 0 ? state().handles[l.owner].chip : 0;
    lgGpioAlert_t a{};
    a.report.timestamp = timestamp(at);
    a.report.chip = static_cast<uint8_t>(chip);
    a.report.gpio = static_cast<uint8_t>(gpio);
    a.report.level = static_cast<uint8_t>(level);
    a.report.flags = 0;
    a.nfyHandle = l.notification;
    ready().push_back(a);
}

// A level reported: the watchdog waits for the next quiet spell.
void report_level(int gpio, int level, double at) {
    Line &l = state().lines[gpio];
    make_report(gpio, level, at);
    l.watchdog_due = l.watchdog_us > 0 ? at + l.watchdog_us * 1e-6 : Never;
}

}  // namespace

// The alert thread, made when the first callback is due: a program that uses no
// callback (the panel's demo) runs without it. Where no thread can be made (an
// address-space limit), the callbacks run on the caller's thread instead.
void start_library_threads() {
    if (The_alert_thread != nullptr) {
        return;
    }
    auto *thread = new (std::nothrow) Alert_thread;  // for the life of the process
    if (thread == nullptr) {
        return;
    }
    pthread_attr_t attributes;
    pthread_t id;
    const bool made = pthread_attr_init(&attributes) == 0 && pthread_attr_setstacksize(&attributes, 256 * 1024) == 0 &&
                      pthread_create(&id, &attributes,
                                     [](void *t) -> void * {
                                         static_cast<Alert_thread *>(t)->run();
                                         return nullptr;
                                     },
                                     thread) == 0;
    pthread_attr_destroy(&attributes);
    if (!made) {
        delete thread;
        std::fprintf(stderr, "kvsim: no thread for the alert callbacks (%s): they run on the program's thread\n",
                     std::strerror(errno));
        return;
    }
    thread->id = id;
    pthread_detach(id);
    The_alert_thread = thread;
}

// A level the line settled at: reported when the edge to it is one the claim
// watches. `reported` keeps the level settled last, watched or not.
void settled(int gpio, int level, double at) {
    Line &l = state().lines[gpio];
    const int before = l.reported;
    l.reported = level;
    if (before != level && (l.edges & (level ? LG_RISING_EDGE : LG_FALLING_EDGE)) != 0) {
        report_level(gpio, level, at);
    }
}

void line_edge(int gpio, int before, int after) {
    Line &l = state().lines[gpio];
    if (!l.alert || before == after) {
        return;
    }
    const double now = state().clock;
    if (l.debounce_us > 0) {
        // Settled once it has been stable for the debounce time.
        l.debounce_due = now + l.debounce_us * 1e-6;
        l.debounce_level = after;
    } else {
        settled(gpio, after, now);
    }
}

double next_alert_due() {
    double due = Never;
    for (const Line &l : state().lines) {
        due = std::min({due, l.debounce_due, l.watchdog_due});
    }
    return due;
}

void notify(int handle, const lgGpioReport_t *reports, int count) {
    Handle &h = state().handles[handle];
    if (h.kind != Handle::Kind::notify || h.paused || h.fd < 0) {
        return;
    }
    const auto *bytes = reinterpret_cast<const char *>(reports);
    const std::size_t size = static_cast<std::size_t>(count) * sizeof(lgGpioReport_t);
    // Whole reports only; a pipe that is full loses them, as the library's does.
    if (write(h.fd, bytes, size) < 0) {
        return;
    }
}

void deliver_alerts() {
    State &s = state();
    if (Delivering) {
        return;
    }
    // The debounced levels and the watchdog's timeouts due by now, in time order.
    for (double at = next_alert_due(); at <= s.clock; at = next_alert_due()) {
        for (int gpio = 0; gpio < Header_lines; ++gpio) {
            Line &l = s.lines[gpio];
            if (l.debounce_due == at) {
                l.debounce_due = Never;
                settled(gpio, l.debounce_level, at);
            }
            if (l.watchdog_due == at) {
                l.watchdog_due = Never;  // one report a quiet spell
                make_report(gpio, LG_TIMEOUT, at);
            }
        }
    }
    if (ready().empty()) {
        return;
    }
    std::vector<lgGpioAlert_t> reports;
    reports.swap(ready());
    std::stable_sort(reports.begin(), reports.end(), [](const lgGpioAlert_t &a, const lgGpioAlert_t &b) {
        return a.report.timestamp < b.report.timestamp;
    });
    for (const lgGpioAlert_t &a : reports) {
        if (a.nfyHandle >= 0 && a.nfyHandle < Handle_slots) {
            notify(a.nfyHandle, &a.report, 1);
        }
    }
    // A batch a line, in the order of its first report; then every report to the
    // samples callback.
    std::vector<std::function<void()>> batches;
    std::vector<int> done;
    for (const lgGpioAlert_t &a : reports) {
        const int gpio = a.report.gpio;
        if (std::find(done.begin(), done.end(), gpio) != done.end()) {
            continue;
        }
        done.push_back(gpio);
        const Line &l = s.lines[gpio];
        if (l.callback == nullptr) {
            continue;
        }
        std::vector<lgGpioAlert_t> mine;
        for (const lgGpioAlert_t &b : reports) {
            if (b.report.gpio == gpio) {
                mine.push_back(b);
            }
        }
        batches.push_back([cb = l.callback, data = l.userdata, mine]() mutable {
            cb(static_cast<int>(mine.size()), mine.data(), data);
        });
    }
    if (Samples_callback != nullptr) {
        batches.push_back([cb = Samples_callback, data = Samples_userdata, reports]() mutable {
            cb(static_cast<int>(reports.size()), reports.data(), data);
        });
    }
    if (batches.empty()) {
        return;
    }
    Delivering = true;
    start_library_threads();
    const auto run = [&batches] {
        for (const std::function<void()> &b : batches) {
            b();
        }
    };
    if (The_alert_thread != nullptr) {
        The_alert_thread->call(run);
    } else {
        run();
    }
    Delivering = false;
}

void drive_input(int gpio, int level) {
    if (!valid_line(gpio)) {
        return;
    }
    catch_up();
    Line &l = state().lines[gpio];
    const int before = logical_level(gpio);
    l.driven = level < 0 ? -1 : level != 0;
    const int after = logical_level(gpio);
    if (l.mode != Line::Mode::output) {
        line_edge(gpio, before, after);
        panel_lines_changed();
    }
    deliver_alerts();
}

}  // namespace sim

extern "C" {

int lgGpioSetDebounce(int handle, int gpio, int debounce_us) {
    int result = debounce_us < 0 || debounce_us > LG_MAX_MICS_DEBOUNCE ? LG_BAD_DEBOUNCE_MICS
                                                                       : sim::bad_line(handle, gpio);
    if (result == 0) {
        sim::state().lines[gpio].debounce_us = debounce_us;
    }
    return sim::log_named("lgGpioSetDebounce", result, handle, gpio, debounce_us);
}

int lgGpioSetWatchdog(int handle, int gpio, int watchdog_us) {
    int result = watchdog_us < 0 || watchdog_us > LG_MAX_MICS_WATCHDOG ? LG_BAD_WATCHDOG_MICS
                                                                       : sim::bad_line(handle, gpio);
    if (result == 0) {
        sim::Line &l = sim::state().lines[gpio];
        l.watchdog_us = watchdog_us;
        if (watchdog_us == 0) {
            l.watchdog_due = sim::Never;
        } else if (l.watchdog_due != sim::Never) {
            l.watchdog_due = sim::state().clock + watchdog_us * 1e-6;
        }
    }
    return sim::log_named("lgGpioSetWatchdog", result, handle, gpio, watchdog_us);
}

// Accepted for any line of the chip: nothing checks its claim.
int lgGpioSetAlertsFunc(int handle, int gpio, lgGpioAlertsFunc_t cbf, void *userdata) {
    const int result = sim::bad_line(handle, gpio);
    if (result == 0) {
        sim::state().lines[gpio].callback = cbf;
        sim::state().lines[gpio].userdata = userdata;
    }
    return sim::log_named("lgGpioSetAlertsFunc", result, handle, gpio);
}

void lgGpioSetSamplesFunc(lgGpioAlertsFunc_t cbf, void *userdata) {
    sim::Samples_callback = cbf;
    sim::Samples_userdata = userdata;
    sim::log_named("lgGpioSetSamplesFunc", 0);
}

}  // extern "C"
