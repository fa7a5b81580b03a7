/*
 * Turns KVSIM_* environment variables into one Settings value, and fills in the frame number of
 * output paths. The read functions share one path: fetch the text, parse it strictly, then either
 * store the result or report the text on standard error. The parsers print nothing and answer
 * nullopt for text they refuse. A setting that is absent or refused leaves the caller's variable
 * untouched, which is how the defaults of Settings survive.
 */
#include "sim/settings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string_view>

namespace sim {
namespace {

struct Switch_word {
    std::string_view text;
    bool on;
};

constexpr std::array<Switch_word, 8> Switch_words = {{
    {"1", true}, {"0", false}, {"yes", true}, {"no", false},
    {"true", true}, {"false", false}, {"on", true}, {"off", false},
}};

constexpr std::array<std::string_view, 5> Missing_devices = {"gpiochip0", "gpiochip4", "spidev0.0", "spidev0.1",
                                                            "i2c-1"};

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 0x7F may be.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Empty text is refused here, so callers need no check of their own before converting.
bool all_digits(const std::string &text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

std::optional<bool> parse_switch(const std::string &text) {
    const std::string word = lower(text);
    for (const Switch_word &w : Switch_words) {
        if (word == w.text) {
            return w.on;
        }
    }
    return std::nullopt;
}

// Zero is refused like any other bad text, since 0 in the Settings counts stands for "never". The
// digits check comes first because strtoull alone would skip spaces and accept "-1", wrapping it
// to a huge value.
std::optional<uint64_t> parse_count(const std::string &text) {
    if (!all_digits(text)) {
        return std::nullopt;
    }
    // strtoull sets errno on overflow but does not clear it on success, so an old error would
    // otherwise refuse a good number.
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    if (errno != 0 || v == 0) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(v);
}

std::optional<double> parse_seconds(const std::string &text) {
    // Digits with at most one point, and an optional exponent: strtod alone would
    // also take spaces, signs, hexadecimal, "inf" and "nan".
    const std::size_t mantissa_end = text.find_first_of("eE");
    const std::string mantissa = text.substr(0, mantissa_end);
    const std::size_t point = mantissa.find('.');
    // The point is cut out so that one digits check covers both sides: "1.5" gives "15", ".5"
    // gives "5", and "." gives an empty string, which is refused.
    const std::string digits = point == std::string::npos ? mantissa : mantissa.substr(0, point) + mantissa.substr(point + 1);
    if (!all_digits(digits) || (point != std::string::npos && mantissa.find('.', point + 1) != std::string::npos)) {
        return std::nullopt;
    }
    if (mantissa_end != std::string::npos) {
        std::string exponent = text.substr(mantissa_end + 1);
        // One sign may precede the exponent's digits: "1.5e-3" leaves "3" and passes, while "1e"
        // and "1e+" leave nothing and are refused.
        if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) {
            exponent.erase(0, 1);
        }
        if (!all_digits(exponent)) {
            return std::nullopt;
        }
    }
    const double v = std::strtod(text.c_str(), nullptr);
    // Well-formed text can still overflow to infinity, as "1e999" does, or come out as zero.
    if (!std::isfinite(v) || !(v > 0)) {
        return std::nullopt;
    }
    return v;
}

// An empty variable counts as unset, so it gives the default with no message.
std::optional<std::string> setting_text(const char *name) {
    const char *v = std::getenv(name);
    if (v == nullptr || *v == '\0') {
        return std::nullopt;
    }
    return std::string(v);
}

// Bytes that are not printable, quotes and backslashes are written as hexadecimal, so a value
// stays on one line and its closing quote is unmistakable: a newline shows as \x0A.
void report_ignored(const char *name, const std::string &value, const char *takes) {
    std::string shown;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isprint(byte) && c != '"' && c != '\\') {
            shown += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        }
    }
    std::fprintf(stderr, "kvsim: %s=\"%s\" ignored: %s\n", name, shown.c_str(), takes);
}

bool read_switch(const char *name, bool &value) {
    const std::optional<std::string> text = setting_text(name);
    if (!text) {
        return false;
    }
    if (const std::optional<bool> v = parse_switch(*text)) {
        value = *v;
        return true;
    }
    report_ignored(name, *text, "use 1 or 0, yes or no, true or false, on or off");
    return false;
}

bool read_count(const char *name, uint64_t &value) {
    const std::optional<std::string> text = setting_text(name);
    if (!text) {
        return false;
    }
    if (const std::optional<uint64_t> v = parse_count(*text)) {
        value = *v;
        return true;
    }
    report_ignored(name, *text, "use a positive whole number");
    return false;
}

bool read_seconds(const char *name, double &value) {
    const std::optional<std::string> text = setting_text(name);
    if (!text) {
        return false;
    }
    if (const std::optional<double> v = parse_seconds(*text)) {
        value = *v;
        return true;
    }
    report_ignored(name, *text, "use a positive number of seconds");
    return false;
}

// The text must equal an allowed number as to_string writes it, so "090" does not match 90. The
// hint grows while the loop runs and is complete only when nothing matched: "use 0, 90, 180, 270".
bool read_choice(const char *name, int &value, std::initializer_list<int> allowed) {
    const std::optional<std::string> text = setting_text(name);
    if (!text) {
        return false;
    }
    std::string takes = "use ";
    const char *sep = "";
    for (const int a : allowed) {
        if (*text == std::to_string(a)) {
            value = a;
            return true;
        }
        takes += sep + std::to_string(a);
        sep = ", ";
    }
    report_ignored(name, *text, takes.c_str());
    return false;
}

bool read_path(const char *name, std::string &value) {
    const std::optional<std::string> text = setting_text(name);
    if (!text) {
        return false;
    }
    // PATH_MAX counts the terminating null byte, so a path of exactly that length is already too
    // long.
    if (text->size() >= PATH_MAX) {
        report_ignored(name, *text, "use a path shorter than the system's limit");
        return false;
    }
    value = *text;
    return true;
}

Settings read_settings() {
    Settings s;
    read_path("KVSIM_PNG", s.png_path);
    read_choice("KVSIM_PNG_ROTATE", s.png_rotate, {0, 90, 180, 270});
    read_count("KVSIM_FRAMES", s.exit_after_frames);
    read_seconds("KVSIM_SECONDS", s.exit_after_seconds);
    read_switch("KVSIM_VIRTUAL_TIME", s.virtual_time);
    read_path("KVSIM_TRACE", s.trace_path);
    read_path("KVSIM_USAGE", s.usage_path);
    read_path("KVSIM_VCD", s.vcd_path);
    read_count("KVSIM_VCD_FRAMES", s.vcd_frames);
    read_switch("KVSIM_WINDOW", s.window);
    // Read at full width and compared with the limit before the cast, so a huge count cannot wrap
    // into a small int.
    uint64_t zoom = 0;
    if (read_count("KVSIM_ZOOM", zoom)) {
        if (zoom <= Max_zoom) {
            s.zoom = static_cast<int>(zoom);
        } else {
            report_ignored("KVSIM_ZOOM", setting_text("KVSIM_ZOOM").value_or(""), "use a whole number from 1 to 16");
        }
    }
    read_path("KVSIM_TERM", s.term_path);
    read_path("KVSIM_GIF", s.gif_path);
    if (const std::optional<std::string> list = setting_text("KVSIM_MISSING")) {
        std::stringstream items(*list);
        std::string device;
        // Each item is judged alone: a bad name is reported and the others still count. Empty
        // items, as in "i2c-1,,gpiochip0", are skipped silently, but spaces are not trimmed and
        // make a name unknown.
        while (std::getline(items, device, ',')) {
            if (std::find(Missing_devices.begin(), Missing_devices.end(), device) != Missing_devices.end()) {
                s.missing.push_back(device);
            } else if (!device.empty()) {
                report_ignored("KVSIM_MISSING", device, "use gpiochip0, gpiochip4, spidev0.0, spidev0.1 or i2c-1, separated by commas");
            }
        }
    }
    return s;
}

std::string frame_path(const std::string &pattern, uint64_t frame) {
    static const std::string token = "{frame}";
    std::string out = pattern;
    const std::string number = std::to_string(frame);
    // The search resumes just past the inserted number: with frame 12, "a{frame}b{frame}" becomes
    // "a12b{frame}", and the next search starts at the "b". A pattern without the token comes back
    // unchanged.
    for (std::size_t at = out.find(token); at != std::string::npos; at = out.find(token, at + number.size())) {
        out.replace(at, token.size(), number);
    }
    return out;
}

}  // namespace sim
