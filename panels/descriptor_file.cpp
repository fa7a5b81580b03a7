// Descriptor files: one field a line, the initialisation sequence as lines of
// hex bytes, every error named by its line.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <sstream>

#include "panels/commands.h"
#include "panels/descriptor.h"

namespace {

// Turns a panel's name, or the text of a descriptor file, into a checked Panel_descriptor.
// Panel_load tries the built-in names first, then reads the file into memory and hands it to
// Panel_read_text. That splits the text into numbered lines and feeds them in order to a Reader,
// which fills a local descriptor and remembers which line set what. Fields may come in any order,
// so checks that compare one with another wait for finish(), called once after the last line. The
// first error stops the reading, and the caller's descriptor is assigned only on success.
constexpr std::size_t Longest_file = 64 * 1024;
// Longest value one pause line may give; pause() splits it into entries of at most 255 ms.
constexpr int Longest_pause_ms = 60000;

// Splits at any white space, so the carriage return of a CRLF line ending is dropped as well. A
// blank line gives an empty list.
std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words;
    std::istringstream in{std::string(line)};
    for (std::string w; in >> w;) {
        words.push_back(w);
    }
    return words;
}

// A whole number in decimal digits only, from least to most; summed in 64 bits
// (long is 32 bits on armhf), and any number of digits refused, never thrown.
std::optional<long> Whole(const std::string &text, long least, long most) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    uint64_t v = 0;
    for (const char c : text) {
        v = v * 10 + static_cast<uint64_t>(c - '0');
        // Checked after every digit, so v is at most `most` before the next multiplication. With
        // the largest limit passed here, 1000000000, the next value stays near 10^10, far inside
        // 64 bits however long the text is.
        if (v > static_cast<uint64_t>(most)) {
            return std::nullopt;
        }
    }
    if (v < static_cast<uint64_t>(least)) {
        return std::nullopt;
    }
    return static_cast<long>(v);
}

// Takes one or two hex digits, with or without 0x: "2A", "0x2A" and "A" pass, "123" does not. A
// bare "0x" keeps its x, since the prefix is cut only when something follows it, and is refused at
// the digit test.
std::optional<uint8_t> Hex_byte(std::string text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text = text.substr(2);
    }
    if (text.empty() || text.size() > 2 || !std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })) {
        return std::nullopt;
    }
    // stoul cannot throw here: the text is one or two hex digits by now, so the value also fits a
    // byte.
    return static_cast<uint8_t>(std::stoul(text, nullptr, 16));
}

// The reader's state: what has been given, and the first error.
class Reader {
public:
    explicit Reader(Panel_descriptor &d) : d_(d) {}

    // Handles one line and returns false at the first error, with the message in error(). Blank
    // and comment-only lines succeed without touching the descriptor.
    bool line(int at, std::string_view text) {
        number_ = at;
        // Without a '#', find gives npos and substr keeps the whole line. A '#' inside a word cuts
        // the word there too.
        const std::size_t hash = text.find('#');
        const std::vector<std::string> w = Words(text.substr(0, hash));
        if (w.empty()) {
            return true;
        }
        const std::string &field = w[0];
        // init and pause lines may repeat, as together they build the sequence in file order; any
        // other field may be given once.
        if (field != "init" && field != "pause") {
            if (std::find(seen_.begin(), seen_.end(), field) != seen_.end()) {
                return fail("\"" + field + "\" given twice");
            }
            // Recorded before the field's handler runs, because values(), switch_field() and
            // whole() take the field's name for their messages from seen_.back().
            seen_.push_back(field);
        }
        const std::vector<std::string> v(w.begin() + 1, w.end());
        if (field == "controller") return controller(v);
        if (field == "size") return size(v);
        if (field.rfind("offset-", 0) == 0) return offset(field, v);
        if (field == "inversion") return switch_field(v, d_.inversion, "on", "off");
        if (field == "colour-order") return switch_field(v, d_.bgr, "bgr", "rgb");
        if (field == "spi-mode") return whole(v, 0, 3, [&](long n) { d_.spi_mode = static_cast<uint8_t>(n); });
        if (field == "max-clock") return whole(v, 1, 1000000000, [&](long n) { d_.max_clock = static_cast<int>(n); });
        if (field == "data-command") return whole(v, 0, 53, [&](long n) { d_.wiring.data_command = static_cast<int>(n); });
        if (field == "reset") return line_or_none(v, d_.wiring.reset);
        if (field == "backlight") return line_or_none(v, d_.wiring.backlight);
        if (field == "backlight-active") return switch_field(v, d_.wiring.backlight_active_low, "low", "high");
        if (field == "spi-device") return whole(v, 0, 9, [&](long n) { d_.wiring.spi_device = static_cast<int>(n); });
        if (field == "chip-select") return whole(v, 0, 9, [&](long n) { d_.wiring.spi_channel = static_cast<int>(n); });
        if (field == "init") return init(v);
        if (field == "pause") return pause(v);
        return fail("unknown field \"" + field + "\"");
    }

    // After the last line: what must be there and what must agree.
    bool finish() {
        number_ = 0;
        for (const char *needed : {"controller", "size"}) {
            if (std::find(seen_.begin(), seen_.end(), needed) == seen_.end()) {
                return fail(std::string("no \"") + needed + "\" line");
            }
        }
        if (d_.init.empty()) {
            return fail("no \"init\" line: the initialisation sequence is missing");
        }
        const Panel_memory m = Panel_memory_of(d_.controller);
        if (d_.width > m.columns || d_.height > m.rows) {
            return fail_at(size_line_, "glass " + std::to_string(d_.width) + " x " + std::to_string(d_.height) +
                                           " larger than the " + Panel_controller_name(d_.controller) + "'s memory of " +
                                           std::to_string(m.columns) + " x " + std::to_string(m.rows));
        }
        // Offsets not given follow from the first and the memory's size.
        if (!offset_given_[0]) {
            return fail("no \"offset-0\" line: where the glass lies in memory");
        }
        // Worked out from offset-0 alone; an offset the file gives for another orientation is
        // kept, and only the gaps are filled.
        const std::array<Panel_offset, 4> derived =
            Panel_offsets_from(d_.controller, d_.width, d_.height, d_.offsets[0]);
        for (std::size_t i = 0; i < 4; ++i) {
            if (!offset_given_[i]) {
                d_.offsets[i] = derived[i];
            }
            // Indexes 1 and 3 are the orientations 60 and A0, which have MV set, so both the
            // memory and the glass swap sides. For an st7735s the limits become 162 columns by 132
            // rows, and a glass of 80 x 160 is tested as 160 wide and 80 tall.
            const bool exchanged = i == 1 || i == 3;
            const int columns = exchanged ? m.rows : m.columns;
            const int rows = exchanged ? m.columns : m.rows;
            const int wide = exchanged ? d_.height : d_.width;
            const int tall = exchanged ? d_.width : d_.height;
            // The sums are done in int, so they cannot wrap at 16 bits. A glass that ends exactly
            // at the memory's edge passes: column 52 plus width 80 fits 132 columns.
            if (d_.offsets[i].column + wide > columns || d_.offsets[i].row + tall > rows) {
                return fail_at(offset_line_[i], "the glass at this offset runs past the controller's memory");
            }
        }
        // A line number above 0 also serves as the flag that the sequence sets MADCTL at all;
        // without one there is nothing to compare.
        if (madctl_line_ > 0) {
            // For example 0x40 has MX alone and is refused, while 0x68 is 0x60 with the BGR bit
            // and passes.
            if (Panel_orientation_index(madctl_) < 0) {
                return fail_at(madctl_line_, "MADCTL " + hex(madctl_) +
                                                 " mirrors without turning: its bits 0xE0 must be 00, 60, C0 or A0");
            }
            if (((madctl_ & Madctl::BGR) != 0) != d_.bgr) {
                return fail_at(madctl_line_, "MADCTL " + hex(madctl_) + " sets " + ((madctl_ & Madctl::BGR) ? "BGR" : "RGB") +
                                                 " where colour-order says " + (d_.bgr ? "bgr" : "rgb"));
            }
        }
        // Compares with the last INVON or INVOFF of the sequence. As inversion defaults to on, a
        // file that sends INVOFF must also say "inversion off".
        if (inversion_line_ > 0 && inversion_sent_ != d_.inversion) {
            return fail_at(inversion_line_, std::string("the sequence turns inversion ") + (inversion_sent_ ? "on" : "off") +
                                                " where inversion says " + (d_.inversion ? "on" : "off"));
        }
        return true;
    }

    const std::string &error() const { return error_; }

private:
    static std::string hex(uint8_t b) {
        static const char digits[] = "0123456789ABCDEF";
        return std::string("0x") + digits[b >> 4] + digits[b & 15];
    }

    bool fail(const std::string &what) { return fail_at(number_, what); }
    bool fail_at(int number, const std::string &what) {
        error_ = number > 0 ? "line " + std::to_string(number) + ": " + what : what;
        return false;
    }

    // Checks the count of values for the field just recorded. Not for init or pause lines, which
    // are never put in seen_, so seen_.back() would not name them.
    bool values(const std::vector<std::string> &v, std::size_t count, const char *takes) {
        if (v.size() != count) {
            return fail(std::string("\"") + seen_.back() + "\" takes " + takes);
        }
        return true;
    }

    bool controller(const std::vector<std::string> &v) {
        if (!values(v, 1, "st7789, st7735s or ili9341")) {
            return false;
        }
        for (Panel_controller c : {Panel_controller::st7789, Panel_controller::st7735s, Panel_controller::ili9341}) {
            if (v[0] == Panel_controller_name(c)) {
                d_.controller = c;
                return true;
            }
        }
        return fail("unknown controller \"" + v[0] + "\": use st7789, st7735s or ili9341");
    }

    // Checks only the general range; whether the glass fits the controller's memory is left to
    // finish(), since the controller line may come later. The count is tested before v is indexed.
    bool size(const std::vector<std::string> &v) {
        const auto w = v.size() == 2 ? Whole(v[0], 1, 320) : std::nullopt;
        const auto h = v.size() == 2 ? Whole(v[1], 1, 320) : std::nullopt;
        if (!w || !h) {
            return fail("\"size\" takes the glass's width and height in pixels, 1 to 320 each");
        }
        d_.width = static_cast<uint16_t>(*w);
        d_.height = static_cast<uint16_t>(*h);
        size_line_ = number_;
        return true;
    }

    bool offset(const std::string &field, const std::vector<std::string> &v) {
        // "offset-" is 7 characters, so exactly one digit may follow: "offset-2" gives index 2,
        // "offset-02" and "offset-4" are refused.
        const auto which = field.size() == 8 ? Whole(field.substr(7), 0, 3) : std::nullopt;
        if (!which) {
            return fail("unknown field \"" + field + "\": the offsets are offset-0 to offset-3");
        }
        const auto column = v.size() == 2 ? Whole(v[0], 0, 320) : std::nullopt;
        const auto row = v.size() == 2 ? Whole(v[1], 0, 320) : std::nullopt;
        if (!column || !row) {
            return fail("\"" + field + "\" takes a column and a row, 0 to 320 each");
        }
        const auto i = static_cast<std::size_t>(*which);
        d_.offsets[i] = {static_cast<uint16_t>(*column), static_cast<uint16_t>(*row)};
        offset_given_[i] = true;
        offset_line_[i] = number_;
        return true;
    }

    // Sets `out` to true for the word `yes` and false for `no`. The order of the words carries the
    // meaning: backlight-active passes "low" first because its flag is true for active low.
    bool switch_field(const std::vector<std::string> &v, bool &out, const char *yes, const char *no) {
        if (v.size() == 1 && (v[0] == yes || v[0] == no)) {
            out = v[0] == yes;
            return true;
        }
        return fail("\"" + seen_.back() + "\" takes " + yes + " or " + no);
    }

    // Hands the number to `store` only once it is in range, so the limits passed must fit the type
    // that `store` casts to.
    template <class Store>
    bool whole(const std::vector<std::string> &v, long least, long most, Store store) {
        const auto n = v.size() == 1 ? Whole(v[0], least, most) : std::nullopt;
        if (!n) {
            return fail("\"" + seen_.back() + "\" takes a whole number from " + std::to_string(least) + " to " +
                        std::to_string(most));
        }
        store(*n);
        return true;
    }

    // "none" stores Panel_no_line, which is -1 and so cannot clash with a line number from 0 to
    // 53.
    bool line_or_none(const std::vector<std::string> &v, int &out) {
        if (v.size() == 1 && v[0] == "none") {
            out = Panel_no_line;
            return true;
        }
        return whole(v, 0, 53, [&](long n) { out = static_cast<int>(n); });
    }

    // Appends one entry: command, count of parameters, parameters. "init 36 60" becomes the bytes
    // 36 01 60. Nothing is appended until every check has passed.
    bool init(const std::vector<std::string> &v) {
        if (v.empty()) {
            return fail("\"init\" takes a command byte and its parameters in hex");
        }
        std::vector<uint8_t> bytes;
        for (std::size_t i = 0; i < v.size(); ++i) {
            const auto b = Hex_byte(v[i]);
            if (!b) {
                return fail("\"" + v[i] + "\" is not a hex byte (00 to FF)");
            }
            bytes.push_back(*b);
        }
        // The loop that walks the sequence would take a 00 command for a pause, so it cannot be
        // sent as a command.
        if (bytes[0] == Panel_pause) {
            return fail("command 00 is taken by pauses: write \"pause MS\"");
        }
        if (bytes.size() - 1 > 64) {
            return fail("more than 64 parameters");
        }
        // The added 1 is the count byte, which is stored with the entry but is not in `bytes`.
        if (d_.init.size() + bytes.size() + 1 > 4096) {
            return fail("the initialisation sequence is longer than 4,096 bytes");
        }
        if (bytes[0] == Dcs::MADCTL) {
            if (bytes.size() != 2) {
                return fail("MADCTL (36) takes one parameter");
            }
            // A later MADCTL line overwrites an earlier one, so finish() judges the value the
            // controller is left with.
            madctl_ = bytes[1];
            madctl_line_ = number_;
        }
        if (bytes[0] == Dcs::INVON || bytes[0] == Dcs::INVOFF) {
            inversion_sent_ = bytes[0] == Dcs::INVON;
            inversion_line_ = number_;
        }
        d_.init.push_back(bytes[0]);
        d_.init.push_back(static_cast<uint8_t>(bytes.size() - 1));
        d_.init.insert(d_.init.end(), bytes.begin() + 1, bytes.end());
        return true;
    }

    bool pause(const std::vector<std::string> &v) {
        const auto ms = v.size() == 1 ? Whole(v[0], 1, Longest_pause_ms) : std::nullopt;
        if (!ms) {
            return fail("\"pause\" takes milliseconds, 1 to " + std::to_string(Longest_pause_ms));
        }
        // A pause entry holds up to 255 ms; a longer one takes several.
        for (long left = *ms; left > 0; left -= 255) {
            d_.init.push_back(Panel_pause);
            d_.init.push_back(1);
            d_.init.push_back(static_cast<uint8_t>(left < 255 ? left : 255));
        }
        return true;
    }

    // The caller's descriptor, which must outlive the reader. After an error it is left partly
    // filled.
    Panel_descriptor &d_;
    // The line being read, counted from 1; 0 stands for no line.
    int number_ = 0;
    std::vector<std::string> seen_;
    std::string error_;
    int size_line_ = 0;
    std::array<bool, 4> offset_given_{};
    // Stays 0 for an offset that was derived, so an error about it carries no line number.
    std::array<int, 4> offset_line_{};
    uint8_t madctl_ = 0;
    int madctl_line_ = 0;
    bool inversion_sent_ = false;
    int inversion_line_ = 0;
};

// Owns an open file descriptor and closes it on every return path. Copying one would close the
// same descriptor twice.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) {
            close(fd);
        }
    }
};

// The file's text, or why there is none. Opened without waiting (a FIFO with no
// writer), and only a regular file read.
bool Read_file(const char *path, std::string &text, std::string &error) {
    const Fd f{open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (f.fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat st {};
    // Asks about the descriptor already open, not the path, so the file checked is the file read
    // even if the path is replaced meanwhile.
    if (fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "not a regular file";
        return false;
    }
    // Tested before the resize, so a huge file costs no memory.
    if (static_cast<std::size_t>(st.st_size) > Longest_file) {
        error = "larger than 64 KiB: not a descriptor file";
        return false;
    }
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    // read may return fewer bytes than asked, so it is repeated until the size is reached. An
    // empty file skips the loop and succeeds with empty text.
    while (got < text.size()) {
        const ssize_t n = read(f.fd, &text[got], text.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the file ended early, having shrunk since fstat; without this exit the loop
        // would never finish.
        if (n <= 0) {
            error = n < 0 ? std::strerror(errno) : "shorter than its size";
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// Works on a local descriptor that starts from the struct's defaults, so fields the file omits
// keep them and `out` is untouched on failure.
bool Panel_read_text(std::string_view text, const std::string &name, Panel_descriptor &out, std::string &error) {
    Panel_descriptor d;
    d.name = name;
    d.init.clear();
    Reader reader(d);
    int number = 0;
    // `at` steps past each newline, and a last line without one ends at text.size(). "a\nb" gives
    // lines at 0 and 2, then `at` is 4 and the loop ends. Text that ends in a newline yields one
    // more empty line, which the reader accepts.
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        ++number;
        if (!reader.line(number, text.substr(at, end - at))) {
            error = reader.error();
            return false;
        }
        at = end + 1;
    }
    if (!reader.finish()) {
        error = reader.error();
        return false;
    }
    out = std::move(d);
    return true;
}

bool Panel_load(const char *name_or_path, Panel_descriptor &out, std::string &error) {
    // The null test must come first, as Panel_built_in takes a string_view, which cannot be made
    // from a null pointer.
    if (name_or_path == nullptr || *name_or_path == '\0') {
        error = "no panel named";
        return false;
    }
    // A built-in name wins over a file of the same name. The descriptor is copied, so the caller
    // may change its own without altering the built-in one.
    if (const Panel_descriptor *d = Panel_built_in(name_or_path)) {
        out = *d;
        return true;
    }
    std::string text;
    std::string why;
    if (!Read_file(name_or_path, text, why)) {
        error = "no built-in panel or readable descriptor file of that name: " + why;
        return false;
    }
    return Panel_read_text(text, name_or_path, out, error);
}
