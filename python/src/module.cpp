// The kavrendol Python module: the panel (Panel), its canvas as a buffer, the
// drawing calls, pictures and pixels from Python (paste), and the pushes.
//
// Every call into the library runs with the interpreter's lock released and the
// module's library lock held (the library keeps one canvas and one panel in
// global state), with the library's standard output captured: its "ERR:" lines
// and a picture's refusal become Python exceptions carrying the line, its other
// lines go to the "kavrendol" logger at INFO.
#include <pybind11/pybind11.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "board/kv_lgpio.h"
#include "board/lcd_2inch.h"
#include "gui/colours.h"
#include "gui/lcd_gui.h"
#include "picture/picture.h"
#include "python/src/canvas_view.h"
#include "python/src/messages.h"
#include "python/src/panel_release.h"
#include "python/src/paste.h"

namespace py = pybind11;

namespace {

// Serves twice: as the default of Panel's speed_hz argument and as the value for which the
// constructor skips Lcd_Set_speed. Changing it moves both.
constexpr int Default_speed = 8000000;
constexpr float Backlight_hz = 1000.0f;
constexpr int Backlight_pin = 24;

// The three exception types are null until the module's init function creates them; Raise hands
// them to Python, so nothing may raise through them earlier. These pointers hold one reference
// each, kept for the life of the process.
PyObject *Error = nullptr;         // kavrendol.Error
PyObject *Range_error = nullptr;   // kavrendol.RangeError
PyObject *Picture_error = nullptr; // kavrendol.PictureError

// The library's text as Python text: UTF-8, other bytes (a GB2312 string, a
// path's) shown as \xNN.
py::str Text_of(const std::string &bytes) {
    // With "backslashreplace" a byte that is not valid UTF-8 cannot make the decoding fail: a lone
    // 0xC4 becomes the four characters \xc4. An error message can therefore be built from whatever
    // bytes the library printed. Null is left for failures such as running out of memory.
    PyObject *text = PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "backslashreplace");
    if (text == nullptr) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::str>(text);
}

[[noreturn]] void Raise(PyObject *type, const std::string &message) {
    // Sets the Python error first, then throws the C++ exception that picks it up, so destructors
    // run on the way out to pybind11. Needs the interpreter's lock, so it must not be called from
    // inside the work given to Call.
    PyErr_SetObject(type, Text_of(message).ptr());
    throw py::error_already_set();
}

std::mutex &Library_lock() {
    // A function's static is built on first use, and C++ makes that first use safe between
    // threads. Code that touches the library's global state or swaps stdout must hold this one
    // mutex.
    static std::mutex lock;
    return lock;
}

// The lines of one call: the error lines raised, the others logged.
void Report(const std::vector<std::string> &lines, bool refused) {
    // Holds pointers into `lines`, which the caller keeps unchanged until this function returns or
    // throws.
    std::vector<const std::string *> errors;
    for (const std::string &line : lines) {
        // rfind with start 0 can match at position 0 alone, so this is a "starts with" test that
        // does not search the rest of the line.
        if (line.rfind("ERR:", 0) == 0) {
            // On a refusal the last line becomes the exception's text, so it is not logged as
            // well. The test compares addresses, not text: an earlier line with the same words is
            // still logged.
            errors.push_back(&line);
        } else if (!(refused && &line == &lines.back())) {
            static py::object *logger = nullptr;
            if (logger == nullptr) {
                // Kept for the process's life: no destructor runs at exit.
                logger = new py::object(py::module_::import("logging").attr("getLogger")("kavrendol"));
            }
            // Logging runs Python code, which is why Report is called after the library's lock is
            // dropped and the interpreter's lock is held again.
            logger->attr("info")(Text_of(line));
        }
    }
    // A refusal outranks collected error lines: the picture exception is raised with the last line
    // printed, or with a fixed text when nothing was printed, since back() on an empty vector is
    // undefined.
    if (refused) {
        Raise(Picture_error, lines.empty() ? std::string("picture refused") : lines.back());
    }
    if (errors.empty()) {
        return;
    }
    // At most three error lines go into the message, then the total. Five errors give the first
    // three lines and "(5 such lines)"; exactly three give the three lines without a count.
    std::string message = *errors.front();
    for (std::size_t i = 1; i < errors.size() && i < 3; ++i) {
        message += "\n" + *errors[i];
    }
    if (errors.size() > 3) {
        message += "\n(" + std::to_string(errors.size()) + " such lines)";
    }
    // Judged by the start of the message, which is the first error line: a device that would not
    // open is an Error, and any other error line becomes a RangeError.
    const bool spi_failure = message.rfind("ERR:SPI open", 0) == 0;
    Raise(spi_failure ? Error : Range_error, message);
}

// Runs `work` on the library; its result below 0 is a refusal (show_bmp,
// show_picture), reported with the last line printed.
int Call(const std::function<int()> &work, bool result_is_status = false) {
    std::vector<std::string> lines;
    int result = 0;
    {
        // The interpreter's lock is released before waiting for the library's, and locals are
        // destroyed in reverse, so the library's lock is dropped before the interpreter's is taken
        // back. No thread holds one while waiting for the other; swapping these two lines could
        // deadlock. In between, `work` must not touch Python objects.
        py::gil_scoped_release unlocked;
        const std::lock_guard<std::mutex> guard(Library_lock());
        // Made after the guard because it replaces the process-wide stdout, which two threads must
        // not do at once. If `work` throws, its destructor puts stdout back before the mutex is
        // released.
        Message_capture capture;
        result = work();
        // Finished by hand because the lines are needed after the block; the destructor then finds
        // the capture already ended and does nothing.
        lines = capture.finish();
    }
    // Without result_is_status a negative result is an ordinary value and is returned to the
    // caller. Report may throw, in which case the result is lost.
    Report(lines, result_is_status && result < 0);
    return result;
}

// Takes the wide Python value and folds it into 16 bits after the range check: 100 stays 100, and
// -5 becomes 65531, far beyond a canvas of 240 by 320. Masking keeps the low 16 bits, so the cast
// loses nothing more.
uint16_t Coordinate(long long value, const char *name) {
    if (value < -65536 || value > 65535) {
        Raise(Range_error, std::string(name) + "=" + std::to_string(value) +
                               " is beyond the library's coordinates (-65536 to 65535)");
    }
    // The library's coordinates wrap: a position left of or above the canvas is
    // a large value its range tests refuse with their message.
    return static_cast<uint16_t>(value & 0xFFFF);
}

// Refuses negatives, unlike Coordinate: a wrapped -1 would ask for a dot or radius of 65535. Zero
// passes here and is left to the library to judge.
uint16_t Size(long long value, const char *name) {
    if (value < 0 || value > 65535) {
        Raise(Range_error, std::string(name) + "=" + std::to_string(value) + " is not a size of 0 to 65535 pixels");
    }
    return static_cast<uint16_t>(value);
}

uint16_t Rgb565(long long r, long long g, long long b) {
    // The range is checked before any shifting, because a channel above 255 would spill into its
    // neighbour's bits and a negative one would set them all.
    for (const long long c : {r, g, b}) {
        if (c < 0 || c > 255) {
            Raise(Range_error, "a colour channel is 0 to 255, not " + std::to_string(c));
        }
    }
    // Keeps the top 5, 6 and 5 bits. For (255, 128, 0): 31 << 11 is 63488, 32 << 5 is 1024 and
    // blue adds 0, giving 64512, or 0xFC00. The value is in the processor's own byte order, not
    // the canvas's.
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// A colour: an RGB565 value, or an (r, g, b) sequence of 8-bit channels.
uint16_t Colour_of(const py::handle &colour, const char *name) {
    // Python's bool is a kind of int, so True is taken here as the value 1.
    if (PyLong_Check(colour.ptr())) {
        const auto value = colour.cast<long long>();
        if (value < 0 || value > 0xFFFF) {
            Raise(Range_error, std::string(name) + "=" + std::to_string(value) + " is not an RGB565 value (0 to 0xFFFF)");
        }
        return static_cast<uint16_t>(value);
    }
    // A str is a sequence too, so without this exclusion a three-letter word such as "red" would
    // be read as three channels and fail with a less helpful error. Lists, tuples and other
    // sequences of three are accepted.
    if (py::isinstance<py::sequence>(colour) && !py::isinstance<py::str>(colour)) {
        const auto channels = colour.cast<py::sequence>();
        if (channels.size() == 3) {
            return Rgb565(channels[0].cast<long long>(), channels[1].cast<long long>(), channels[2].cast<long long>());
        }
    }
    // Reached by a sequence of the wrong length as well as by a wrong type.
    throw py::type_error(std::string(name) + " must be an RGB565 value or an (r, g, b) tuple of 0 to 255");
}

// Text for the library: str encoded as asked, or bytes as they are; no NUL.
std::string Text_bytes(const py::handle &text, const char *encoding) {
    std::string bytes;
    if (py::isinstance<py::bytes>(text)) {
        // Bytes are taken unchanged, with no check that they fit `encoding`; the caller vouches
        // for them.
        bytes = text.cast<std::string>();
    } else if (py::isinstance<py::str>(text)) {
        PyObject *encoded = PyUnicode_AsEncodedString(text.ptr(), encoding, "strict");
        if (encoded == nullptr) {
            throw py::error_already_set();  // UnicodeEncodeError: a character the font cannot hold
        }
        // reinterpret_steal takes over the new reference from the encoder, so the temporary bytes
        // object is freed once its contents are copied.
        bytes = py::reinterpret_steal<py::object>(encoded).cast<std::string>();
    } else {
        throw py::type_error("text must be str or bytes");
    }
    // The library receives a C string, which ends at the first NUL: "ab\0cd" would be drawn as
    // "ab" without a word. Refusing it makes the loss visible.
    if (bytes.find('\0') != std::string::npos) {
        throw py::value_error("text holds a NUL character");
    }
    return bytes;
}

std::string Path_bytes(const py::handle &path) {
    // os.fsencode takes str, bytes or a path object and uses the file system's encoding, so a name
    // that is not valid UTF-8 still reaches the library with its original bytes. It raises
    // TypeError itself for other types.
    auto bytes = py::module_::import("os").attr("fsencode")(path).cast<std::string>();
    if (bytes.find('\0') != std::string::npos) {
        throw py::value_error("the path holds a NUL character");
    }
    return bytes;
}

int32_t Fit_of(const py::handle &fit) {
    if (py::isinstance<py::str>(fit)) {
        const auto name = fit.cast<std::string>();
        if (name == "fit") return Picture_fit;
        if (name == "fill") return Picture_fill;
        if (name == "none") return Picture_none;
        throw py::value_error("fit must be \"fit\", \"fill\" or \"none\", not \"" + name + "\"");
    }
    // A number goes to the library as it is, which names an unknown one.
    return fit.cast<int32_t>();
}

class Py_panel;
// A borrowed pointer: the Python object owns the panel. It is set as the constructor's last steps
// and cleared by close or the destructor, so a panel that failed to open never blocks the next
// one.
Py_panel *Open_panel = nullptr;  // the one panel the library drives now

// One open panel with its frame buffer. The methods that use the hardware or the canvas follow one
// pattern: turn Python arguments into plain values while the interpreter's lock is held, then hand
// a lambda to Call. After close the object remains, and its size, rotation and canvas can still be
// read, but those methods raise Error.
class Py_panel {
public:
    Py_panel(int rotate, long long speed_hz, const py::object &panel) {
        // The arguments are checked before anything is allocated or opened. A constructor that
        // throws gets no destructor call, so from the hardware step onwards it has to undo its own
        // work.
        if (!panel.is_none()) {
            Raise(PyExc_ValueError, "panel descriptors are not in this build: give panel=None (the 2-inch 240 x 320 "
                                    "ST7789 panel)");
        }
        if (rotate < 0 || rotate > 3) {
            Raise(Range_error, "rotate must be 0, 1, 2 or 3 quarter turns, not " + std::to_string(rotate));
        }
        // The upper bound is the largest 32-bit int, the type the value is cast to for
        // Lcd_Set_speed.
        if (speed_hz <= 0 || speed_hz > 0x7FFFFFFF) {
            Raise(Range_error, "speed_hz must be 1 to 2147483647 bit/s, not " + std::to_string(speed_hz));
        }
        if (Open_panel != nullptr) {
            Raise(Error, "a panel is open already: the library drives one panel at a time; close it first");
        }
        frame_ = std::make_shared<Frame>();
        // Sized once, 240 x 320 = 76800 values set to 0, and not resized afterwards. Both the
        // canvas view and the library's Image keep raw pointers into this vector, and a
        // reallocation would leave them dangling.
        frame_->pixels.assign(std::size_t{Panel_width} * Panel_height, 0);
        rotate_ = static_cast<uint16_t>(rotate);
        // The view is made before the hardware is touched, so a failure here leaves nothing to
        // release. It receives its own copy of the shared pointer, which lets it outlive the
        // panel.
        canvas_ = py::reinterpret_steal<py::object>(Canvas_view_new(frame_, rotate_));
        if (!canvas_) {
            throw py::error_already_set();
        }
        uint16_t *pixels = frame_->pixels.data();
        std::vector<std::string> lines;
        int exported = 0;
        {
            // Takes the locks in the same order as Call, but is written out because a failed start
            // must be undone under the same hold of the library's lock, before another thread can
            // use a half-opened panel.
            py::gil_scoped_release unlocked;
            const std::lock_guard<std::mutex> guard(Library_lock());
            Message_capture capture;
            // Width and height are the panel's own, unturned; the rotation goes in as a separate
            // argument.
            Image_Init(pixels, Panel_width, Panel_height, rotate_);
            exported = Lgpio_export();
            if (exported == 0) {
                Lcd_Init();
                // Lcd_Init has to come first, and the default is taken as the speed it leaves in
                // force. Skipping the call then spares reopening the SPI device.
                if (speed_hz != Default_speed) {
                    Lcd_Set_speed(static_cast<int>(speed_hz));
                }
            }
            // The lines are needed here to judge success, since Lcd_Init's failure shows as a
            // printed error line and not as a result. Capture ends at this point, so anything
            // printed during the release below goes to the real stdout.
            lines = capture.finish();
            if (exported != 0 || Has_error(lines)) {
                // Also clears the library's pointer to this frame, which is about to be freed when
                // the constructor throws.
                Release_library();
            }
        }
        if (exported != 0) {
            // If the failed export printed an "ERR:" line, this raises it. Otherwise the lines are
            // logged and the next statement raises Error with the last of them.
            Report(lines, false);
            Raise(Error, lines.empty() ? std::string("the GPIO chip could not be opened") : lines.back());
        }
        // Throws if a line starts with "ERR:", the same test Has_error made above, so a panel that
        // was released there never reaches the lines that mark it open.
        Report(lines, false);
        Open_panel = this;
        open_ = true;
    }

    // Covers a panel dropped without close. It does not go through Call, because Report can throw
    // and an exception leaving a destructor ends the process. The unlocked scope closes before the
    // members are destroyed, so the canvas reference is dropped with the interpreter's lock held.
    ~Py_panel() {
        if (open_) {
            py::gil_scoped_release unlocked;
            const std::lock_guard<std::mutex> guard(Library_lock());
            Release_library();
            Open_panel = nullptr;
            open_ = false;
        }
    }

    Py_panel(const Py_panel &) = delete;
    Py_panel &operator=(const Py_panel &) = delete;

    void close() {
        if (!open_) {
            return;
        }
        // The frame and canvas members are kept, so an array taken from panel.canvas, or the
        // property itself, still works afterwards.
        Call([] {
            Release_library();
            return 0;
        });
        Open_panel = nullptr;
        open_ = false;
    }

    bool closed() const { return !open_; }
    int rotate() const { return rotate_; }
    // An odd number of quarter turns swaps the sides: rotate 1 gives width 320 and height 240,
    // rotate 2 gives 240 and 320 again.
    int width() const { return rotate_ % 2 == 0 ? Panel_width : Panel_height; }
    int height() const { return rotate_ % 2 == 0 ? Panel_height : Panel_width; }
    py::object canvas() const { return canvas_; }

    int speed_hz() {
        Check_open();
        // The value is asked of the library each time instead of remembered from the setter, so it
        // can differ from what was requested.
        return Call([] { return Lcd_Get_speed(); });
    }
    void set_speed_hz(long long speed) {
        Check_open();
        if (speed <= 0 || speed > 0x7FFFFFFF) {
            Raise(Range_error, "speed_hz must be 1 to 2147483647 bit/s, not " + std::to_string(speed));
        }
        Call([speed] {
            Lcd_Set_speed(static_cast<int>(speed));
            return 0;
        });
    }
    double wire_seconds() {
        Check_open();
        double seconds = 0;
        // Call returns an int, so the fraction comes back through the captured variable. The
        // reference is valid because Call runs the work before it returns.
        Call([&seconds] {
            seconds = LG_SPI_wire_seconds();
            return 0;
        });
        return seconds;
    }

    void backlight(double percent) {
        Check_open();
        // Written as a negated range so that NaN is refused too: both comparisons are false for
        // NaN, while "percent < 0 || percent > 100" would let it through.
        if (!(percent >= 0 && percent <= 100)) {
            Raise(Range_error, "backlight is 0 to 100 percent, not " + std::to_string(percent));
        }
        Call([percent] {
            LG_PWM(Backlight_pin, Backlight_hz, static_cast<float>(percent));
            return 0;
        });
    }

    void clear(const py::object &colour) {
        // The colour is converted before Draw checks that the panel is open, so on a closed panel
        // a bad argument is reported first.
        const uint16_t c = Colour_of(colour, "colour");
        Draw([c] { Gui_Clear(c); });
    }
    void point(long long x, long long y, const py::object &colour, long long size) {
        const uint16_t px = Coordinate(x, "x");
        const uint16_t py_ = Coordinate(y, "y");
        const uint16_t c = Colour_of(colour, "colour");
        const uint16_t s = Size(size, "size");
        Draw([=] { Gui_draw_point(px, py_, c, s); });
    }
    void line(long long x1, long long y1, long long x2, long long y2, const py::object &colour, long long size,
              bool dotted) {
        Two_corners(Gui_draw_line, x1, y1, x2, y2, colour, size, dotted ? Style_dotted : Style_solid);
    }
    void rectangle(long long x1, long long y1, long long x2, long long y2, const py::object &colour, long long size,
                   bool fill) {
        Two_corners(Gui_draw_rectangle, x1, y1, x2, y2, colour, size, fill ? Fill_solid : Fill_outline);
    }
    void circle(long long cx, long long cy, long long r, const py::object &colour, long long size, bool fill) {
        const uint16_t a = Coordinate(cx, "cx");
        const uint16_t b = Coordinate(cy, "cy");
        // The radius is a Size and the centre a Coordinate: a negative centre is passed on
        // wrapped, a negative radius is refused here.
        const uint16_t radius = Size(r, "r");
        const uint16_t c = Colour_of(colour, "colour");
        const uint16_t s = Size(size, "size");
        const int32_t filled = fill ? Fill_solid : Fill_outline;
        Draw([=] { Gui_draw_circle(a, b, radius, c, s, filled); });
    }
    void text(long long x, long long y, const py::object &text, const py::object &colour,
              const py::object &background) {
        // The font and encoding belong together. A str with a character outside ASCII, such as é,
        // raises UnicodeEncodeError before anything is drawn.
        Text(Gui_draw_str, &Font24, "ascii", x, y, text, colour, background);
    }
    void text_cn(long long x, long long y, const py::object &text, const py::object &colour,
                 const py::object &background) {
        Text(Gui_draw_str_cn, &CN_Font24, "gb2312", x, y, text, colour, background);
    }
    void show_bmp(const py::object &path) {
        Check_open();
        const std::string file = Path_bytes(path);
        // The final true makes a negative result a refusal, raised as PictureError with the
        // loader's last line.
        Call([&] { return Gui_show_bmp(file.c_str()); }, true);
    }
    void show_picture(const py::object &path, long long x, long long y, const py::object &width,
                      const py::object &height, const py::object &fit, bool dither) {
        Check_open();
        const std::string file = Path_bytes(path);
        const uint16_t px = Coordinate(x, "x");
        const uint16_t py_ = Coordinate(y, "y");
        // None means the rest of the canvas, from the signed x and not the wrapped px. On a
        // 240-wide canvas x=200 gives 40; x=300 would give -60 and is held at 0, since the cast
        // would turn a negative into a huge width.
        const uint16_t w = width.is_none() ? static_cast<uint16_t>(std::max(0LL, this->width() - x))
                                           : Size(width.cast<long long>(), "width");
        const uint16_t h = height.is_none() ? static_cast<uint16_t>(std::max(0LL, this->height() - y))
                                            : Size(height.cast<long long>(), "height");
        const int32_t f = Fit_of(fit);
        Call(
            [&] {
                // The dither switch is a setting inside the library, so it is set in the same
                // locked call as the drawing. Set in a call of its own, it could be changed by
                // another thread in between.
                Picture_set_dither(dither);
                return Gui_show_picture(file.c_str(), px, py_, w, h, f);
            },
            true);
    }

    // Defined further down, after the two functions that read its sources.
    void paste(const py::object &image, long long x, long long y, bool dither);

    void display() {
        Check_open();
        const uint16_t *pixels = frame_->pixels.data();
        Call([pixels] {
            Display(pixels);
            return 0;
        });
    }
    void display_area(const py::object &box) {
        Check_open();
        const auto corners = box.cast<py::sequence>();
        if (corners.size() != 4) {
            throw py::value_error("box must be (x0, y0, x1, y1), ends exclusive");
        }
        const uint16_t xs = Coordinate(corners[0].cast<long long>(), "x0");
        const uint16_t ys = Coordinate(corners[1].cast<long long>(), "y0");
        const uint16_t xe = Coordinate(corners[2].cast<long long>(), "x1");
        const uint16_t ye = Coordinate(corners[3].cast<long long>(), "y1");
        const uint16_t *pixels = frame_->pixels.data();
        Call([=] {
            // The mapping from logical to panel coordinates is given no rotation, so it runs
            // inside the locked call with the library's other work. The four corners may come back
            // in other places: the push uses the mapped ones.
            const Gui_Area a = Gui_panel_area(xs, ys, xe, ye);
            Display_area(pixels, a.xs, a.ys, a.xe, a.ye);
            return 0;
        });
    }
    void display_changed() {
        Check_open();
        const uint16_t *pixels = frame_->pixels.data();
        Call([pixels] {
            Display_changed(pixels);
            return 0;
        });
    }

    void write_raw(bool data_line, const py::bytes &data) {
        Check_open();
        char *bytes = nullptr;
        Py_ssize_t size = 0;
        // Asking for the size as well allows NUL bytes in the data. The pointer is into the bytes
        // object itself, which the caller's reference keeps alive and which cannot change, so it
        // can be read with the interpreter unlocked.
        PyBytes_AsStringAndSize(data.ptr(), &bytes, &size);
        Call([=] {
            Panel_write_raw(data_line, reinterpret_cast<const unsigned char *>(bytes), static_cast<std::size_t>(size));
            return 0;
        });
    }

private:
    void Check_open() const {
        if (!open_) {
            Raise(Error, "the panel is closed");
        }
    }

    // A line or rectangle: two corners, a colour, a dot size and a style or fill.
    using Corners_call = void (*)(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, int32_t);
    // Lines and rectangles share one argument list in the library, so one helper converts for
    // both; `kind` carries the line style or the fill, depending on which function is passed.
    void Two_corners(Corners_call call, long long x1, long long y1, long long x2, long long y2,
                     const py::object &colour, long long size, int32_t kind) {
        const uint16_t a = Coordinate(x1, "x1");
        const uint16_t b = Coordinate(y1, "y1");
        const uint16_t e = Coordinate(x2, "x2");
        const uint16_t f = Coordinate(y2, "y2");
        const uint16_t c = Colour_of(colour, "colour");
        const uint16_t s = Size(size, "size");
        Draw([=] { call(a, b, e, f, c, s, kind); });
    }

    // A string in one of the bitmap fonts, encoded for it.
    using Text_call = void (*)(uint16_t, uint16_t, const char *, const Gui_Font *, uint16_t, uint16_t);
    void Text(Text_call call, const Gui_Font *font, const char *encoding, long long x, long long y,
              const py::object &text, const py::object &colour, const py::object &background) {
        const uint16_t px = Coordinate(x, "x");
        const uint16_t py_ = Coordinate(y, "y");
        const std::string bytes = Text_bytes(text, encoding);
        const uint16_t fg = Colour_of(colour, "colour");
        const uint16_t bg = background.is_none() ? No_background : Colour_of(background, "background");
        // Captured by reference so the text is not copied. `bytes` must stay alive until the call
        // returns, because c_str() points into it.
        Draw([&] { call(px, py_, bytes.c_str(), font, fg, bg); });
    }

    // The common way into the canvas for shapes, text and clear: it makes the open check for them
    // and turns work without a result into the int that Call expects. Nothing is sent to the panel
    // until one of the display methods runs.
    void Draw(const std::function<void()> &work) {
        Check_open();
        Call([&work] {
            work();
            return 0;
        });
    }

    // Must use the same prefix test as Report: the constructor releases the library on this answer
    // and relies on Report to throw for the same lines.
    static bool Has_error(const std::vector<std::string> &lines) {
        for (const std::string &line : lines) {
            if (line.rfind("ERR:", 0) == 0) {
                return true;
            }
        }
        return false;
    }

    // With the library lock held: the lines and devices given back, and the
    // canvas pointed at nothing, so no later call draws into a freed frame.
    static void Release_library() {
        Panel_release();
        Image = Gui_Image{};
    }

    // Shared with the canvas view, so the pixels are freed when both the panel and the last view
    // have let go.
    std::shared_ptr<Frame> frame_;
    py::object canvas_;
    uint16_t rotate_ = 0;
    // True from the end of a successful constructor until close or the destructor; it decides
    // whether there is anything to release.
    bool open_ = false;
};

// A PIL Image's pixels: RGB, RGBA and RGBX read where Pillow keeps them (its
// rows of 4 bytes a pixel, through the row pointers Pillow hands out as
// im.unsafe_ptrs) or, where it does not hand them out, from its tobytes(); every
// other mode converted to RGB by Pillow itself first.
bool Image_source(const py::object &image, py::object &keep, Paste_source &source) {
    // Recognised by its attributes, so Pillow need not be installed or imported. A numpy array has
    // size and tobytes but no mode, and so goes on to the buffer path.
    if (!py::hasattr(image, "mode") || !py::hasattr(image, "tobytes") || !py::hasattr(image, "size")) {
        return false;
    }
    const auto mode = image.attr("mode").cast<std::string>();
    py::object rgb = image;
    if (mode != "RGB" && mode != "RGBA" && mode != "RGBX") {
        rgb = image.attr("convert")("RGB");
    }
    // Pillow gives (width, height), the reverse of a numpy shape, so the first number is the
    // columns.
    const auto size = rgb.attr("size").cast<std::pair<long long, long long>>();
    source.columns = size.first;
    source.rows = size.second;
    source.channel_step = 1;
    source.kind = Paste_kind::Rgb8;
    // Pillow opens files lazily; this makes it decode the pixels before their storage is looked
    // up.
    rgb.attr("load")();
    // Both lookups fall back to None, so an image without these internals takes the tobytes path
    // below instead of raising.
    const py::object core = py::getattr(rgb, "im", py::none());
    const py::object pointers = core.is_none() ? py::none() : py::getattr(core, "unsafe_ptrs", py::none());
    if (!pointers.is_none()) {
        for (const py::handle entry : pointers) {
            const auto pair = entry.cast<std::pair<std::string, std::uintptr_t>>();
            if (pair.first == "image32" && pair.second != 0) {
                // The row pointers belong to `rgb`, which may be a converted temporary. Without
                // this reference it would be freed on return and the pointers would dangle.
                keep = rgb;
                source.rows_at = reinterpret_cast<const uint8_t *const *>(pair.second);
                source.pixel_step = 4;
                return true;
            }
        }
    }
    // RGB as bytes is packed, 3 bytes a pixel; RGBA and RGBX stay 4.
    const std::ptrdiff_t step = rgb.attr("mode").cast<std::string>() == "RGB" ? 3 : 4;
    // A packed copy without padding between rows: an RGB image 100 pixels wide has 300 bytes a
    // row, an RGBA one 400. `keep` owns the bytes that source.data points into.
    keep = rgb.attr("tobytes")();
    source.data = reinterpret_cast<const uint8_t *>(PyBytes_AsString(keep.ptr()));
    if (source.data == nullptr) {
        throw py::error_already_set();
    }
    source.pixel_step = step;
    source.row_step = step * size.first;
    return true;
}

// Any other object with the buffer protocol: (rows, columns, 3 or 4) of 8-bit
// channels, (rows, columns) of 8-bit grey, or (rows, columns) of 16-bit RGB565.
bool Buffer_source(const py::buffer_info &info, Paste_source &source, bool &swapped) {
    std::string format = info.format;
    char order = '=';
    // A format may start with a byte-order mark, as the canvas's ">H" does. It is split off so the
    // type letter can be compared alone; with no mark the order stays native.
    if (!format.empty() && std::strchr("<>=!@", format[0]) != nullptr) {
        order = format[0];
        format.erase(0, 1);
    }
    // Signed and char formats are accepted as well: their bytes are read as plain bit patterns,
    // not as negative numbers.
    const bool one_byte = info.itemsize == 1 && (format == "B" || format == "b" || format == "c");
    const bool two_bytes = info.itemsize == 2 && (format == "H" || format == "h");
    source.data = static_cast<const uint8_t *>(info.ptr);
    if (info.ndim == 3 && one_byte && (info.shape[2] == 3 || info.shape[2] == 4)) {
        source.kind = Paste_kind::Rgb8;
        // The strides are taken from the buffer, not worked out from the shape. A packed array of
        // 240 rows, 320 columns and 3 channels has strides 960, 3 and 1, while a slice or a
        // reversed axis has others.
        source.channel_step = info.strides[2];
    } else if (info.ndim == 2 && one_byte) {
        source.kind = Paste_kind::Rgb8;  // grey: the one byte read as all three channels
        source.channel_step = 0;
    } else if (info.ndim == 2 && two_bytes) {
        source.kind = Paste_kind::Rgb565;
        const bool big = order == '>' || order == '!';
        const bool little = order == '<';
        // A big-endian buffer on a little-endian processor (or the other way
        // round), such as the canvas's own byte order from panel.canvas.
        swapped = Host_is_little_endian ? big : little;
    } else {
        return false;
    }
    source.rows = info.shape[0];
    source.columns = info.shape[1];
    // May be negative: for array[::-1] the pointer is at the last stored row and each step goes
    // back one row. The same holds for the strides of a turned canvas.
    source.row_step = info.strides[0];
    source.pixel_step = info.strides[1];
    return true;
}

void Py_panel::paste(const py::object &image, long long x, long long y, bool dither) {
    Check_open();
    // The position stays signed here and is not wrapped by Coordinate, because a picture may begin
    // left of or above the canvas and still show its remaining part.
    if (x < -65536 || x > 65535 || y < -65536 || y > 65535) {
        Raise(Range_error, "x and y must be -65536 to 65535");
    }
    // `keep` and `info` hold whatever `source` points into, so they must outlive the Call below.
    // Both are destroyed when the function ends, with the interpreter's lock held, as releasing a
    // Python object or buffer requires.
    py::object keep;
    Paste_source source;
    std::unique_ptr<py::buffer_info> info;
    bool swapped = false;
    if (!Image_source(image, keep, source)) {
        // Checked first so that an unsuitable object gets this message, which lists what is
        // accepted, instead of a general conversion error.
        if (!PyObject_CheckBuffer(image.ptr())) {
            throw py::type_error("paste takes a PIL Image, a numpy array or a buffer: (rows, columns, 3 or 4) of "
                                 "uint8, (rows, columns) of uint8 grey or (rows, columns) of uint16 RGB565");
        }
        // The request asks for strides and not for write access, so read-only buffers are taken,
        // and so is a turned canvas, whose view refuses consumers that cannot use strides.
        info = std::make_unique<py::buffer_info>(image.cast<py::buffer>().request());
        if (!Buffer_source(*info, source, swapped)) {
            throw py::type_error("paste takes (rows, columns, 3 or 4) of uint8, (rows, columns) of uint8 grey or "
                                 "(rows, columns) of uint16 RGB565, not a buffer of format '" + info->format +
                                 "' with " + std::to_string(info->ndim) + " dimensions");
        }
    }
    // Set by Buffer_source for 16-bit values alone, so this cannot overwrite the kind of an 8-bit
    // source.
    if (swapped) {
        source.kind = Paste_kind::Rgb565_swapped;
    }
    bool drawn = true;
    Call([&] {
        drawn = Paste_pixels(source, x, y, dither);
        return 0;
    });
    if (!drawn) {
        // A false result is reported as lack of memory, which pybind11 turns into Python's
        // MemoryError. It is thrown out here, after Call has reported the printed lines.
        throw std::bad_alloc();
    }
}

// Returns a new reference that the caller stores in a global. `bases` may be a single class or a
// tuple of classes.
PyObject *New_error(const char *name, const char *doc, PyObject *bases) {
    PyObject *type = PyErr_NewExceptionWithDoc(name, doc, bases, nullptr);
    if (type == nullptr) {
        throw py::error_already_set();
    }
    return type;
}

}  // namespace

PYBIND11_MODULE(_kavrendol, m) {
    m.doc() = "The native part of kavrendol: the panel, its canvas and the drawing calls (import kavrendol).";

    // Error has to exist before the other two, which name it as a base; "except kavrendol.Error"
    // then catches all three.
    Error = New_error("kavrendol.Error", "A call the library refused, with the library's own message.", PyExc_RuntimeError);
    // With ValueError as a second base, code that knows nothing of this module can catch a bad
    // position or size in the usual Python way.
    py::object bases = py::make_tuple(py::handle(Error), py::handle(PyExc_ValueError));
    Range_error = New_error("kavrendol.RangeError",
                            "A position, size or value beyond what the library takes, with its message "
                            "(\"ERR:line point out of screen area!\"); also a ValueError.",
                            bases.ptr());
    py::object picture_bases = py::make_tuple(py::handle(Error));
    Picture_error = New_error("kavrendol.PictureError",
                              "A picture the loader refused, with its line (\"open bmp file failed\", "
                              "\"picture photo.jpg: truncated\").",
                              picture_bases.ptr());
    // The module takes its own reference, so deleting or replacing the attribute from Python does
    // not affect the pointer that Raise uses.
    m.attr("Error") = py::handle(Error);
    m.attr("RangeError") = py::handle(Range_error);
    m.attr("PictureError") = py::handle(Picture_error);
    if (!Canvas_view_ready(m.ptr())) {
        // Canvas_view_ready has already set the Python error; this carries it out of the module's
        // import.
        throw py::error_already_set();
    }

    // The panel's own unturned size, whatever rotation a Panel is opened with; its width and
    // height properties follow the rotation.
    m.attr("PANEL_WIDTH") = Panel_width;
    m.attr("PANEL_HEIGHT") = Panel_height;
    m.attr("WHITE") = Colour::White;
    m.attr("BLACK") = Colour::Black;
    m.attr("RED") = Colour::Red;
    m.attr("GREEN") = Colour::Green;
    m.attr("BLUE") = Colour::Blue;
    m.attr("YELLOW") = Colour::Yellow;
    m.def("rgb565", &Rgb565, py::arg("r"), py::arg("g"), py::arg("b"),
          "The RGB565 value of an 8-bit colour: each channel's top bits (red 5, green 6, blue 5).");
    m.def(
        "sleep",
        [](double seconds) {
            // The limit is the largest 32-bit count of milliseconds, 4294967295. The negated form
            // refuses NaN, whose conversion to an integer would be undefined.
            if (!(seconds >= 0 && seconds <= 4294967.295)) {
                Raise(Range_error, "sleep takes 0 to 4294967.295 seconds, not " + std::to_string(seconds));
            }
            // Adding 0.5 before the cast cuts off the fraction rounds to the nearest millisecond:
            // 0.0016 s gives 2.1 and so 2 ms, 0.0004 s gives 0.9 and so 0.
            const auto ms = static_cast<uint32_t>(seconds * 1000 + 0.5);
            // Other Python threads go on during the pause, but the library's lock is held
            // throughout, so their drawing and display calls wait until it ends.
            Call([ms] {
                delay(ms);
                return 0;
            });
        },
        py::arg("seconds"),
        "Pauses as the library's programs pause (delay, milliseconds rounded): on the virtual panel with "
        "KVSIM_VIRTUAL_TIME=1 it takes no wall time, and KVSIM_SECONDS counts it.");
    m.def("picture_formats", [] { return std::string(Picture_formats()); },
          "The picture formats show_picture reads in this build, e.g. \"PNG JPEG BMP WebP\".");

    py::class_<Py_panel>(m, "Panel", R"(The 2-inch 240 x 320 panel (ST7789-family controller) and its canvas.

Panel(rotate=0, speed_hz=8000000, panel=None) opens the GPIO chip of the board,
claims the panel's lines, opens SPI, lights the backlight, resets and initialises
the controller (as Lcd_Init does), over a canvas turned by `rotate` quarter turns
(0 and 2 portrait, 240 x 320; 1 and 3 landscape, 320 x 240). On a PC it drives the
virtual panel, with the same KVSIM_ settings as the C++ programs. One panel is open
at a time; close() (or the end of a with block) stops the backlight and frees the
GPIO lines and the SPI device.

Drawing calls draw into the canvas; display(), display_area() and
display_changed() push it. Coordinates are logical pixels (x across, y down);
colours are RGB565 values or (r, g, b) tuples. A call the library refuses raises
RangeError (or PictureError, Error) with the library's own message.)")
        .def(py::init<int, long long, py::object>(), py::arg("rotate") = 0, py::arg("speed_hz") = Default_speed,
             py::arg("panel") = py::none(),
             "Opens the panel: rotate 0 to 3 quarter turns of the canvas, speed_hz the SPI clock in bit/s "
             "(1 to 2147483647; the controller takes up to about 62,500,000), panel None (the 2-inch 240 x 320 "
             "panel; descriptors of other panels are not in this build). Raises Error when the GPIO chip cannot "
             "be opened or a panel is open already, RangeError for a value out of range.")
        .def("close", &Py_panel::close,
             "Stops the backlight, frees the reset, data/command and backlight lines, closes the SPI device and the "
             "GPIO chip. The panel keeps showing its last frame. Closing twice does nothing.")
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__", [](Py_panel &p, const py::args &) { p.close(); })
        .def_property_readonly("closed", &Py_panel::closed, "True once close() has run.")
        .def_property_readonly("rotate", &Py_panel::rotate, "Quarter turns of the canvas, 0 to 3.")
        .def_property_readonly("width", &Py_panel::width, "Logical width of the canvas in pixels (240 or 320).")
        .def_property_readonly("height", &Py_panel::height, "Logical height of the canvas in pixels (320 or 240).")
        .def_property_readonly("size", [](const Py_panel &p) { return py::make_tuple(p.width(), p.height()); },
                               "(width, height) of the canvas in logical pixels.")
        .def_property_readonly("canvas", &Py_panel::canvas,
                               "The canvas as a writable buffer: np.asarray(panel.canvas) is a (height, width) "
                               "view of RGB565 values (dtype '>u2') over the frame buffer itself, no copy.")
        .def_property("speed_hz", &Py_panel::speed_hz, &Py_panel::set_speed_hz,
                      "The SPI clock in bit/s. Setting it reopens the SPI device (the controller takes up to "
                      "about 62,500,000); the board's driver rounds it to what its divider gives.")
        .def_property_readonly("wire_seconds", &Py_panel::wire_seconds,
                               "Seconds the SPI writes so far took on the wire (bytes x 8 / the clock).")
        .def("backlight", &Py_panel::backlight, py::arg("percent"),
             "Sets the backlight's PWM duty cycle, 0 (dark) to 100 percent (Panel lights it at 90).")
        .def("clear", &Py_panel::clear, py::arg("colour") = Colour::White, "Fills the whole canvas with one colour.")
        .def("point", &Py_panel::point, py::arg("x"), py::arg("y"), py::arg("colour") = Colour::Black,
             py::arg("size") = 1,
             "A size x size square dot whose top-left pixel is (x - 1, y - 1) (Gui_draw_point).")
        .def("line", &Py_panel::line, py::arg("x1"), py::arg("y1"), py::arg("x2"), py::arg("y2"),
             py::arg("colour") = Colour::Black, py::arg("size") = 1, py::arg("dotted") = false,
             "A line of size x size dots from (x1, y1) to (x2, y2), solid or dotted (Gui_draw_line).")
        .def("rectangle", &Py_panel::rectangle, py::arg("x1"), py::arg("y1"), py::arg("x2"), py::arg("y2"),
             py::arg("colour") = Colour::Black, py::arg("size") = 1, py::arg("fill") = false,
             "A rectangle between two corners, outlined with size x size dots or filled (Gui_draw_rectangle).")
        .def("circle", &Py_panel::circle, py::arg("cx"), py::arg("cy"), py::arg("r"), py::arg("colour") = Colour::Black,
             py::arg("size") = 1, py::arg("fill") = false,
             "A circle of radius r around (cx, cy), outlined or filled (Gui_draw_circle).")
        .def("text", &Py_panel::text, py::arg("x"), py::arg("y"), py::arg("text"), py::arg("colour") = Colour::Black,
             py::arg("background") = py::none(),
             "ASCII text in the 17 x 24 font, its first cell's top-left pixel at (x, y), wrapping at the edges "
             "(Gui_draw_str). background None leaves the pixels around the glyphs as they are.")
        .def("text_cn", &Py_panel::text_cn, py::arg("x"), py::arg("y"), py::arg("text"),
             py::arg("colour") = Colour::Black, py::arg("background") = py::none(),
             "GB2312 text (str, encoded here, or GB2312 bytes) in the 24 x 24 font, which holds six characters: "
             "您好 and 卡夫仁多 (Gui_draw_str_cn).")
        .def("show_bmp", &Py_panel::show_bmp, py::arg("path"),
             "Draws a BMP picture at the top-left corner (Gui_show_bmp); raises PictureError with the loader's "
             "line when it refuses the file.")
        .def("show_picture", &Py_panel::show_picture, py::arg("path"), py::arg("x") = 0, py::arg("y") = 0,
             py::arg("width") = py::none(), py::arg("height") = py::none(), py::arg("fit") = "fit",
             py::arg("dither") = true,
             "Draws a PNG, JPEG, BMP or WebP picture into the rectangle at (x, y) of width x height (by default "
             "the rest of the canvas), fit \"fit\", \"fill\" or \"none\" (1:1), dithered or not "
             "(Gui_show_picture); raises PictureError with the module's line when it refuses the file.")
        .def("paste", &Py_panel::paste, py::arg("image"), py::arg("x") = 0, py::arg("y") = 0, py::arg("dither") = false,
             R"(Draws pixels with their top-left pixel at (x, y) (which may lie off the canvas).

image: a PIL Image of any mode (RGB and RGBA taken as Pillow stores them, every
other mode converted to RGB by Pillow), a numpy array or any buffer of
(rows, columns, 3 or 4) uint8 (red, green, blue; a fourth channel is not read),
(rows, columns) uint8 grey, or (rows, columns) uint16 RGB565; any strides. The
conversion to RGB565 runs in C++ with the interpreter unlocked: each channel's top
bits, or with dither=True error diffusion as show_picture dithers photos.)")
        .def("display", &Py_panel::display, "Pushes the whole canvas to the panel (Display: 320 transfers of 480 bytes).")
        .def("display_area", &Py_panel::display_area, py::arg("box"),
             "Pushes the logical rectangle box = (x0, y0, x1, y1), ends exclusive, in one address window.")
        .def("display_changed", &Py_panel::display_changed,
             "Pushes only what differs from what the panel was last sent (the whole canvas the first time).")
        .def("_write_raw", &Py_panel::write_raw, py::arg("data_line"), py::arg("data"),
             "Sends bytes as command (data_line False) or data (True), for LumaSerial.");
}
