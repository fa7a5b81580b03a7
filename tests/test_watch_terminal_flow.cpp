// The terminal drawing under flow control: a terminal stopped by Ctrl-S takes
// nothing, and the panel is not held back. The picture it was given goes on from
// where it stopped once Ctrl-Q lets the output go, then the latest one skipped
// meanwhile is drawn; the pictures in between never reach it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "sim/panel/panel_model.h"
#include "sim/watch/terminal.h"

namespace {

// A pseudo-terminal of 80 x 24 with output flow control (IXON), as a terminal
// emulator's own; its master side read without waiting.
struct Pty {
    int master = -1;
    std::string name;
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
            return;
        }
        name = ptsname(master);
        winsize size{};
        size.ws_col = 80;
        size.ws_row = 24;
        ioctl(master, TIOCSWINSZ, &size);
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() {
        if (master >= 0) {
            close(master);
        }
    }
    // A key typed at the terminal; the line discipline takes it in its own time.
    void type(char key) const {
        ASSERT_EQ(write(master, &key, 1), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    std::string read_all() const {
        std::string out;
        char buffer[65536];
        for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) {
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }
};

constexpr char Ctrl_s = '\x13', Ctrl_q = '\x11';

TEST(Terminal_flow, AStoppedTerminalSkipsFramesAndGetsTheLatestWhenItGoesOn) {
    Pty pty;
    ASSERT_FALSE(pty.name.empty());
    // The slave held open meanwhile, as the terminal emulator's shell holds it.
    const int holder = open(pty.name.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    termios flow{};
    ASSERT_EQ(tcgetattr(holder, &flow), 0);
    flow.c_iflag |= IXON;
    ASSERT_EQ(tcsetattr(holder, TCSANOW, &flow), 0);
    sim::Panel_terminal terminal;
    ASSERT_TRUE(terminal.open(pty.name, 0));
    pty.type(Ctrl_s);
    const std::vector<uint16_t> red(sim::Panel_pixels, 0xF800), green(sim::Panel_pixels, 0x07E0),
        blue(sim::Panel_pixels, 0x001F);
    // Each call returns at once, the terminal taking nothing.
    for (const std::vector<uint16_t> *picture : {&red, &green, &blue}) {
        terminal.show(*picture);
        terminal.flush();
    }
    EXPECT_EQ(pty.read_all(), "");
    pty.type(Ctrl_q);
    std::string drawn;
    for (int i = 0; i < 50 && drawn.find("38;2;0;0;255m") == std::string::npos; ++i) {
        terminal.flush();
        drawn += pty.read_all();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    terminal.close();
    drawn += pty.read_all();
    close(holder);
    const std::size_t red_at = drawn.find("38;2;255;0;0m"), blue_at = drawn.find("38;2;0;0;255m");
    ASSERT_NE(red_at, std::string::npos);
    ASSERT_NE(blue_at, std::string::npos);
    EXPECT_LT(red_at, blue_at);
    EXPECT_EQ(drawn.find("38;2;0;255;0m"), std::string::npos) << "the skipped picture was drawn";
    EXPECT_EQ(drawn.rfind("\x1b[?25h"), drawn.size() - 6) << "the end of the drawing";
}

}  // namespace
