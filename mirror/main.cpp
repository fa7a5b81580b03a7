// kavrendol-mirror: an X display or a framebuffer shown live on the panel.
//
// Two threads: the source's thread waits for the source to change, copies one
// whole picture of it and paints the panel's frame from it, while the panel's
// thread (this one, the only one calling the library) pushes the frame before it
// on the wire. The source's thread paints the next frame only once the panel's
// has taken the last one, so a source changing faster than the wire carries has
// its pictures between dropped whole: every frame sent is one picture.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/kv_namespace.h"
#include "mirror/clocks.h"
#include "mirror/fb_source.h"
#include "mirror/options.h"
#include "mirror/render.h"
#include "mirror/view.h"
#include "mirror/wire.h"
#include "mirror/x_source.h"

namespace {

constexpr std::size_t Frame_pixels = std::size_t{kv::Panel_width} * kv::Panel_height;

volatile sig_atomic_t Stop_signal = 0;
extern "C" void Note_stop(int sig) { Stop_signal = sig; }

// A pipe whose reading end poll() waits on; writes never block.
struct Wakeup {
    int fds[2] = {-1, -1};
    bool open() {
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
            return false;
        }
        return true;
    }
    void ring() const {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = write(fds[1], &byte, 1);
    }
    void drain() const {
        char bytes[64];
        while (read(fds[0], bytes, sizeof bytes) > 0) {
        }
    }
};

// What the two threads share.
struct Handoff {
    std::mutex lock;
    std::vector<uint16_t> pending = std::vector<uint16_t>(Frame_pixels, 0);  // the newest frame painted
    bool ready = false;       // pending holds a frame the panel has not taken
    double ready_at = 0;      // when it was painted
    std::atomic<bool> stop{false};
    std::atomic<bool> lost{false};
    std::string lost_why;     // written before `lost` is set
    Wakeup to_panel;          // a frame is ready, or the source is lost
    Wakeup to_source;         // the frame was taken, or stop
    std::atomic<double> source_cpu{0};   // CPU seconds copying the source
    std::atomic<double> picture_cpu{0};  // CPU seconds scaling and converting
};
Handoff *Shared = nullptr;

void Add(std::atomic<double> &total, double seconds) {
    double was = total.load();
    while (!total.compare_exchange_weak(was, was + seconds)) {
    }
}

// The X connection broke in the source's thread: the panel's thread finishes and
// ends the process; this thread, inside the X library, waits for that.
void Source_lost(const std::string &why) {
    Shared->lost_why = why;
    Shared->lost = true;
    Shared->to_panel.ring();
    for (;;) {
        pause();
    }
}

void Source_thread(Mirror_source &source, const Mirror_view &view, bool dither, double fps) {
    Handoff &h = *Shared;
    Mirror_render render;
    render.init(view, dither);
    std::vector<uint16_t> frame(Frame_pixels, 0);
    render.clear_border(frame.data());
    std::vector<Mirror_rect> changed;
    const int fd = source.descriptor();
    const double tick = 1 / fps;
    double next_tick = 0;
    for (;;) {
        if (h.stop) {
            return;
        }
        bool slot_free = false;
        {
            std::lock_guard<std::mutex> guard(h.lock);
            slot_free = !h.ready;
        }
        const double now = Mirror_now();
        const bool news = fd >= 0 ? source.has_changes() : now >= next_tick;
        if (slot_free && news) {
            if (fd < 0) {
                next_tick = std::max(next_tick + tick, now);
            }
            changed.clear();
            const double cpu0 = Mirror_thread_cpu();
            const Capture_result result = source.capture(changed);
            const double cpu1 = Mirror_thread_cpu();
            Add(h.source_cpu, cpu1 - cpu0);
            if (result == Capture_result::gone) {
                h.lost_why = source.why();
                h.lost = true;
                h.to_panel.ring();
                return;
            }
            if (result == Capture_result::unchanged) {
                continue;
            }
            bool painted = false;
            for (const Mirror_rect &r : changed) {
                Mirror_rect shown;
                if (view.touched(r, shown)) {
                    if (!render.paint(source.rgb(), source.width(), shown, frame.data())) {
                        std::fprintf(stderr, "kavrendol-mirror: no memory to scale the picture; this change is left out\n");
                    }
                    painted = true;
                }
            }
            Add(h.picture_cpu, Mirror_thread_cpu() - cpu1);
            if (painted) {
                std::lock_guard<std::mutex> guard(h.lock);
                std::copy(frame.begin(), frame.end(), h.pending.begin());
                h.ready = true;
                h.ready_at = Mirror_now();
                h.to_panel.ring();
            }
            continue;
        }
        pollfd fds[2] = {{h.to_source.fds[0], POLLIN, 0}, {fd, POLLIN, 0}};
        int timeout = -1;
        if (fd < 0 && slot_free) {
            timeout = static_cast<int>(std::ceil(std::max(0.0, next_tick - now) * 1000));
        }
        poll(fds, fd >= 0 ? 2 : 1, timeout);
        h.to_source.drain();
    }
}

std::string Stats_line(const Mirror_counts &was, const Mirror_counts &now, double seconds, double cpu,
                       double source_cpu, double picture_cpu) {
    const uint64_t frames = now.frames - was.frames;
    const uint64_t bytes = now.bytes - was.bytes;
    char line[256];
    std::snprintf(line, sizeof line,
                  "mirror: %.1f frames/s, %llu bytes/frame, wire %.1f %% of the time, "
                  "cpu %.1f %% of a core (source %.1f, picture %.1f, panel %.1f)",
                  static_cast<double>(frames) / seconds,
                  static_cast<unsigned long long>(frames > 0 ? bytes / frames : 0),
                  100 * (now.wire - was.wire) / seconds, 100 * cpu / seconds, 100 * source_cpu / seconds,
                  100 * picture_cpu / seconds, 100 * (now.panel_cpu - was.panel_cpu) / seconds);
    return line;
}

std::string Overlay_text(const Mirror_counts &was, const Mirror_counts &now, double seconds, double cpu) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f fps %.0f%%", static_cast<double>(now.frames - was.frames) / seconds,
                  100 * cpu / seconds);
    return text;
}

std::unique_ptr<Mirror_source> Open_source(const Mirror_options &o, std::string &why) {
    using Source = Mirror_options::Source;
    if (o.source == Source::x) {
        return Mirror_open_x(o.display, why);
    }
    if (o.source == Source::framebuffer) {
        return Mirror_open_framebuffer(o.fb_path, o.fb_width, o.fb_height, o.fb_bits, why);
    }
    const char *display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0' && Mirror_x_built()) {
        return Mirror_open_x("", why);
    }
    return Mirror_open_framebuffer("/dev/fb0", 0, 0, 0, why);
}

}  // namespace

int main(int argc, char **argv) {
    Mirror_options options;
    const int parsed = Mirror_parse_options(argc, argv, options);
    if (parsed != 0) {
        return parsed == 2 ? 0 : 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::signal(SIGPIPE, SIG_IGN);

    // The source first: a display that cannot be read leaves the panel alone.
    std::string why;
    std::unique_ptr<Mirror_source> source = Open_source(options, why);
    if (!source) {
        std::fprintf(stderr, "kavrendol-mirror: %s\n", why.c_str());
        return 1;
    }
    Mirror_view view;
    if (!view.init(options, source->width(), source->height(), why)) {
        std::fprintf(stderr, "kavrendol-mirror: %s\n", why.c_str());
        return 1;
    }
    // Never destroyed: the source's thread may still use it while the process
    // ends from inside a library call (the stand-in's window closed).
    Shared = new Handoff;
    Handoff &handoff = *Shared;
    if (!handoff.to_panel.open() || !handoff.to_source.open()) {
        std::fprintf(stderr, "kavrendol-mirror: cannot make a pipe: %s\n", std::strerror(errno));
        return 1;
    }

    if (kv::Lgpio_export() != 0) {
        std::fprintf(stderr, "kavrendol-mirror: no GPIO chip could be opened, so the panel cannot be driven\n");
        return 1;
    }
    Mirror_wire wire;
    wire.start(options, view);

    // Ctrl-C, SIGTERM and SIGHUP are taken only while the panel's thread waits, so
    // a frame on the wire is always finished; the source's thread never takes them.
    sigset_t stops;
    sigemptyset(&stops);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&stops, sig);
        struct sigaction action {};
        action.sa_handler = Note_stop;
        sigemptyset(&action.sa_mask);
        sigaction(sig, &action, nullptr);
    }
    sigset_t waiting;
    pthread_sigmask(SIG_BLOCK, &stops, &waiting);
    sigdelset(&waiting, SIGINT);
    sigdelset(&waiting, SIGTERM);
    sigdelset(&waiting, SIGHUP);

    Mirror_x_on_lost(Source_lost);
    std::thread source_thread(Source_thread, std::ref(*source), std::cref(view), options.dither, options.fps);

    std::vector<uint16_t> latest(Frame_pixels, 0);
    bool have_frame = false;
    double last_change = Mirror_now();
    const bool counting = options.stats || options.overlay;
    double period_start = Mirror_now();
    double period_cpu = Mirror_process_cpu();
    double period_source = 0;
    double period_picture = 0;
    Mirror_counts period_counts;
    bool overlay_changed = false;
    int status = 0;
    for (;;) {
        if (Stop_signal != 0) {
            break;
        }
        if (handoff.lost) {
            std::fprintf(stderr, "kavrendol-mirror: %s\n", handoff.lost_why.c_str());
            status = 1;
            break;
        }
        double now = Mirror_now();
        const bool wire_free = now >= wire.next_send();
        bool take = false;
        bool faster = false;
        if (wire_free) {
            std::lock_guard<std::mutex> guard(handoff.lock);
            if (handoff.ready) {
                latest.swap(handoff.pending);
                handoff.ready = false;
                // Painted while the wire was still busy with the frame before:
                // the source changes faster than the wire carries.
                faster = handoff.ready_at < wire.next_send();
                take = true;
            }
        }
        if (take) {
            handoff.to_source.ring();
            have_frame = true;
            wire.send(latest.data(), options.interlace && faster);
            wire.set_backlight(true);
            last_change = Mirror_now();
            overlay_changed = false;
        } else if (wire_free && have_frame && (wire.incomplete() || overlay_changed)) {
            wire.send(latest.data(), false);
            overlay_changed = false;
        }
        now = Mirror_now();
        if (counting && now - period_start >= 1) {
            const double seconds = now - period_start;
            const double cpu = Mirror_process_cpu() - period_cpu;
            const double source_cpu = handoff.source_cpu - period_source;
            const double picture_cpu = handoff.picture_cpu - period_picture;
            if (options.stats) {
                std::printf("%s\n", Stats_line(period_counts, wire.counts(), seconds, cpu, source_cpu, picture_cpu).c_str());
            }
            if (options.overlay) {
                wire.set_overlay(Overlay_text(period_counts, wire.counts(), seconds, cpu));
                overlay_changed = true;
            }
            period_start = now;
            period_cpu += cpu;
            period_source += source_cpu;
            period_picture += picture_cpu;
            period_counts = wire.counts();
        }
        if (options.idle_off > 0 && wire.backlight() && now - last_change >= options.idle_off) {
            wire.set_backlight(false);
        }
        // Wait for a frame, the wire, the next report or the idle time, or a stop.
        double until = 1e9;
        bool ready = false;
        {
            std::lock_guard<std::mutex> guard(handoff.lock);
            ready = handoff.ready;
        }
        if (ready || (have_frame && (wire.incomplete() || overlay_changed))) {
            until = std::min(until, wire.next_send());
        }
        if (counting) {
            until = std::min(until, period_start + 1);
        }
        if (options.idle_off > 0 && wire.backlight()) {
            until = std::min(until, last_change + options.idle_off);
        }
        const double wait = std::max(0.0, until - now);
        timespec timeout{static_cast<time_t>(wait), static_cast<long>((wait - std::floor(wait)) * 1e9)};
        pollfd fd{handoff.to_panel.fds[0], POLLIN, 0};
        ppoll(&fd, 1, &timeout, &waiting);
        handoff.to_panel.drain();
    }

    // The panel keeps the last whole frame, lit.
    if (have_frame && wire.incomplete()) {
        wire.send(latest.data(), false);
    }
    wire.set_backlight(true);
    if (status != 0) {
        // The source's thread is held inside the X library: the process ends here.
        std::fflush(stdout);
        std::exit(status);
    }
    handoff.stop = true;
    handoff.to_source.ring();
    source_thread.join();
    return 0;
}
