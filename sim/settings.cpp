#include "sim/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace sim {
namespace {

const char *env(const char *name) {
    const char *v = std::getenv(name);
    return (v != nullptr && *v != '\0') ? v : nullptr;
}

bool parse_unsigned(const char *text, uint64_t &out) {
    char *end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || text[0] == '-') {
        return false;
    }
    out = v;
    return true;
}

}  // namespace

Settings read_settings() {
    Settings s;
    if (const char *v = env("KVSIM_PNG")) {
        s.png_path = v;
    }
    if (const char *v = env("KVSIM_PNG_ROTATE")) {
        uint64_t r = 0;
        if (parse_unsigned(v, r) && (r == 0 || r == 90 || r == 180 || r == 270)) {
            s.png_rotate = static_cast<int>(r);
        } else {
            std::fprintf(stderr, "kvsim: KVSIM_PNG_ROTATE=%s ignored: use 0, 90, 180 or 270\n", v);
        }
    }
    if (const char *v = env("KVSIM_FRAMES")) {
        if (!parse_unsigned(v, s.exit_after_frames)) {
            std::fprintf(stderr, "kvsim: KVSIM_FRAMES=%s ignored: use a frame count\n", v);
        }
    }
    if (const char *v = env("KVSIM_SECONDS")) {
        char *end = nullptr;
        const double seconds = std::strtod(v, &end);
        if (end != v && *end == '\0' && seconds > 0) {
            s.exit_after_seconds = seconds;
        } else {
            std::fprintf(stderr, "kvsim: KVSIM_SECONDS=%s ignored: use a number of seconds\n", v);
        }
    }
    if (const char *v = env("KVSIM_VIRTUAL_TIME")) {
        s.virtual_time = std::string(v) != "0";
    }
    if (const char *v = env("KVSIM_TRACE")) {
        s.trace_path = v;
    }
    if (const char *v = env("KVSIM_USAGE")) {
        s.usage_path = v;
    }
    if (const char *v = env("KVSIM_MISSING")) {
        std::stringstream list(v);
        std::string device;
        while (std::getline(list, device, ',')) {
            if (device == "gpiochip0" || device == "gpiochip4" || device == "spidev0.0") {
                s.missing.push_back(device);
            } else if (!device.empty()) {
                std::fprintf(stderr, "kvsim: KVSIM_MISSING: unknown device %s ignored\n", device.c_str());
            }
        }
    }
    return s;
}

std::string frame_path(const std::string &pattern, uint64_t frame) {
    static const std::string token = "{frame}";
    std::string out = pattern;
    const std::string number = std::to_string(frame);
    for (std::size_t at = out.find(token); at != std::string::npos; at = out.find(token, at + number.size())) {
        out.replace(at, token.size(), number);
    }
    return out;
}

}  // namespace sim
