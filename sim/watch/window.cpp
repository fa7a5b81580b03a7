// The live window over SDL2's window surface: the picture is widened to 8 bits,
// turned and zoomed here, so the window's pixels are the PNG's pixels exactly
// (no renderer, no filtering). SDL2 is loaded only when a window is asked for:
// linked, it would bring some fifty libraries (X11, Wayland, sound, D-Bus) into
// every run, window or not.
#include "sim/watch/window.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <array>
#include <new>
#include <string>
#include <thread>

#include <unistd.h>

#include "sim/lgpio/output_file.h"
#include "sim/lgpio/settings.h"
#include "sim/watch/panel_picture.h"
#include "sim/watch/png_file.h"

#ifdef KV_SIM_HAVE_SDL2
#include <SDL.h>
#include <sys/mman.h>

#include "sim/watch/library.h"
#endif

namespace sim {

#ifdef KV_SIM_HAVE_SDL2

namespace {

// The SDL2 functions the window uses, looked up in the library once loaded.
struct Sdl {
    decltype(&::SDL_SetHint) SetHint;
    decltype(&::SDL_InitSubSystem) InitSubSystem;
    decltype(&::SDL_GetError) GetError;
    decltype(&::SDL_CreateWindow) CreateWindow;
    decltype(&::SDL_QuitSubSystem) QuitSubSystem;
    decltype(&::SDL_Quit) Quit;
    decltype(&::SDL_GetWindowSurface) GetWindowSurface;
    decltype(&::SDL_LockSurface) LockSurface;
    decltype(&::SDL_UnlockSurface) UnlockSurface;
    decltype(&::SDL_ConvertPixels) ConvertPixels;
    decltype(&::SDL_UpdateWindowSurface) UpdateWindowSurface;
    decltype(&::SDL_SetWindowTitle) SetWindowTitle;
    decltype(&::SDL_PollEvent) PollEvent;
    decltype(&::SDL_DestroyWindow) DestroyWindow;
    decltype(&::SDL_GetCurrentVideoDriver) GetCurrentVideoDriver;
    decltype(&::SDL_LogSetOutputFunction) LogSetOutputFunction;
    decltype(&::SDL_SetWindowSize) SetWindowSize;
    decltype(&::SDL_FillRect) FillRect;
};

// SDL2 loaded (and kept for the process's life), or null after one message.
const Sdl *load_sdl() {
    static Sdl sdl{};
    static Loaded_library library;
    static const bool loaded =
        library.open("libSDL2-2.0.so.0", "KVSIM_WINDOW", "libsdl2-2.0-0") && library.get("SDL_SetHint", sdl.SetHint) &&
        library.get("SDL_InitSubSystem", sdl.InitSubSystem) && library.get("SDL_GetError", sdl.GetError) &&
        library.get("SDL_CreateWindow", sdl.CreateWindow) && library.get("SDL_QuitSubSystem", sdl.QuitSubSystem) &&
        library.get("SDL_Quit", sdl.Quit) && library.get("SDL_GetWindowSurface", sdl.GetWindowSurface) &&
        library.get("SDL_LockSurface", sdl.LockSurface) && library.get("SDL_UnlockSurface", sdl.UnlockSurface) &&
        library.get("SDL_ConvertPixels", sdl.ConvertPixels) &&
        library.get("SDL_UpdateWindowSurface", sdl.UpdateWindowSurface) &&
        library.get("SDL_SetWindowTitle", sdl.SetWindowTitle) &&
        library.get("SDL_PollEvent", sdl.PollEvent) &&
        library.get("SDL_DestroyWindow", sdl.DestroyWindow) &&
        library.get("SDL_GetCurrentVideoDriver", sdl.GetCurrentVideoDriver) &&
        library.get("SDL_LogSetOutputFunction", sdl.LogSetOutputFunction) &&
        library.get("SDL_SetWindowSize", sdl.SetWindowSize) && library.get("SDL_FillRect", sdl.FillRect);
    return loaded ? &sdl : nullptr;
}

// SDL's own log lines: the stand-in says what went wrong in its own words.
extern "C" void drop_sdl_log(void *, int, SDL_LogPriority, const char *) {}

// The drivers SDL may try: those of the display systems the environment names.
// Without them SDL would try the others in turn, each printing its complaint
// (Wayland's about XDG_RUNTIME_DIR), and settle on one that draws off-screen.
// Empty when the environment names none. SDL_VIDEODRIVER, set by the user,
// takes precedence over this (SDL_SetHint does not override it).
std::string display_drivers() {
    std::string drivers;
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    const char *x11 = std::getenv("DISPLAY");
    if (x11 != nullptr && *x11 != '\0') {
        drivers = "x11";
    }
    if (wayland != nullptr && *wayland != '\0') {
        drivers += drivers.empty() ? "wayland" : ",wayland";
    }
    return drivers;
}

// The displays the environment names, as "DISPLAY=":1" or WAYLAND_DISPLAY="wayland-0"".
std::string display_names() {
    std::string names;
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char *v = std::getenv(name);
        if (v != nullptr && *v != '\0') {
            names += (names.empty() ? "" : " or ") + std::string(name) + "=" + shown_value(v);
        }
    }
    return names;
}

// SDL's drivers that open no window anybody sees.
bool draws_off_screen(const char *driver) {
    return driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
           std::strcmp(driver, "evdev") == 0;
}

// The display's connection lost (the X server ended): from then on no call of
// SDL or Xlib is made, since each would wait on the dead connection for ever.
volatile bool Display_lost = false;

// Set once the process is ending (exit handlers running): a window still open
// then is left to the end of the process, since a lost connection found by a call
// made in an exit handler would call exit() again.
volatile bool Process_ending = false;
extern "C" void note_process_ending() { Process_ending = true; }

// Xlib's handler of a lost connection, which must not return (Xlib would end the
// process itself). The run ends as at KVSIM_FRAMES, the GIF and the terminal
// drawing finished by the exit handlers, with status 1.
extern "C" int on_display_lost(void *) {
    Display_lost = true;
    std::fprintf(stderr, "kvsim: KVSIM_WINDOW: the connection to the display was lost; the run ends\n");
    std::fflush(nullptr);
    std::exit(1);
}

// Puts on_display_lost in place of Xlib's own handler, which calls exit() with
// the window still open: the exit handlers' SDL_DestroyWindow then never returns.
// Xlib (SDL's X11 driver loads the same library) is kept loaded for the process.
void catch_display_loss() {
    static void *const x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr) {
        return;
    }
    using Handler = int (*)(void *);
    using Set_handler = Handler (*)(Handler);
    if (const auto set = reinterpret_cast<Set_handler>(dlsym(x11, "XSetIOErrorHandler"))) {
        set(on_display_lost);
    }
}

// libwayland's own complaints (a missing XDG_RUNTIME_DIR) as SDL's Wayland
// driver connects: the stand-in's line says what went wrong.
extern "C" void drop_wayland_log(const char *, va_list) {}

void quiet_wayland() {
    static void *const wayland = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);  // SDL's own
    using Handler = void (*)(const char *, va_list);
    if (wayland != nullptr) {
        if (const auto set = reinterpret_cast<void (*)(Handler)>(dlsym(wayland, "wl_log_set_handler_client"))) {
            set(drop_wayland_log);
        }
    }
}

// Memory beyond the window's own pixels that SDL and the window system's libraries
// take as they connect and open it.
constexpr std::size_t Window_system_bytes = std::size_t{4} << 20;

// Whether the address space still has room for the window once its own pixels
// are had: their size again (the window's surface, shared with the X server) and
// the window system's own share. Short of memory, Xlib and xcb end the process
// themselves (an abort, or exit with "fatal IO error 12"), so the window is not
// opened at all when that much cannot be had now.
bool room_for_window(std::size_t pixel_bytes) {
    const std::size_t wanted = pixel_bytes + Window_system_bytes;
    void *probe = mmap(nullptr, wanted, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (probe == MAP_FAILED) {
        return false;
    }
    munmap(probe, wanted);
    return true;
}

}  // namespace

// Frames shown in the title, for the frame rate: the last few, on the clock.
constexpr std::size_t Rate_frames = 8;

struct Frame_seen {
    uint64_t frame;
    double clock;
};

struct Panel_window::Impl {
    const Sdl *sdl = nullptr;
    SDL_Window *window = nullptr;
    int zoom = 1, rotate = 0, width = 0, height = 0;  // width x height: the zoomed picture
    std::vector<uint32_t> turned;  // the turned picture, 0x00RRGGBB
    std::vector<uint32_t> zoomed;  // the picture at the zoom, drawn centred in the window
    std::vector<uint16_t> image;   // the panel image shown, for a screenshot
    bool have_image = false;
    bool quiet = false;
    std::string shot_folder;
    uint64_t frame = 0;
    std::array<Frame_seen, Rate_frames> seen{};
    std::size_t seen_count = 0;

    // The frames a second on the clock over the frames last titled, or 0.
    double frame_rate() const {
        if (seen_count < 2) {
            return 0;
        }
        const Frame_seen &first = seen[seen_count < Rate_frames ? 0 : seen_count % Rate_frames];
        const Frame_seen &last = seen[(seen_count - 1) % Rate_frames];
        const double span = last.clock - first.clock;
        return span > 0 ? static_cast<double>(last.frame - first.frame) / span : 0;
    }
};

Panel_window::Panel_window() : impl_(std::make_unique<Impl>()) {}
Panel_window::~Panel_window() { close(); }

bool Panel_window::is_open() const { return impl_->window != nullptr; }
void Panel_window::set_quiet(bool quiet) { impl_->quiet = quiet; }
void Panel_window::set_shot_folder(const std::string &folder) { impl_->shot_folder = folder; }

namespace {

// The one line for a window that cannot be shown, with the other ways to watch.
void no_display(const char *why, bool quiet) {
    if (quiet) {
        return;
    }
    std::fprintf(stderr,
                 "kvsim: KVSIM_WINDOW: no display can be reached (%s), so no window; the run goes on without it. "
                 "To watch the panel: KVSIM_TERM=<another terminal's device, see 'tty' there> draws it there, "
                 "KVSIM_GIF=run.gif records it\n",
                 why);
}

}  // namespace

bool Panel_window::open(int zoom, int rotate) {
    Impl &w = *impl_;
    w.sdl = load_sdl();
    if (w.sdl == nullptr) {
        return false;
    }
    const Sdl &sdl = *w.sdl;
    sdl.LogSetOutputFunction(drop_sdl_log, nullptr);
    const std::string drivers = display_drivers();
    if (drivers.empty() && std::getenv("SDL_VIDEODRIVER") == nullptr) {
        no_display("neither DISPLAY nor WAYLAND_DISPLAY is set", w.quiet);
        return false;
    }
    sdl.SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    // Ctrl-C keeps ending the program as it does without the window.
    sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The window system's own image transfer (shared memory on X11): a GL renderer
    // behind the surface would cost more than the copy it saves, in software GL.
    sdl.SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    w.zoom = zoom;
    w.rotate = rotate;
    w.width = turned_width(rotate) * zoom;
    w.height = turned_height(rotate) * zoom;
    // The pixels let go of when no window opens (at zoom 16, 78 MB).
    const auto give_up = [&w] {
        std::vector<uint32_t>().swap(w.turned);
        std::vector<uint32_t>().swap(w.zoomed);
        std::vector<uint16_t>().swap(w.image);
        return false;
    };
    std::vector<uint16_t> black;
    bool have_pixels = false;
    try {
        w.turned.assign(static_cast<std::size_t>(turned_width(rotate)) * turned_height(rotate), 0);
        w.zoomed.assign(static_cast<std::size_t>(w.width) * w.height, 0);
        black.assign(static_cast<std::size_t>(shown_pixels()), 0);
        w.image.assign(static_cast<std::size_t>(shown_pixels()), 0);
        have_pixels = true;
    } catch (const std::bad_alloc &) {
    }
    if (!have_pixels || !room_for_window(w.zoomed.size() * sizeof w.zoomed[0])) {
        if (w.quiet) {
            return give_up();
        }
        std::fprintf(stderr, "kvsim: KVSIM_WINDOW: out of memory for a window of %d x %d; the run goes on without it\n",
                     w.width, w.height);
        return give_up();
    }
    if (!drivers.empty() && drivers.rfind("x11", 0) == 0) {
        catch_display_loss();  // before SDL connects: a connection lost while connecting is caught too
    }
    if (drivers.find("wayland") != std::string::npos) {
        quiet_wayland();
    }
    if (sdl.InitSubSystem(SDL_INIT_VIDEO) != 0) {
        const std::string why =
            std::getenv("SDL_VIDEODRIVER") != nullptr ? sdl.GetError() : "cannot connect to " + display_names();
        no_display(why.c_str(), w.quiet);
        return give_up();
    }
    const char *driver = sdl.GetCurrentVideoDriver();
    if (draws_off_screen(driver)) {
        no_display((std::string("SDL's only video driver here is ") + (driver ? driver : "none") +
                    ", which shows nothing").c_str(), w.quiet);
        sdl.Quit();
        return give_up();
    }
    if (std::strcmp(driver, "x11") == 0) {
        catch_display_loss();
    }
    // Registered after the watch's own exit handler, so it runs before it.
    static const bool ending_noted = std::atexit(note_process_ending) == 0;
    (void)ending_noted;
    w.window = sdl.CreateWindow("kavrendol: virtual panel", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                w.width, w.height, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (w.window == nullptr) {
        if (!w.quiet) {
            std::fprintf(stderr, "kvsim: KVSIM_WINDOW: no window can be opened (%s); the run goes on without it\n",
                         sdl.GetError());
        }
        sdl.QuitSubSystem(SDL_INIT_VIDEO);
        return give_up();
    }
    w.frame = 0;
    w.seen_count = 0;
    set_frame(0, 0);
    show(black);
    w.have_image = false;
    return true;
}

void Panel_window::show(const std::vector<uint16_t> &panel_image) {
    Impl &w = *impl_;
    if (w.window == nullptr || panel_image.size() != static_cast<std::size_t>(shown_pixels())) {
        return;
    }
    turn_to_xrgb(panel_image.data(), w.rotate, w.turned.data());
    std::copy(panel_image.begin(), panel_image.end(), w.image.begin());
    w.have_image = true;
    draw();
}

void Panel_window::draw() {
    Impl &w = *impl_;
    const Sdl &sdl = *w.sdl;
    // Each picture row widened once, then copied down for the zoom's other rows.
    const int tw = turned_width(w.rotate), th = turned_height(w.rotate);
    for (int y = 0; y < th; ++y) {
        const uint32_t *from = &w.turned[static_cast<std::size_t>(y) * tw];
        uint32_t *row = &w.zoomed[static_cast<std::size_t>(y) * w.zoom * w.width];
        uint32_t *to = row;
        for (int x = 0; x < tw; ++x) {
            for (int z = 0; z < w.zoom; ++z) {
                *to++ = from[x];
            }
        }
        for (int z = 1; z < w.zoom; ++z) {
            std::copy(row, row + w.width, row + static_cast<std::size_t>(z) * w.width);
        }
    }
    SDL_Surface *surface = sdl.GetWindowSurface(w.window);
    if (surface == nullptr) {
        return;
    }
    if (SDL_MUSTLOCK(surface) && sdl.LockSurface(surface) != 0) {
        return;
    }
    // The surface has the display's own format; SDL converts (a copy when equal).
    // A window larger than the picture has it centred on black; a smaller one
    // shows its top left part.
    const int across = std::min(w.width, surface->w), down = std::min(w.height, surface->h);
    if (across != surface->w || down != surface->h) {
        sdl.FillRect(surface, nullptr, 0);
    }
    const int bytes_per_pixel = surface->format->BytesPerPixel;
    uint8_t *at = static_cast<uint8_t *>(surface->pixels) + (surface->h - down) / 2 * surface->pitch +
                  (surface->w - across) / 2 * bytes_per_pixel;
    sdl.ConvertPixels(across, down, SDL_PIXELFORMAT_RGB888, w.zoomed.data(), w.width * 4, surface->format->format,
                      at, surface->pitch);
    if (SDL_MUSTLOCK(surface)) {
        sdl.UnlockSurface(surface);
    }
    sdl.UpdateWindowSurface(w.window);
}

void Panel_window::set_frame(uint64_t frame, double clock) {
    Impl &w = *impl_;
    if (w.window == nullptr) {
        return;
    }
    w.frame = frame;
    if (frame != 0) {
        w.seen[w.seen_count % Rate_frames] = {frame, clock};
        ++w.seen_count;
    }
    std::string title = "kavrendol: virtual panel";
    if (frame != 0) {
        char text[96];
        std::snprintf(text, sizeof text, ", frame %llu, clock %.3f s", static_cast<unsigned long long>(frame), clock);
        title += text;
        if (const double rate = w.frame_rate(); rate > 0) {
            std::snprintf(text, sizeof text, ", %.1f frames/s", rate);
            title += text;
        }
    }
    w.sdl->SetWindowTitle(w.window, title.c_str());
}

bool Panel_window::set_zoom(int zoom) {
    Impl &w = *impl_;
    zoom = std::clamp(zoom, 1, Max_zoom);
    if (w.window == nullptr || zoom == w.zoom) {
        return false;
    }
    const int width = turned_width(w.rotate) * zoom, height = turned_height(w.rotate) * zoom;
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    if (!room_for_window(2 * pixels * sizeof w.zoomed[0])) {
        return false;
    }
    try {
        w.zoomed.resize(pixels);
        w.zoomed.shrink_to_fit();
    } catch (const std::bad_alloc &) {
        std::vector<uint32_t>(static_cast<std::size_t>(w.width) * w.height).swap(w.zoomed);
        return false;
    }
    w.zoom = zoom;
    w.width = width;
    w.height = height;
    return true;
}

void Panel_window::fit(int window_width, int window_height) {
    const int tw = turned_width(impl_->rotate), th = turned_height(impl_->rotate);
    set_zoom(std::min(window_width / tw, window_height / th));
    draw();  // the window's surface is new
}

void Panel_window::zoom_by(int step) {
    Impl &w = *impl_;
    if (set_zoom(w.zoom + step)) {
        w.sdl->SetWindowSize(w.window, w.width, w.height);
        draw();
    }
}

void Panel_window::screenshot() {
    Impl &w = *impl_;
    std::string folder = w.shot_folder.empty() ? std::string() : w.shot_folder + "/";
    std::string path;
    for (int n = 1; n <= 1000; ++n) {
        path = folder + "screenshot-" + std::to_string(w.frame) + (n == 1 ? "" : "-" + std::to_string(n)) + ".png";
        if (access(path.c_str(), F_OK) != 0) {
            break;
        }
    }
    std::vector<uint16_t> black;
    const std::vector<uint16_t> &image = w.have_image ? w.image : (black = std::vector<uint16_t>(static_cast<std::size_t>(shown_pixels()), 0));
    if (write_png(path, image, w.rotate)) {
        std::fprintf(stderr, "kvsim: KVSIM_WINDOW: screenshot of frame %llu written to %s\n",
                     static_cast<unsigned long long>(w.frame), printable(path).c_str());
    }
}

bool Panel_window::service(double seconds) {
    Impl &w = *impl_;
    if (w.window == nullptr) {
        return true;
    }
    const Sdl &sdl = *w.sdl;
    // False once the window is to end the run.
    const auto handle_waiting = [&] {
        SDL_Event e;
        while (sdl.PollEvent(&e) != 0) {
            switch (e.type) {
            case SDL_QUIT:
                return false;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    return false;
                }
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    fit(e.window.data1, e.window.data2);
                } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                    sdl.UpdateWindowSurface(w.window);
                }
                break;
            case SDL_MOUSEWHEEL: {
                const int y = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
                zoom_by(y > 0 ? 1 : y < 0 ? -1 : 0);
                break;
            }
            case SDL_KEYDOWN:
                switch (e.key.keysym.sym) {
                case SDLK_ESCAPE:
                case SDLK_q:
                    return false;
                case SDLK_PLUS:
                case SDLK_EQUALS:  // + without Shift on most layouts
                case SDLK_KP_PLUS:
                    zoom_by(1);
                    break;
                case SDLK_MINUS:
                case SDLK_KP_MINUS:
                    zoom_by(-1);
                    break;
                case SDLK_s:
                    screenshot();
                    break;
                default:
                    break;
                }
                break;
            default:
                break;
            }
        }
        return true;
    };
    // Polled between short sleeps, not waited for with SDL_WaitEventTimeout: while
    // that waits, SDL wakes it through a second X connection by an event sent to the
    // window, and one that reaches the window as it closes is an X error that ends
    // the process with status 1.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point due =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (;;) {
        if (!handle_waiting()) {
            return false;
        }
        const Clock::duration left = due - Clock::now();
        if (left <= Clock::duration::zero()) {
            return true;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(left, std::chrono::milliseconds(5)));
    }
}

void Panel_window::close() {
    if (impl_ && impl_->window != nullptr && (Display_lost || Process_ending)) {
        impl_->window = nullptr;  // nothing more is asked of a dead connection
        return;
    }
    if (impl_ && impl_->window != nullptr) {
        const Sdl &sdl = *impl_->sdl;
        sdl.DestroyWindow(impl_->window);
        impl_->window = nullptr;
        // All of SDL: the stand-in uses nothing else of it, and only a full quit
        // lets go of its D-Bus connection.
        sdl.Quit();
    }
}

#else  // no SDL2 in this build

struct Panel_window::Impl {
    bool quiet = false;
};

Panel_window::Panel_window() : impl_(std::make_unique<Impl>()) {}
Panel_window::~Panel_window() = default;
bool Panel_window::is_open() const { return false; }
void Panel_window::set_quiet(bool quiet) { impl_->quiet = quiet; }
void Panel_window::set_shot_folder(const std::string &) {}

bool Panel_window::open(int, int) {
    if (impl_->quiet) {
        return false;
    }
    std::fprintf(stderr, "kvsim: KVSIM_WINDOW: this build has no SDL2, so no window; the run goes on without it\n");
    return false;
}

void Panel_window::show(const std::vector<uint16_t> &) {}
void Panel_window::set_frame(uint64_t, double) {}
bool Panel_window::service(double) { return true; }
void Panel_window::close() {}

#endif

}  // namespace sim
