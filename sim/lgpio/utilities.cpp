// The library's threads and utilities: its version, the board's name, internal
// settings, the wall clock, error texts, and its work and configuration
// directories.
#include "sim/lgpio/state.h"

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace sim {
namespace {

// The internal settings (lguGetInternal): the debug level, always odd, and the
// least delay of the tx thread in microseconds.
uint64_t Debug_level = 1;
uint64_t Least_tx_delay = 10;
constexpr uint64_t Most_tx_delay = 1000;

// The work and configuration directories: the first setting of each wins.
std::string Work_dir, Config_dir;

std::string current_dir() {
    char here[LG_MAX_PATH];
    return getcwd(here, sizeof here) != nullptr ? here : ".";
}

// The library's short phrase for each error code, in the stand-in's own words.
constexpr std::array<const char *, 106> Error_texts = {
    "No error",
    "initialisation failed",
    "micros out of range",
    "cannot open the path",
    "no handle available",
    "unknown handle",
    "socket port out of range",
    "not permitted on this GPIO",
    "only some GPIO permitted",
    "invalid script",
    "tx type not 0 or 1",
    "GPIO already in use",
    "script parameter number wrong",
    "script tag repeated",
    "too many script tags",
    "unknown script command",
    "script variable number wrong",
    "no room for more scripts",
    "cannot allocate memory",
    "socket read failed",
    "socket write failed",
    "too many script parameters",
    "script still starting",
    "script tag unresolved",
    "micros delay too long",
    "millis delay too long",
    "cannot open the I2C device",
    "cannot open the serial device",
    "cannot open the SPI device",
    "no such I2C bus",
    "I2C address out of range",
    "SPI channel out of range",
    "I2C open flags not 0",
    "SPI flags out of range",
    "serial open flags not 0",
    "SPI speed out of range",
    "serial device name wrong",
    "serial baud not supported",
    "file parameter wrong",
    "I2C parameter out of range",
    "serial parameter out of range",
    "I2C write failed",
    "I2C read failed",
    "SPI count out of range",
    "serial write failed",
    "serial read failed",
    "serial read: no data",
    "unknown command",
    "SPI transfer failed",
    "NULL pointer",
    "message too big",
    "allocation mode wrong",
    "more than 42 I2C segments",
    "an I2C segment failed",
    "SMBus command not supported",
    "I2C write length wrong",
    "I2C read length wrong",
    "unknown I2C command",
    "cannot open the file",
    "file mode wrong",
    "file flag wrong",
    "file read failed",
    "file write failed",
    "file not open for reading",
    "file not open for writing",
    "file seek failed",
    "no file matches",
    "no permission for the file",
    "the path is a directory",
    "shell status wrong",
    "script name wrong",
    "command interrupted",
    "edge event request refused",
    "GPIO number out of range",
    "group size not 1 to 64",
    "line information request failed",
    "GPIO read failed",
    "GPIO write failed",
    "cannot open the gpiochip",
    "GPIO busy",
    "GPIO not claimed",
    "not a gpiochip",
    "not enough memory",
    "waiting for line events failed",
    "too many GPIO",
    "unexpected error",
    "bad PWM micros",
    "GPIO not the group leader",
    "SPI set-up failed",
    "negative gpiochip number",
    "chip information request failed",
    "configuration file wrong",
    "configuration value out of range",
    "no permission",
    "user name wrong",
    "secret wrong",
    "tx queue full",
    "configuration id unknown",
    "debounce micros out of range",
    "watchdog micros out of range",
    "servo frequency out of range",
    "servo pulse width out of range",
    "PWM frequency out of range",
    "PWM duty out of range",
    "GPIO not an output",
    "a group cannot be claimed for alerts"};
static_assert(Error_texts.back() != nullptr, "a phrase for every code from 0 to -105");

}  // namespace
}  // namespace sim

extern "C" {

// The thread gets the library's stack size; a NULL function is refused.
pthread_t *lgThreadStart(lgThreadFunc_t f, void *userdata) {
    if (f == nullptr) {
        sim::bad_pointer("lgThreadStart", "f");
        return nullptr;
    }
    auto *thread = static_cast<pthread_t *>(std::malloc(sizeof(pthread_t)));
    pthread_attr_t attributes;
    if (thread == nullptr || pthread_attr_init(&attributes) != 0) {
        std::free(thread);
        return nullptr;
    }
    pthread_attr_setstacksize(&attributes, STACK_SIZE);
    const int failed = pthread_create(thread, &attributes, f, userdata);
    pthread_attr_destroy(&attributes);
    if (failed != 0) {
        std::free(thread);
        return nullptr;
    }
    return thread;
}

// Cancels the thread and waits for it to end.
void lgThreadStop(pthread_t *pth) {
    if (pth == nullptr) {
        sim::bad_pointer("lgThreadStop", "pth");
        return;
    }
    pthread_cancel(*pth);
    pthread_join(*pth, nullptr);
    std::free(pth);
}

int lguVersion(void) { return LGPIO_VERSION; }

// The host's name, cut to fit with its NUL: its length plus 1, or `count`.
int lguSbcName(char *rxBuf, int count) {
    if (rxBuf == nullptr || count <= 0) {
        return 0;
    }
    char name[256] = "";
    gethostname(name, sizeof name - 1);
    const int length = static_cast<int>(std::strlen(name));
    const int kept = length < count - 1 ? length : count - 1;
    std::memcpy(rxBuf, name, static_cast<std::size_t>(kept));
    rxBuf[kept] = '\0';
    return kept + 1;
}

int lguGetInternal(int cfgId, uint64_t *cfgVal) {
    if (cfgVal == nullptr) {
        return sim::bad_pointer("lguGetInternal", "cfgVal");
    }
    switch (cfgId) {
    case LG_CFG_ID_DEBUG_LEVEL: *cfgVal = sim::Debug_level; return 0;
    case LG_CFG_ID_MIN_DELAY: *cfgVal = sim::Least_tx_delay; return 0;
    default: *cfgVal = 0; return LG_BAD_CONFIG_ID;
    }
}

int lguSetInternal(int cfgId, uint64_t cfgVal) {
    switch (cfgId) {
    case LG_CFG_ID_DEBUG_LEVEL: sim::Debug_level = cfgVal | 1; return 0;
    case LG_CFG_ID_MIN_DELAY:
        if (cfgVal > sim::Most_tx_delay) {
            return LG_BAD_CONFIG_VALUE;
        }
        sim::Least_tx_delay = cfgVal;
        return 0;
    default: return LG_BAD_CONFIG_ID;
    }
}

// The wall clock in ns, which runs on by the pauses the stand-in did not wait
// (virtual time), so that durations a program measures are those of its pauses.
uint64_t lguTimestamp(void) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec) +
           static_cast<uint64_t>(sim::state().skipped * 1e9);
}

double lguTime(void) { return static_cast<double>(lguTimestamp()) / 1e9; }

const char *lguErrorText(int error) {
    if (error > 0 || -error >= static_cast<int>(sim::Error_texts.size())) {
        return "unknown error";
    }
    return sim::Error_texts[static_cast<std::size_t>(-error)];
}

// The first setting wins; the process moves there, as the library's does.
void lguSetWorkDir(const char *dirPath) {
    if (dirPath == nullptr) {
        sim::bad_pointer("lguSetWorkDir", "dirPath");
        return;
    }
    if (!sim::Work_dir.empty()) {
        return;
    }
    sim::Work_dir = dirPath[0] == '/' ? std::string(dirPath) : sim::current_dir() + "/" + dirPath;
    if (chdir(sim::Work_dir.c_str()) != 0) {
        std::fprintf(stderr, "lguSetWorkDir: can't set working directory (%s)\n", std::strerror(errno));
    }
}

// From LG_WD (the process moves there), else the current directory at the first call.
const char *lguGetWorkDir(void) {
    if (sim::Work_dir.empty()) {
        const char *env = std::getenv(LG_WD);
        if (env != nullptr && *env != '\0') {
            lguSetWorkDir(env);
        } else {
            sim::Work_dir = sim::current_dir();
        }
    }
    return sim::Work_dir.c_str();
}

void lguSetConfigDir(const char *dirPath) {
    if (dirPath == nullptr) {
        sim::bad_pointer("lguSetConfigDir", "dirPath");
        return;
    }
    if (sim::Config_dir.empty()) {
        const char *env = std::getenv(LG_CD);  // LG_CD wins over the call
        sim::Config_dir = env != nullptr && *env != '\0' ? env : dirPath;
    }
}

const char *lguGetConfigDir(void) {
    if (sim::Config_dir.empty()) {
        const char *env = std::getenv(LG_CD);
        sim::Config_dir = env != nullptr && *env != '\0' ? env : sim::current_dir();
    }
    return sim::Config_dir.c_str();
}

}  // extern "C"
