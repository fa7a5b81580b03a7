// The live window over SDL2's window surface: the picture is widened to 8 bits,
// turned and zoomed here, so the window's pixels are the PNG's pixels exactly
// (no renderer, no filtering). SDL2 is loaded only when a window is asked for:
// linked, it would bring some fifty libraries (X11, Wayland, sound, D-Bus) into
// every run, window or not.
#include "sim/watch/window.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <functional>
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
    decltype(&::SDL_GetDisplayUsableBounds) GetDisplayUsableBounds;
    decltype(&::SDL_GetWindowDisplayIndex) GetWindowDisplayIndex;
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
        library.get("SDL_SetWindowSize", sdl.SetWindowSize) && library.get("SDL_FillRect", sdl.FillRect) &&
        library.get("SDL_GetDisplayUsableBounds", sdl.GetDisplayUsableBounds) &&
        library.get("SDL_GetWindowDisplayIndex", sdl.GetWindowDisplayIndex);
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

// The window's title: the program that runs (its name, as the demo's is
// "kavrendol" or as an example's is "clock"), the panel, and from the first frame
// on the frame, the clock at it and the frame rate.
std::string window_title(uint64_t frame, double clock, double rate) {
    static const std::string program = printable(program_invocation_short_name);
    std::string title = program.empty() || program == "kavrendol" ? "" : program + " - ";
    title += "kavrendol: virtual panel";
    if (frame != 0) {
        char text[96];
        std::snprintf(text, sizeof text, ", frame %llu, clock %.3f s", static_cast<unsigned long long>(frame), clock);
        title += text;
        if (rate > 0) {
            std::snprintf(text, sizeof text, ", %.1f frames/s", rate);
            title += text;
        }
    }
    return title;
}

// A window the display refuses (a connection that fails, as some X servers do
// now and then under load) is asked for this many times, this long apart.
constexpr int Window_tries = 4;
constexpr auto Window_retry_pause = std::chrono::milliseconds(150);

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
    Frames_shown held;             // the frames it holds
    bool have_image = false;
    bool quiet = false;
    std::string shot_folder;
    std::function<bool(const std::string &, bool)> key_action;  // KVSIM_KEYS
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
    bool connected = sdl.InitSubSystem(SDL_INIT_VIDEO) == 0;
    for (int tries = 1; !connected && tries < Window_tries && !drivers.empty(); ++tries) {
        std::this_thread::sleep_for(Window_retry_pause);
        connected = sdl.InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
    if (!connected) {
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
    // A zoom whose window would not fit the screen: the largest that does.
    if (const int fits = largest_zoom(0); fits < zoom) {
        if (!w.quiet) {
            std::fprintf(stderr, "kvsim: KVSIM_ZOOM: a window at zoom %d (%d x %d) would not fit the screen; "
                                 "it opens at zoom %d, the largest that fits\n",
                         zoom, w.width, w.height, fits);
        }
        w.zoom = fits;
        w.width = turned_width(rotate) * fits;
        w.height = turned_height(rotate) * fits;
        w.zoomed.resize(static_cast<std::size_t>(w.width) * w.height);  // smaller: no allocation
    }
    const std::string title = window_title(0, 0, 0);
    for (int tries = 0; w.window == nullptr && tries < Window_tries; ++tries) {
        if (tries > 0) {
            std::this_thread::sleep_for(Window_retry_pause);
        }
        w.window = sdl.CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w.width,
                                    w.height, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    }
    if (w.window == nullptr) {
        if (!w.quiet) {
            std::fprintf(stderr, "kvsim: KVSIM_WINDOW: no window can be opened (%s); the run goes on without it\n",
                         sdl.GetError());
        }
        sdl.QuitSubSystem(SDL_INIT_VIDEO);
        return give_up();
    }
    w.seen_count = 0;
    set_frame(0, 0);
    show(black);
    w.have_image = false;
    return true;
}

void Panel_window::show(const std::vector<uint16_t> &panel_image, Frames_shown held) {
    Impl &w = *impl_;
    if (w.window == nullptr || panel_image.size() != static_cast<std::size_t>(shown_pixels())) {
        return;
    }
    turn_to_xrgb(panel_image.data(), w.rotate, w.turned.data());
    std::copy(panel_image.begin(), panel_image.end(), w.image.begin());
    w.held = held;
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
    if (frame != 0) {
        w.seen[w.seen_count % Rate_frames] = {frame, clock};
        ++w.seen_count;
    }
    w.sdl->SetWindowTitle(w.window, window_title(frame, clock, frame != 0 ? w.frame_rate() : 0).c_str());
}

int Panel_window::largest_zoom(int display) const {
    const Impl &w = *impl_;
    SDL_Rect screen{};
    if (display < 0 || w.sdl->GetDisplayUsableBounds(display, &screen) != 0 || screen.w <= 0 || screen.h <= 0) {
        return Max_zoom;  // a screen of unknown size: every zoom taken
    }
    return std::clamp(std::min(screen.w / turned_width(w.rotate), screen.h / turned_height(w.rotate)), 1, Max_zoom);
}

bool Panel_window::set_zoom(int zoom) {
    Impl &w = *impl_;
    if (w.window == nullptr) {
        return false;
    }
    zoom = std::clamp(zoom, 1, std::min(Max_zoom, largest_zoom(w.sdl->GetWindowDisplayIndex(w.window))));
    if (zoom == w.zoom) {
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
    // Named after the frames the picture holds: frame N, or N+M while frame M was
    // being drawn over it at the wire's pace.
    const Frames_shown held = w.have_image ? w.held : Frames_shown{};
    const std::string frames =
        std::to_string(held.frame) + (held.next_begun ? "+" + std::to_string(held.frame + 1) : "");
    std::string path;
    for (int n = 1; n <= 1000; ++n) {
        path = folder + "screenshot-" + frames + (n == 1 ? "" : "-" + std::to_string(n)) + ".png";
        if (access(path.c_str(), F_OK) != 0) {
            break;
        }
    }
    std::vector<uint16_t> black;
    const std::vector<uint16_t> &image = w.have_image ? w.image : (black = std::vector<uint16_t>(static_cast<std::size_t>(shown_pixels()), 0));
    if (!write_png(path, image, w.rotate)) {
        return;
    }
    if (held.next_begun) {
        std::fprintf(stderr, "kvsim: KVSIM_WINDOW: screenshot of frame %llu, frame %llu part drawn over it, written to %s\n",
                     static_cast<unsigned long long>(held.frame), static_cast<unsigned long long>(held.frame + 1),
                     printable(path).c_str());
    } else {
        std::fprintf(stderr, "kvsim: KVSIM_WINDOW: screenshot of frame %llu written to %s\n",
                     static_cast<unsigned long long>(held.frame), printable(path).c_str());
    }
}

void Panel_window::set_key_action(std::function<bool(const std::string &key, bool pressed)> action) {
    impl_->key_action = std::move(action);
}

namespace {

// The name KVSIM_KEYS gives a key, or empty for one it does not name.
std::string key_name(SDL_Keycode key) {
    if ((key >= SDLK_a && key <= SDLK_z) || (key >= SDLK_0 && key <= SDLK_9)) {
        return std::string(1, static_cast<char>(key));
    }
    switch (key) {
    case SDLK_SPACE: return "space";
    case SDLK_RETURN: return "enter";
    case SDLK_TAB: return "tab";
    case SDLK_LEFT: return "left";
    case SDLK_RIGHT: return "right";
    case SDLK_UP: return "up";
    case SDLK_DOWN: return "down";
    default: return {};
    }
}

}  // namespace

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
            case SDL_KEYUP:
                if (e.key.repeat == 0 && w.key_action) {
                    w.key_action(key_name(e.key.keysym.sym), false);
                }
                break;
            case SDL_KEYDOWN:
                if (w.key_action && e.key.repeat != 0 && !key_name(e.key.keysym.sym).empty()) {
                    break;  // a key held: one press
                }
                if (e.key.repeat == 0 && w.key_action && w.key_action(key_name(e.key.keysym.sym), true)) {
                    break;
                }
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
        // With keys bound to buttons, polled more often: a press reaches the
        // program's alert callback within a millisecond or two.
        std::this_thread::sleep_for(std::min<Clock::duration>(left, std::chrono::milliseconds(w.key_action ? 1 : 5)));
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

void Panel_window::show(const std::vector<uint16_t> &, Frames_shown) {}
void Panel_window::set_frame(uint64_t, double) {}
void Panel_window::set_key_action(std::function<bool(const std::string &, bool)>) {}
bool Panel_window::service(double) { return true; }
void Panel_window::close() {}

#endif

}  // namespace sim
