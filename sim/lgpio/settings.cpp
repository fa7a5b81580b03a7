#include "sim/lgpio/settings.h"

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

#include <unistd.h>  // environ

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

// Every variable read_settings() reads: any other KVSIM_ name is a misspelling.
constexpr std::array<std::string_view, 14> Setting_names = {
    "KVSIM_PNG",   "KVSIM_PNG_ROTATE", "KVSIM_FRAMES", "KVSIM_SECONDS", "KVSIM_VIRTUAL_TIME",
    "KVSIM_TRACE", "KVSIM_USAGE",      "KVSIM_MISSING", "KVSIM_VCD",    "KVSIM_VCD_FRAMES",
    "KVSIM_WINDOW", "KVSIM_ZOOM",      "KVSIM_TERM",    "KVSIM_GIF",
};

// A value is shown up to this many bytes in a message: a huge one would flood it.
constexpr std::size_t Shown_value_bytes = 64;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool all_digits(const std::string &text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The number of single-byte insertions, deletions and substitutions that turn `a`
// into `b` (Levenshtein).
std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Whether the digits of `text` (all_digits) name a number past 2^64 - 1.
bool past_count(const std::string &text) {
    const std::string_view digits = std::string_view(text).substr(std::min(text.find_first_not_of('0'), text.size()));
    constexpr std::string_view largest = "18446744073709551615";
    return digits.size() > largest.size() || (digits.size() == largest.size() && digits > largest);
}

}  // namespace

std::string shown_value(const std::string &value) {
    std::string shown = "\"";
    const std::size_t kept = std::min(value.size(), Shown_value_bytes);
    for (std::size_t i = 0; i < kept; ++i) {
        const char c = value[i];
        const auto byte = static_cast<unsigned char>(c);
        if (std::isprint(byte) && c != '"' && c != '\\') {
            shown += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        }
    }
    if (kept < value.size()) {
        return shown + "...\" (" + std::to_string(value.size()) + " bytes)";
    }
    return shown + '"';
}

std::string nearest_setting(const std::string &name) {
    // Past the shown bytes a name is far from every known one alike.
    const std::string_view compared = std::string_view(name).substr(0, Shown_value_bytes);
    std::string_view best = Setting_names[0];
    std::size_t best_distance = edit_distance(compared, best);
    for (const std::string_view known : Setting_names) {
        const std::size_t d = edit_distance(compared, known);
        if (d < best_distance) {
            best = known;
            best_distance = d;
        }
    }
    return std::string(best);
}

void report_unknown_settings(const char *const *environment) {
    for (const char *const *e = environment; e != nullptr && *e != nullptr; ++e) {
        const std::string_view entry = *e;
        const std::string name(entry.substr(0, entry.find('=')));
        if (name.rfind("KVSIM_", 0) != 0 ||
            std::find(Setting_names.begin(), Setting_names.end(), name) != Setting_names.end()) {
            continue;
        }
        // The name itself may be long or hold escapes: shown as a value is.
        std::fprintf(stderr, "kvsim: %s ignored: not a setting of the stand-in; the nearest one is %s\n",
                     shown_value(name).c_str(), nearest_setting(name).c_str());
    }
}

std::optional<bool> parse_switch(const std::string &text) {
    const std::string word = lower(text);
    for (const Switch_word &w : Switch_words) {
        if (word == w.text) {
            return w.on;
        }
    }
    return std::nullopt;
}

std::optional<uint64_t> parse_count(const std::string &text) {
    if (!all_digits(text)) {
        return std::nullopt;
    }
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
    const std::string digits = point == std::string::npos ? mantissa : mantissa.substr(0, point) + mantissa.substr(point + 1);
    if (!all_digits(digits) || (point != std::string::npos && mantissa.find('.', point + 1) != std::string::npos)) {
        return std::nullopt;
    }
    if (mantissa_end != std::string::npos) {
        std::string exponent = text.substr(mantissa_end + 1);
        if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) {
            exponent.erase(0, 1);
        }
        if (!all_digits(exponent)) {
            return std::nullopt;
        }
    }
    const double v = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(v) || !(v > 0)) {
        return std::nullopt;
    }
    return v;
}

std::optional<std::string> setting_text(const char *name) {
    const char *v = std::getenv(name);
    if (v == nullptr || *v == '\0') {
        return std::nullopt;
    }
    return std::string(v);
}

void report_ignored(const char *name, const std::string &value, const char *takes) {
    std::fprintf(stderr, "kvsim: %s=%s ignored: %s\n", name, shown_value(value).c_str(), takes);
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
    report_ignored(name, *text,
                   all_digits(*text) && past_count(*text) ? "too large: use a whole number from 1 to 18446744073709551615"
                                                          : "use a positive whole number");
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
    if (text->size() >= PATH_MAX) {
        report_ignored(name, *text, "use a path shorter than the system's limit");
        return false;
    }
    value = *text;
    return true;
}

Settings read_settings() {
    report_unknown_settings(environ);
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
    if (const std::optional<std::string> zoom = setting_text("KVSIM_ZOOM")) {
        const std::optional<uint64_t> v = parse_count(*zoom);
        if (v && *v <= Max_zoom) {
            s.zoom = static_cast<int>(*v);
        } else {
            report_ignored("KVSIM_ZOOM", *zoom, "use a whole number from 1 to 16");
        }
    }
    read_path("KVSIM_TERM", s.term_path);
    read_path("KVSIM_GIF", s.gif_path);
    if (const std::optional<std::string> list = setting_text("KVSIM_MISSING")) {
        std::stringstream items(*list);
        std::string device, unknown;  // the names it cannot use, in one line
        while (std::getline(items, device, ',')) {
            if (std::find(Missing_devices.begin(), Missing_devices.end(), device) != Missing_devices.end()) {
                s.missing.push_back(device);
            } else if (!device.empty()) {
                unknown += (unknown.empty() ? "" : ",") + device;
            }
        }
        if (!unknown.empty()) {
            report_ignored("KVSIM_MISSING", unknown, "use gpiochip0, gpiochip4, spidev0.0, spidev0.1 or i2c-1, separated by commas");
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
