// The demo: brings the canvas and the panel up, then shows the scene and the
// picture in turn, three seconds each, for ever.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/demo.h"
#include "board/kv_lgpio.h"
#include "board/lcd_2inch.h"
#include "gui/colours.h"
#include "gui/lcd_gui.h"

namespace {

constexpr uint32_t Pause_ms = 3000;
constexpr std::size_t Frame_pixels = std::size_t{Panel_width} * Panel_height;
constexpr std::size_t Frame_bytes = Frame_pixels * sizeof(uint16_t);

// Descriptors 0, 1 and 2 open, onto /dev/null where they are not: started with one
// closed, the next file opened (the stand-in's trace, or whatever the GPIO library
// opens first) would take its number, and the messages would be written into it.
// False when /dev/null cannot be opened.
bool Standard_descriptors_open() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lowest free number, so fd itself; kept across exec like any standard
        // stream (the board-model query's shell inherits it).
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened < 0) {
            return false;
        }
        if (opened != fd) {
            const bool moved = ::dup2(opened, fd) == fd;
            ::close(opened);
            if (!moved) {
                return false;
            }
        }
    }
    return true;
}

// The frame buffer comes from the C allocator, where a failure is a null pointer:
// the nothrow operator new of libstdc++ throws and catches inside, and ends the
// process when not even the exception can be allocated.
struct Free {
    void operator()(void *p) const noexcept { std::free(p); }
};

}  // namespace

int main() {
    // First, before the program or the GPIO library opens anything.
    if (!Standard_descriptors_open()) {
        std::printf("cannot open /dev/null for the standard streams\r\n");
        return 1;
    }
    // Each message reaches standard output as it is printed, also through a pipe
    // or a service's journal.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // A pipe whose reader has ended is a write error like any other: its messages
    // are lost and the panel goes on, rather than the demo ending by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);

    // The frame buffer lives as long as the process: the canvas draws into it
    // and every push sends it.
    const std::unique_ptr<uint16_t[], Free> frame(static_cast<uint16_t *>(std::malloc(Frame_bytes)));
    if (!frame) {
        std::printf("cannot obtain the frame buffer (%zu bytes)\r\n", Frame_bytes);
        return 1;
    }
    Image_Init(frame.get(), Panel_width, Panel_height, 3);
    Lgpio_export();
    Lcd_Init();

    for (;;) {
        Gui_Clear(Colour::White);
        Demo_scene();
        Display(frame.get());
        delay(Pause_ms);
        Demo_picture();
        Display(frame.get());
        delay(Pause_ms);
    }
}
