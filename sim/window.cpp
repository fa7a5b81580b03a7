// The live window over SDL2's window surface: the picture is widened to 8 bits,
// turned and zoomed here, so the window's pixels are the PNG's pixels exactly
// (no renderer, no filtering). SDL2 is loaded only when a window is asked for:
// linked, it would bring some fifty libraries (X11, Wayland, sound, D-Bus) into
// every run, window or not.
#include "sim/window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "sim/panel_picture.h"

#ifdef KV_SIM_HAVE_SDL2
#include <SDL.h>
#include "sim/library.h"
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
        library.get("SDL_DestroyWindow", sdl.DestroyWindow);
    return loaded ? &sdl : nullptr;
}

}  // namespace

struct Panel_window::Impl {
    const Sdl *sdl = nullptr;
    SDL_Window *window = nullptr;
    int zoom = 1, rotate = 0, width = 0, height = 0;
    std::vector<uint32_t> turned;  // the turned picture, 0x00RRGGBB
    std::vector<uint32_t> zoomed;  // the window's pixels
};

Panel_window::Panel_window() : impl_(std::make_unique<Impl>()) {}
Panel_window::~Panel_window() { close(); }

bool Panel_window::is_open() const { return impl_->window != nullptr; }

bool Panel_window::open(int zoom, int rotate) {
    Impl &w = *impl_;
    w.sdl = load_sdl();
    if (w.sdl == nullptr) {
        return false;
    }
    const Sdl &sdl = *w.sdl;
    // Ctrl-C keeps ending the program as it does without the window.
    sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The window system's own image transfer (shared memory on X11): a GL renderer
    // behind the surface would cost more than the copy it saves, in software GL.
    sdl.SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (sdl.InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "kvsim: KVSIM_WINDOW: no window can be opened (%s); the run goes on without it\n",
                     sdl.GetError());
        return false;
    }
    w.zoom = zoom;
    w.rotate = rotate;
    w.width = turned_width(rotate) * zoom;
    w.height = turned_height(rotate) * zoom;
    w.window = sdl.CreateWindow("kavrendol: virtual panel", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                w.width, w.height, SDL_WINDOW_SHOWN);
    if (w.window == nullptr) {
        std::fprintf(stderr, "kvsim: KVSIM_WINDOW: no window can be opened (%s); the run goes on without it\n",
                     sdl.GetError());
        sdl.QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    w.turned.assign(static_cast<std::size_t>(turned_width(rotate)) * turned_height(rotate), 0);
    w.zoomed.assign(static_cast<std::size_t>(w.width) * w.height, 0);
    set_frame(0);
    show(std::vector<uint16_t>(Panel_pixels, 0));
    return true;
}

void Panel_window::show(const std::vector<uint16_t> &panel_image) {
    Impl &w = *impl_;
    if (w.window == nullptr || panel_image.size() != static_cast<std::size_t>(Panel_pixels)) {
        return;
    }
    const Sdl &sdl = *w.sdl;
    turn_to_xrgb(panel_image.data(), w.rotate, w.turned.data());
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
    sdl.ConvertPixels(w.width, w.height, SDL_PIXELFORMAT_RGB888, w.zoomed.data(), w.width * 4,
                      surface->format->format, surface->pixels, surface->pitch);
    if (SDL_MUSTLOCK(surface)) {
        sdl.UnlockSurface(surface);
    }
    sdl.UpdateWindowSurface(w.window);
}

void Panel_window::set_frame(uint64_t frame) {
    if (impl_->window == nullptr) {
        return;
    }
    const Sdl &sdl = *impl_->sdl;
    const std::string title = frame == 0 ? std::string("kavrendol: virtual panel")
                                         : "kavrendol: virtual panel, frame " + std::to_string(frame);
    sdl.SetWindowTitle(impl_->window, title.c_str());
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
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                    sdl.UpdateWindowSurface(w.window);
                }
                break;
            case SDL_KEYDOWN:
                if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_q) {
                    return false;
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

struct Panel_window::Impl {};

Panel_window::Panel_window() = default;
Panel_window::~Panel_window() = default;
bool Panel_window::is_open() const { return false; }

bool Panel_window::open(int, int) {
    std::fprintf(stderr, "kvsim: KVSIM_WINDOW: this build has no SDL2, so no window; the run goes on without it\n");
    return false;
}

void Panel_window::show(const std::vector<uint16_t> &) {}
void Panel_window::set_frame(uint64_t) {}
bool Panel_window::service(double) { return true; }
void Panel_window::close() {}

#endif

}  // namespace sim
