/*
 * Turns KVSIM_ environment variables into a `Settings` value, driven by the rows of
 * `Setting_table`. `read_settings` first reports misspelt names, then hands each row to
 * `read_setting`, which fetches the text and picks a reader by the row's kind. A reader parses the
 * text and writes through the row's member pointer; text it cannot use goes to `report_ignored`
 * and the field keeps what it had. List readers go item by item, so good items survive beside bad
 * ones. The wording of what a kind takes comes from `setting_takes`, which must stay in step with
 * the readers' limits.
 */
#include "sim/lgpio/setting_table.h"

#include "panels/descriptor.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include <unistd.h>  // environ

namespace sim {
namespace {

struct Switch_word {
    std::string_view text;
    bool on;
};

// Spelt in lower case because `parse_switch` lowers the text before comparing: "TRUE" becomes
// "true" and matches.
constexpr std::array<Switch_word, 8> Switch_words = {{
    {"1", true}, {"0", false}, {"yes", true}, {"no", false},
    {"true", true}, {"false", false}, {"on", true}, {"off", false},
}};

// `read_devices` matches these exactly, and `setting_takes` lists them in this order, so a name
// added here is both accepted and shown in the message.
constexpr std::array<std::string_view, 6> Missing_devices = {"gpiochip0", "gpiochip4", "spidev0.0", "spidev0.1",
                                                            "spidev0.1-node", "i2c-1"};

// Whether `name` is a setting of the table: any other KVSIM_ name is a misspelling.
bool known_setting(std::string_view name) {
    return std::any_of(Setting_table.begin(), Setting_table.end(),
                       [&](const Setting &row) { return row.name == name; });
}

// A value is shown up to this many bytes in a message: a huge one would flood it.
constexpr std::size_t Shown_value_bytes = 64;

// Works on its own copy of the text. The lambda takes an unsigned char because `std::tolower` is
// undefined for a negative char, which a byte above 0x7F can be.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Empty text is refused, so the parsers need no test of their own for it before they convert.
bool all_digits(const std::string &text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The number of single-byte insertions, deletions and substitutions that turn `a`
// into `b` (Levenshtein).
std::size_t edit_distance(std::string_view a, std::string_view b) {
    // One row of the usual table is enough: `row[j]` holds the distance from the part of `a` read
    // so far to the first j bytes of `b`. From "ab" to "b" the row starts as 0 1, becomes 1 1
    // after 'a' and 2 1 after 'b', so the result is 1.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // `diagonal` keeps the previous row's value at j - 1, which the row has already
        // overwritten by the time j needs it.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // The three candidates are, in order, deleting a byte of `a`, inserting a byte of `b`,
            // and substituting, which is free when the bytes match.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Whether the digits of `text` (all_digits) name a number past 2^64 - 1.
bool past_count(const std::string &text) {
    // Leading zeros must go before lengths are compared. Text of zeros alone finds no other digit,
    // and the `min` turns that npos into the text's length, giving an empty view instead of an
    // exception.
    const std::string_view digits = std::string_view(text).substr(std::min(text.find_first_not_of('0'), text.size()));
    constexpr std::string_view largest = "18446744073709551615";
    // With equal lengths, text order is numeric order: 18446744073709551616 differs from the
    // largest in its last digit, 6 against 5, and is past it.
    return digits.size() > largest.size() || (digits.size() == largest.size() && digits > largest);
}

}  // namespace

std::string shown_value(const std::string &value) {
    std::string shown = "\"";
    // The limit counts bytes of the value, not of the output: an escaped byte takes four
    // characters, so 64 bytes may show as 256.
    const std::size_t kept = std::min(value.size(), Shown_value_bytes);
    for (std::size_t i = 0; i < kept; ++i) {
        const char c = value[i];
        // `std::isprint` needs a non-negative argument, and %02X would print a negative char
        // sign-extended; as unsigned, byte 0xE9 gives \xE9.
        const auto byte = static_cast<unsigned char>(c);
        // Quote and backslash are escaped too, so a quote inside the value cannot look like its
        // end, nor a literal backslash like an escape.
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
    // A known name the given one starts with counts its added bytes half
    // (KVSIM_TERMINAL means KVSIM_TERM more than KVSIM_SERIAL).
    const auto distance = [&](std::string_view known) {
        // Distances are doubled so that half a byte stays a whole number. KVSIM_TERMINAL is 3
        // edits from KVSIM_SERIAL, scoring 6, and 4 from KVSIM_TERM, scoring 8; the prefix rule
        // below lowers the latter to 14 - 10 = 4, so KVSIM_TERM wins.
        const std::size_t d = 2 * edit_distance(compared, known);
        if (compared.substr(0, known.size()) == known) {
            return std::min(d, compared.size() - known.size());
        }
        return d;
    };
    // Needs a table with at least one row. The loop measures this row again, which changes nothing
    // because a candidate must be strictly nearer.
    std::string_view best = Setting_table[0].name;
    std::size_t best_distance = distance(best);
    for (const Setting &row : Setting_table) {
        const std::size_t d = distance(row.name);
        if (d < best_distance) {
            best = row.name;
            best_distance = d;
        }
    }
    return std::string(best);
}

void report_unknown_settings(const char *const *environment) {
    for (const char *const *e = environment; e != nullptr && *e != nullptr; ++e) {
        const std::string_view entry = *e;
        // An entry without '=' is taken whole as the name, since `substr` accepts npos as a
        // length.
        const std::string name(entry.substr(0, entry.find('=')));
        // `rfind` from position 0 can match at the start alone, which makes it a prefix test. The
        // name after it is compared in exact letter case.
        if (name.rfind("KVSIM_", 0) != 0 || known_setting(name)) {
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
    // This check comes first because `strtoull` would skip leading spaces and accept a sign,
    // turning "-1" into 2^64 - 1.
    if (!all_digits(text)) {
        return std::nullopt;
    }
    // `strtoull` returns its largest value on overflow, which is also a valid count, so errno
    // tells them apart; it is not reset on success and must be cleared here.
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
    // Without an exponent `mantissa_end` is npos and the mantissa is the whole text. "1.5e-3"
    // splits into digits "15" and exponent "3" for checking, while `strtod` later reads the
    // untouched text as 0.0015.
    const std::string mantissa = text.substr(0, mantissa_end);
    const std::size_t point = mantissa.find('.');
    const std::string digits = point == std::string::npos ? mantissa : mantissa.substr(0, point) + mantissa.substr(point + 1);
    // ".5" and "5." pass, as both leave the digit 5; "." alone leaves nothing and fails.
    if (!all_digits(digits) || (point != std::string::npos && mantissa.find('.', point + 1) != std::string::npos)) {
        return std::nullopt;
    }
    if (mantissa_end != std::string::npos) {
        std::string exponent = text.substr(mantissa_end + 1);
        if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) {
            exponent.erase(0, 1);
        }
        // Refuses "1e" and "1e+", where `strtod` would quietly stop before the 'e' and return 1.
        if (!all_digits(exponent)) {
            return std::nullopt;
        }
    }
    const double v = std::strtod(text.c_str(), nullptr);
    // Well-formed text can still be out of range: "1e999" becomes infinity, and "0.0" is zero.
    if (!std::isfinite(v) || !(v > 0)) {
        return std::nullopt;
    }
    return v;
}

std::optional<std::string> setting_text(const char *name) {
    // The text is returned as a copy because later changes to the environment may invalidate the
    // pointer from `getenv`.
    const char *v = std::getenv(name);
    if (v == nullptr || *v == '\0') {
        return std::nullopt;
    }
    return std::string(v);
}

// `takes` goes straight to a %s, so it must not be null here; the overload taking a `Setting` is
// the one that fills in a null.
void report_ignored(const char *name, const std::string &value, const char *takes) {
    std::fprintf(stderr, "kvsim: %s=%s ignored: %s\n", name, shown_value(value).c_str(), takes);
}

namespace {

// The readers, one a kind: each sets `value` from the text of the variable `name`
// when it is usable, else reports it; true when it set `value`.

// On/off and seconds: the value as its parser reads it.
template <class Value, class Parse>
bool read_parsed(const Setting &row, const std::string &text, Value &value, Parse parse) {
    if (const std::optional<Value> v = parse(text)) {
        value = *v;
        return true;
    }
    report_ignored(row, text);
    return false;
}

template <class Number>
bool read_count(const Setting &row, const std::string &text, Number &value) {
    const std::optional<uint64_t> v = parse_count(text);
    // The bound is checked before the cast, so an int field is not truncated as long as the row's
    // `most` fits in an int.
    if (v && *v <= row.most) {
        value = static_cast<Number>(*v);
        return true;
    }
    // The special text is for digits that overflow a count with no lower limit. Zero, signs and
    // letters get the kind's usual text, and a row with a lower `most` already states its range
    // there.
    report_ignored(row, text,
                   row.most == UINT64_MAX && all_digits(text) && past_count(text)
                       ? "too large: use a whole number from 1 to 18446744073709551615"
                       : nullptr);
    return false;
}

bool read_choice(const Setting &row, const std::string &text, int &value) {
    for (const int choice : row.choices) {
        // Compares text, not numbers: for a choice of 90, "090" and "+90" are both refused.
        if (text == std::to_string(choice)) {
            value = choice;
            return true;
        }
    }
    report_ignored(row, text);
    return false;
}

bool read_path(const Setting &row, const std::string &text, std::string &value) {
    // PATH_MAX counts the terminating null, so a path of exactly that many bytes is already too
    // long. The file itself is not opened here.
    if (text.size() >= PATH_MAX) {
        report_ignored(row, text);
        return false;
    }
    value = text;
    return true;
}

// The names it can use kept in their order; those it cannot named in one line.
bool read_devices(const Setting &row, const std::string &text, std::vector<std::string> &value) {
    std::stringstream items(text);
    std::string device, unknown;
    bool taken = false;
    while (std::getline(items, device, ',')) {
        if (std::find(Missing_devices.begin(), Missing_devices.end(), device) != Missing_devices.end()) {
            value.push_back(device);
            taken = true;
        } else if (!device.empty()) {
            unknown += (unknown.empty() ? "" : ",") + device;
        }
    }
    if (!unknown.empty()) {
        report_ignored(row, unknown);
    }
    return taken;
}

// The header's line numbers, in decimal.
std::optional<int> parse_line(const std::string &text) {
    // Zero is a valid line but `parse_count` refuses it, hence the separate case. It covers the
    // exact text "0"; "00" is refused, while "07" gives 7.
    const std::optional<uint64_t> n = text == "0" ? std::optional<uint64_t>(0) : parse_count(text);
    if (!n || *n > 53) {
        return std::nullopt;
    }
    return static_cast<int>(*n);
}

// The comma-separated items of `text`, each read by `item` (true when it could
// use it); those it could not named in one line, and with `why` when `item`
// said why. True when any was taken.
template <class Item>
bool read_items(const Setting &row, const std::string &text, Item item) {
    std::stringstream items(text);
    std::string one, unusable, why;
    bool taken = false;
    while (std::getline(items, one, ',')) {
        if (one.empty()) {
            continue;
        }
        std::string reason;
        if (item(one, reason)) {
            taken = true;
        } else {
            unusable += (unusable.empty() ? "" : ",") + one;
            // The first reason given is kept, and it may belong to a later item than the first
            // unusable one. It replaces the kind's usual text in the message.
            if (why.empty()) {
                why = reason;
            }
        }
    }
    if (!unusable.empty()) {
        report_ignored(row, unusable, why.empty() ? nullptr : why.c_str());
    }
    return taken;
}

bool read_buttons(const Setting &row, const std::string &text, std::vector<Button_line> &value) {
    return read_items(row, text, [&](const std::string &item, std::string &) {
        const std::size_t colon = item.find(':');
        const std::string level = colon == std::string::npos ? "low" : item.substr(colon + 1);
        const std::optional<int> gpio = parse_line(item.substr(0, colon));
        if (!gpio || (level != "low" && level != "high")) {
            return false;
        }
        value.push_back({*gpio, level == "high"});
        return true;
    });
}

// An address in hexadecimal (0x68) or decimal, 0 to 0x7F.
std::optional<int> parse_address(const std::string &text) {
    // Six characters bound the number to 999999 or 0xFFFF, so `strtol` cannot overflow a long.
    if (text.empty() || text.size() > 6) {
        return std::nullopt;
    }
    // The prefix decides the base: "0x68" is 104, while "68" is decimal 68. A bare "0x" is too
    // short to count as hexadecimal and then fails on its 'x'.
    const bool hex = text.size() > 2 && (text.compare(0, 2, "0x") == 0 || text.compare(0, 2, "0X") == 0);
    const std::string digits = hex ? text.substr(2) : text;
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [hex](unsigned char c) {
            return hex ? std::isxdigit(c) != 0 : std::isdigit(c) != 0;
        })) {
        return std::nullopt;
    }
    const long v = std::strtol(digits.c_str(), nullptr, hex ? 16 : 10);
    return v <= 0x7F ? std::optional<int>(static_cast<int>(v)) : std::nullopt;
}

bool read_i2c(const Setting &row, const std::string &text, std::vector<I2c_file> &value) {
    return read_items(row, text, [&](const std::string &item, std::string &why) {
        const std::size_t colon = item.find(':'), equals = item.find('=');
        // `equals < colon` must be refused before the address is cut out, as its length `equals -
        // colon - 1` would wrap around. Both are first occurrences, so the file's path may hold
        // further ':' or '=' but no comma.
        if (colon == std::string::npos || equals == std::string::npos || equals < colon || equals + 1 == item.size()) {
            return false;
        }
        const std::optional<uint64_t> bus = item.substr(0, colon) == "0" ? std::optional<uint64_t>(0)
                                                                         : parse_count(item.substr(0, colon));
        const std::optional<int> address = parse_address(item.substr(colon + 1, equals - colon - 1));
        if (!bus || *bus > 255 || !address) {
            return false;
        }
        I2c_file device{static_cast<int>(*bus), *address, item.substr(equals + 1), {}};
        std::ifstream in(device.path, std::ios::binary);
        if (!in) {
            why = "cannot read " + device.path + ": " + std::strerror(errno);
            return false;
        }
        // Stream buffer iterators take the raw bytes, whitespace included. An empty file is
        // accepted and gives a device with no bytes.
        device.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (device.bytes.size() > 256) {
            why = device.path + " holds more than a device's 256 registers";
            return false;
        }
        value.push_back(std::move(device));
        return true;
    });
}

bool read_serial(const Setting &row, const std::string &text, std::vector<Serial_port> &value) {
    return read_items(row, text, [&](const std::string &item, std::string &) {
        const std::size_t equals = item.find('=');
        // `read_items` never passes an empty item, so `item[0]` exists. Bounding the whole item
        // bounds both the device and its backing.
        if (equals == std::string::npos || equals == 0 || equals + 1 == item.size() || item[0] != '/' ||
            item.size() >= PATH_MAX) {
            return false;
        }
        value.push_back({item.substr(0, equals), item.substr(equals + 1)});
        return true;
    });
}

// Expects a key already in lower case, as `read_keys` passes it. An empty key matches no name and
// is refused.
bool known_key(const std::string &key) {
    if (key.size() == 1) {
        return std::isalnum(static_cast<unsigned char>(key[0])) != 0;
    }
    return std::any_of(std::begin(Key_names), std::end(Key_names), [&](const char *name) { return key == name; });
}

bool read_keys(const Setting &row, const std::string &text, std::vector<Key_binding> &value) {
    return read_items(row, text, [&](const std::string &item, std::string &) {
        const std::size_t equals = item.find('=');
        if (equals == std::string::npos) {
            return false;
        }
        // "Space=17" is stored as "space" and 17, so a binding's key is in lower case whatever was
        // typed.
        const std::string key = lower(item.substr(0, equals));
        const std::optional<int> gpio = parse_line(item.substr(equals + 1));
        if (!known_key(key) || !gpio) {
            return false;
        }
        value.push_back({key, *gpio});
        return true;
    });
}

// A built-in name, or a descriptor file the panels' reader takes; its error
// (naming the file's line) in the message.
bool read_panel(const Setting &row, const std::string &text, std::string &value) {
    Panel_descriptor d;
    std::string error;
    // The load is a check: the descriptor read into `d` is dropped, and the setting keeps the
    // text, a name or a path.
    if (!Panel_load(text.c_str(), d, error)) {
        report_ignored(row, text, (setting_takes(row) + " (" + error + ")").c_str());
        return false;
    }
    value = text;
    return true;
}

}  // namespace

std::string setting_takes(const Setting &row) {
    // Without a default case, a compiler can warn when a new kind has no text here.
    switch (row.kind) {
    case Setting_kind::path: return "use a path shorter than the system's limit";
    case Setting_kind::choice: {
        std::string takes = "use ";
        for (std::size_t i = 0; i < row.choices.size(); ++i) {
            takes += (i == 0 ? "" : ", ") + std::to_string(row.choices[i]);
        }
        return takes;
    }
    case Setting_kind::count:
        return row.most == UINT64_MAX ? "use a positive whole number"
                                      : "use a whole number from 1 to " + std::to_string(row.most);
    case Setting_kind::seconds: return "use a positive number of seconds";
    case Setting_kind::on_off: return "use 1 or 0, yes or no, true or false, on or off";
    case Setting_kind::devices: {
        std::string takes = "use ";
        for (std::size_t i = 0; i < Missing_devices.size(); ++i) {
            // Six names join as "gpiochip0, gpiochip4, spidev0.0, spidev0.1, spidev0.1-node or
            // i2c-1": " or " goes before the last alone.
            takes += std::string(i == 0 ? "" : i + 1 == Missing_devices.size() ? " or " : ", ") +
                     std::string(Missing_devices[i]);
        }
        return takes + ", separated by commas";
    }
    case Setting_kind::buttons: return "use header lines 0 to 53, each with :high when wired to 3.3 V, separated by commas";
    case Setting_kind::i2c: return "use BUS:ADDRESS=FILE (address 0x00 to 0x7F), separated by commas";
    case Setting_kind::serial: return "use DEVICE=pty or DEVICE=FILE, the device a path, separated by commas";
    case Setting_kind::keys:
        return "use KEY=LINE, the key a letter, a digit, space, enter, tab, left, right, up or down, the line 0 to 53, "
               "separated by commas";
    case Setting_kind::panel: {
        std::string takes = "use ";
        for (const std::string_view name : Panel_built_in_names()) {
            takes += std::string(name) + ", ";
        }
        return takes + "or a descriptor file";
    }
    }
    return {};
}

void report_ignored(const Setting &row, const std::string &value, const char *takes) {
    // The name is copied into a string to get a terminated one; it and the `setting_takes` text
    // live until the call returns.
    report_ignored(std::string(row.name).c_str(), value, takes != nullptr ? takes : setting_takes(row).c_str());
}

// True when a field was set, which for a list may be in part. The row's `field` must hold the
// member type its kind expects, or `std::get` throws. List readers append, so reading twice into
// one `Settings` doubles the items.
bool read_setting(const Setting &row, Settings &settings) {
    const std::optional<std::string> text = setting_text(std::string(row.name).c_str());
    if (!text) {
        return false;
    }
    switch (row.kind) {
    case Setting_kind::path: return read_path(row, *text, settings.*std::get<std::string Settings::*>(row.field));
    case Setting_kind::choice: return read_choice(row, *text, settings.*std::get<int Settings::*>(row.field));
    case Setting_kind::count:
        // Counts are kept in uint64_t or int fields, so the wider is tried first. `whole` points
        // to a member pointer, hence the second star.
        if (const auto *whole = std::get_if<uint64_t Settings::*>(&row.field)) {
            return read_count(row, *text, settings.**whole);
        }
        return read_count(row, *text, settings.*std::get<int Settings::*>(row.field));
    case Setting_kind::seconds:
        return read_parsed(row, *text, settings.*std::get<double Settings::*>(row.field), parse_seconds);
    case Setting_kind::on_off:
        return read_parsed(row, *text, settings.*std::get<bool Settings::*>(row.field), parse_switch);
    case Setting_kind::devices:
        return read_devices(row, *text, settings.*std::get<std::vector<std::string> Settings::*>(row.field));
    case Setting_kind::buttons:
        return read_buttons(row, *text, settings.*std::get<std::vector<Button_line> Settings::*>(row.field));
    case Setting_kind::i2c: return read_i2c(row, *text, settings.*std::get<std::vector<I2c_file> Settings::*>(row.field));
    case Setting_kind::serial:
        return read_serial(row, *text, settings.*std::get<std::vector<Serial_port> Settings::*>(row.field));
    case Setting_kind::keys:
        return read_keys(row, *text, settings.*std::get<std::vector<Key_binding> Settings::*>(row.field));
    case Setting_kind::panel: return read_panel(row, *text, settings.*std::get<std::string Settings::*>(row.field));
    }
    return false;
}

std::string setting_usage() {
    std::size_t width = 0;
    for (const Setting &row : Setting_table) {
        // The longest name is needed before any line is written. If it has 12 characters, a name
        // of 10 is followed by 4 spaces and its meaning starts in the same column.
        width = std::max(width, row.name.size());
    }
    std::string usage;
    for (const Setting &row : Setting_table) {
        usage += std::string(row.name) + std::string(width + 2 - row.name.size(), ' ');
        usage += std::string(row.meaning) + '\n';
    }
    return usage;
}

Settings read_settings() {
    report_unknown_settings(environ);
    Settings s;
    for (const Setting &row : Setting_table) {
        // The result is not needed: a false leaves the default, and a reader that refused the text
        // has reported it.
        read_setting(row, s);
    }
    return s;
}

std::string frame_path(const std::string &pattern, uint64_t frame) {
    static const std::string token = "{frame}";
    std::string out = pattern;
    const std::string number = std::to_string(frame);
    // The search resumes past the inserted number. For frame 12, "f{frame}.png" becomes "f12.png",
    // without padding; a pattern with no token comes back unchanged, the same for every frame.
    for (std::size_t at = out.find(token); at != std::string::npos; at = out.find(token, at + number.size())) {
        out.replace(at, token.size(), number);
    }
    return out;
}

}  // namespace sim
