// Gui_show_picture: opens the file, tells its format by its first bytes, lets the
// format's decoder stream the rows into the scaler (picture/scale.h), then blends
// and dithers the scaled picture in the canvas's orientation and draws it at once.
#include "picture/picture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstddef>
#include <cstring>
#include <string>

#include "gui/lcd_gui.h"
#include "gui/printable_text.h"
#include "picture/canvas_access.h"
#include "picture/decoder.h"
#include "picture/dither.h"
#include "picture/scale.h"

namespace {

// Settings shared by the whole process: the setters below change them, and each picture reads them
// while it is planned and drawn.
struct Picture_settings {
    bool dither = true;
    std::size_t memory_limit = Picture_default_memory_limit;
};
Picture_settings Settings;

enum class Format { Png, Jpeg, Bmp, Webp, Unknown };

// `size` is the number of bytes really read, so each test checks it before touching `head`; a file
// too short for a signature falls through to Unknown.
Format Format_of(const uint8_t *head, std::size_t size) {
    static constexpr std::array<uint8_t, 8> Png_signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 8 && std::equal(Png_signature.begin(), Png_signature.end(), head)) {
        return Format::Png;
    }
    if (size >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) {
        return Format::Jpeg;
    }
    // The four bytes after "RIFF" hold a length that differs from file to file, so they are
    // skipped and "WEBP" is looked for at offset 8.
    if (size >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0) {
        return Format::Webp;
    }
    if (size >= 2 && head[0] == 'B' && head[1] == 'M') {
        return Format::Bmp;
    }
    return Format::Unknown;
}

// Returns -1 so that a caller can print the reason and leave in one statement. Only the path goes
// through Printable_text; the reason is printed as it comes.
int Refuse(const char *path, const std::string &reason) {
    std::printf("picture %s: %s\r\n", Printable_text(path).c_str(), reason.c_str());
    return -1;
}

std::string Reason(const Picture_status &status) {
    switch (status.why) {
    case Picture_refusal::None: return {};
    case Picture_refusal::Not_picture: return "not a picture (PNG, JPEG, BMP or WebP)";
    case Picture_refusal::Unsupported: return status.detail + " not supported by this build";
    case Picture_refusal::Not_supported: return status.detail + " not supported";
    case Picture_refusal::Truncated: return "truncated";
    case Picture_refusal::Corrupt: return "corrupt (" + status.detail + ")";
    case Picture_refusal::Too_much_work: return "too much work (" + status.detail + ")";
    case Picture_refusal::Too_large: return "too large: " + status.detail + " pixels, more than 64 megapixels";
    case Picture_refusal::Over_limit:
        // The need is rounded up and the limit down, so a picture one byte over never seems to
        // fit: 67108865 bytes against 67108864 reads 65537 KiB against 65536 KiB.
        return "needs " + std::to_string((status.needed + 1023) / 1024) + " KiB of memory, more than the limit of " +
               std::to_string(Settings.memory_limit / 1024) + " KiB";
    case Picture_refusal::No_memory: return "out of memory";
    }
    return {};
}

// How the displayed picture (turned upright) relates to the stored one, for each
// EXIF orientation: whether the axes swap, and whether the stored across and down
// axes run backwards.
struct Turn {
    // When set, a displayed row runs along a stored column.
    bool swap;
    // Both flips belong to the stored axes, not the displayed ones: for orientation 6 the
    // displayed top-left pixel is the stored bottom-left one, hence flip_down.
    bool flip_across;
    bool flip_down;
};
// Indexed directly by the EXIF value, which is why entry 0 exists; plan() turns values outside 1
// to 8 into 1 before looking here.
constexpr std::array<Turn, 9> Turns = {{
    {false, false, false},  // (unused)
    {false, false, false},  // 1: as stored
    {false, true, false},   // 2: mirrored
    {false, true, true},    // 3: turned 180 degrees
    {false, false, true},   // 4: mirrored top to bottom
    {true, false, false},   // 5: transposed
    {true, false, true},    // 6: turned 90 degrees clockwise
    {true, true, true},     // 7: transverse
    {true, true, false},    // 8: turned 90 degrees anticlockwise
}};

// The displayed window of the scaled picture that lands on the canvas.
struct Window {
    uint64_t virtual_width = 0;   // the whole picture scaled, pixels
    uint64_t virtual_height = 0;
    // Non-zero only for Picture_fill, which crops both sides alike.
    uint64_t left = 0;            // the window's offset in it
    uint64_t top = 0;
    // Zero width and height mean that there is nothing to draw; draw() then returns without
    // touching the canvas.
    uint32_t width = 0;           // the window, pixels
    uint32_t height = 0;
    uint16_t canvas_x = 0;        // where its top-left pixel lands (logical)
    uint16_t canvas_y = 0;
};

// a * b / c to the nearest whole number, but at least 1 so that a thin picture keeps a line: 1 *
// 100 / 1000 gives 0 and becomes 1. `c` must not be 0.
uint64_t Rounded_ratio(uint64_t a, uint64_t b, uint64_t c) { return std::max<uint64_t>(1, (a * b + c / 2) / c); }

// Sizes are those of the picture turned upright. A 4000 x 3000 picture in an 800 x 480 rectangle
// becomes 640 x 480 with place_x 80 for Picture_fit, and 800 x 600 with top 60 for Picture_fill.
Window Place(uint64_t w, uint64_t h, uint16_t x, uint16_t y, uint16_t tw, uint16_t th, int32_t fit) {
    Window win;
    if (tw == 0 || th == 0) {
        // An empty rectangle shows nothing: the picture is taken as it is (scaled to
        // no length, an axis would divide by zero).
        win.virtual_width = w;
        win.virtual_height = h;
        return win;
    }
    uint64_t place_x = 0;
    uint64_t place_y = 0;
    uint64_t shown_w = 0;
    uint64_t shown_h = 0;
    if (fit == Picture_none) {
        win.virtual_width = w;
        win.virtual_height = h;
        shown_w = std::min<uint64_t>(w, tw);
        shown_h = std::min<uint64_t>(h, th);
    } else {
        // Height bound when the picture is relatively taller than the rectangle.
        const bool by_height = (w * th <= h * tw) == (fit == Picture_fit);
        // The comparison is cross-multiplied to stay in whole numbers, and comparing it with the
        // fit mode reverses the choice for Picture_fill. In the example 4000 * 480 <= 3000 * 800
        // holds, so fit is bound by height and fill by width. With equal proportions either branch
        // gives the same size.
        if (by_height) {
            win.virtual_height = th;
            win.virtual_width = Rounded_ratio(w, th, h);
        } else {
            win.virtual_width = tw;
            win.virtual_height = Rounded_ratio(h, tw, w);
        }
        if (fit == Picture_fit) {
            // Holds the scaled size within the rectangle, since the unsigned subtractions below
            // would wrap if it were larger.
            win.virtual_width = std::min<uint64_t>(win.virtual_width, tw);
            win.virtual_height = std::min<uint64_t>(win.virtual_height, th);
            place_x = (tw - win.virtual_width) / 2;
            place_y = (th - win.virtual_height) / 2;
            shown_w = win.virtual_width;
            shown_h = win.virtual_height;
        } else {
            // The reverse bound: the scaled size must be at least the rectangle, or the crop
            // offsets would wrap.
            win.virtual_width = std::max<uint64_t>(win.virtual_width, tw);
            win.virtual_height = std::max<uint64_t>(win.virtual_height, th);
            win.left = (win.virtual_width - tw) / 2;
            win.top = (win.virtual_height - th) / 2;
            shown_w = tw;
            shown_h = th;
        }
    }
    // Added in 64 bits, so a rectangle near the end of the 16-bit range does not wrap round onto
    // the canvas.
    const uint64_t at_x = x + place_x;
    const uint64_t at_y = y + place_y;
    if (at_x >= Image.width || at_y >= Image.height) {
        return win;  // nothing of it on the canvas
    }
    // Clipping to the canvas shortens only the window. The virtual size and offset stay, so the
    // visible part is scaled and placed as if the canvas went on.
    win.width = static_cast<uint32_t>(std::min<uint64_t>(shown_w, Image.width - at_x));
    win.height = static_cast<uint32_t>(std::min<uint64_t>(shown_h, Image.height - at_y));
    win.canvas_x = static_cast<uint16_t>(at_x);
    win.canvas_y = static_cast<uint16_t>(at_y);
    return win;
}

// One stored axis of the scaler from the displayed window's axis it follows.
Scale_axis Stored_axis(uint32_t from, uint64_t virtual_length, uint64_t offset, uint32_t count, bool flip) {
    // A flipped axis measures the window from its other end: of 640 scaled pixels with offset 0
    // and 500 shown, the stored side starts at 640 - 0 - 500 = 140. The pixels are still produced
    // in stored order; row() or draw() reverses them.
    return {from, virtual_length, flip ? virtual_length - offset - count : offset, count};
}

// Serves one picture only, as the row counter is never reset. plan() must come first because it
// fixes the turn and the window, begin() then allocates for them, row() takes the rows from top to
// bottom, and draw() follows once decoding has succeeded.
class Show final : public Picture_receiver {
public:
    Show(uint16_t x, uint16_t y, uint16_t w, uint16_t h, int32_t fit) : x_(x), y_(y), w_(w), h_(h), fit_(fit) {}

    Picture_status plan(const Picture_info &info, uint32_t &reduction) override {
        info_ = info;
        if (info.orientation < 1 || info.orientation > 8) {
            info_.orientation = 1;
        }
        // Checked before any size is used, so the products further down work on a bounded pixel
        // count.
        if (Picture_status refused = Picture_check_limits(info.width, info.height, info.channels, info.decoder_bytes);
            !refused.ok()) {
            return refused;
        }
        turn_ = Turns[info_.orientation];
        // Placement works on the upright picture: 4000 x 3000 stored with orientation 6 is placed
        // as 3000 x 4000.
        const uint64_t shown_w = turn_.swap ? info.height : info.width;
        const uint64_t shown_h = turn_.swap ? info.width : info.height;
        window_ = Place(shown_w, shown_h, x_, y_, w_, h_, fit_);
        // The scaled lengths are taken back to the stored axes, since the decoder reduces the
        // picture before it is turned.
        const uint64_t across_virtual = turn_.swap ? window_.virtual_height : window_.virtual_width;
        const uint64_t down_virtual = turn_.swap ? window_.virtual_width : window_.virtual_height;
        reduction = 1;
        // Picks the largest of 8, 4 and 2 that leaves both axes at least as long as the whole
        // scaled picture, so the scaler need not enlarge what was reduced. For 4000 x 3000 drawn
        // at 640 x 480, 8 fails (5120 > 4000) and 4 passes (2560 and 1920).
        for (uint32_t d = 8; d > 1; d /= 2) {
            if (d <= info.most_reduction && info.width >= d * across_virtual && info.height >= d * down_virtual) {
                reduction = d;
                break;
            }
        }
        // Rounded up, so a partial block at the edge still counts as a pixel: 4001 at 1/4 gives
        // 1001.
        const uint32_t from_w = (info.width + reduction - 1) / reduction;
        const uint32_t from_h = (info.height + reduction - 1) / reduction;
        // direct() and Scale_bytes() below read the axes, so they are set here from the expected
        // size; begin() sets them again from the size it is given.
        axes(from_w, from_h);
        // The stored colours drawn at the end, and the dithering's rows.
        uint64_t needed = info.decoder_bytes + uint64_t{from_w} * from_h * info.kept_bytes_a_pixel +
                          uint64_t{window_.width} * window_.height * 2 + Picture_dither::Bytes(window_.width);
        // One mirrored row, counted whether or not the picture is mirrored.
        if (direct()) {
            needed += uint64_t{window_.width} * 3;
        } else {
            // The row buffers of draw(): three 32-bit values, one keep byte and one 16-bit canvas
            // colour for each pixel. Keep this in step with the allocations there.
            needed += Scale_bytes(across_, down_, info.channels) + uint64_t{window_.width} * (3 * 4 + 1 + 2);
        }
        // The second check covers the full estimate; the first saw only the decoder's share.
        return Picture_check_limits(info.width, info.height, info.channels, needed);
    }

    // Scaled pictures take a palette picture's indices; drawn 1:1 they go through
    // the dithering's 8-bit path as colours.
    bool indexed() const override { return info_.palette != nullptr && !direct(); }

    Picture_status begin(uint32_t width, uint32_t height) override {
        axes(width, height);
        // Kept for row() and draw(), which must follow the path whose buffers are allocated here.
        direct_ = direct();
        if (direct_) {
            const uint32_t w = window_.width;
            stored_ = Picture_buffer_of<uint16_t>(std::size_t{w} * window_.height);
            if (turn_.flip_across) {
                mirrored_ = Picture_buffer_of<uint8_t>(std::size_t{w} * 3);
            }
            // A missing mirrored_ is a failure only when the rows are to be mirrored.
            if (!stored_ || (turn_.flip_across && !mirrored_) || !dither_.init(w, dithered())) {
                return {Picture_refusal::No_memory, {}};
            }
            return {};
        }
        // The palette is handed over under the same condition that indexed() reports, so the
        // scaler expects indices exactly when that returns true.
        if (!scaler_.init(across_, down_, info_.channels, indexed() ? info_.palette : nullptr)) {
            return {Picture_refusal::No_memory, {}};
        }
        return {};
    }

    void row(const uint8_t *pixels) override {
        if (!direct_) {
            scaler_.row(pixels);
            return;
        }
        // 1:1: the window's part of the row straight through the dithering into
        // its row of stored colours.
        const uint32_t i = source_row_++;
        // The first test also guards the unsigned subtraction in the second. Rows above or below
        // the window are dropped.
        if (i < down_.first || i - down_.first >= down_.count) {
            return;
        }
        const uint32_t w = window_.width;
        // Three bytes a pixel, as direct() demands three channels.
        const uint8_t *rgb = pixels + static_cast<std::size_t>(across_.first) * 3;
        if (turn_.flip_across) {
            for (uint32_t q = 0; q < w; ++q) {
                // Moves whole pixels, so the order of the colours within each stays. across_.first
                // already allows for the flip, so reversing this stretch is enough.
                std::memcpy(&mirrored_[3 * std::size_t{q}], rgb + 3 * std::size_t{w - 1 - q}, 3);
            }
            rgb = mirrored_.get();
        }
        dither_.row(rgb, &stored_[static_cast<std::size_t>(i - down_.first) * w]);
    }

    // Blends, dithers and draws what the scaler holds.
    Picture_status draw() {
        const uint32_t w = window_.width;
        const uint32_t h = window_.height;
        if (w == 0 || h == 0) {
            return {};
        }
        if (direct_) {
            Picture_draw(window_.canvas_x, window_.canvas_y, static_cast<uint16_t>(w), static_cast<uint16_t>(h),
                         stored_.get());
            return {};
        }
        Picture_dither &dither = dither_;
        // Holds the whole window, so running out of memory is found before a pixel is drawn, and
        // the canvas is read for blending before any of it is overwritten.
        const Picture_buffer<uint16_t> out = Picture_buffer_of<uint16_t>(std::size_t{w} * h);
        const Picture_buffer<uint32_t> values = Picture_buffer_of<uint32_t>(std::size_t{w} * 3);
        const Picture_buffer<uint8_t> keep = Picture_buffer_of<uint8_t>(w);
        const Picture_buffer<uint16_t> canvas = Picture_buffer_of<uint16_t>(w);
        if (!out || !values || !keep || !canvas || !dither.init(w, dithered())) {
            return {Picture_refusal::No_memory, {}};
        }
        const bool alpha = info_.channels == 4;
        const uint32_t channels = info_.channels;
        const uint32_t *sums = scaler_.sums();
        // Gives the offset in the scaler's sums of displayed pixel (q, r). With orientation 6 and
        // stored counts of 3 across and 2 down, (0, 0) is stored row 1, column 0, at 3 * channels,
        // and (1, 0) is at 0; the step along a row is then -3 * channels, so it has to be signed.
        const auto at = [&](uint32_t q, uint32_t r) {
            const uint32_t a_across = turn_.swap ? r : q;
            const uint32_t a_down = turn_.swap ? q : r;
            const uint32_t sx = turn_.flip_across ? across_.count - 1 - a_across : a_across;
            const uint32_t sy = turn_.flip_down ? down_.count - 1 - a_down : a_down;
            return static_cast<std::ptrdiff_t>((std::size_t{sy} * across_.count + sx) * channels);
        };
        // Along a displayed row the stored pixel moves by a fixed step.
        const std::ptrdiff_t step = w > 1 ? at(1, 0) - at(0, 0) : 0;
        // Adding Half before the shift rounds the weights away to the nearest value; what remains
        // is a colour with 8 fraction bits.
        constexpr uint32_t Shift = Picture_scaler::Weight_bits;
        constexpr uint32_t Half = Picture_scaler::Half;
        // Full alpha on that same scale, 65280; also the highest value a blended colour may take.
        constexpr uint32_t Opaque = 255u << 8;
        for (uint32_t r = 0; r < h; ++r) {
            const uint32_t *p = sums + at(0, r);
            uint32_t *v = values.get();
            if (!alpha) {
                for (uint32_t q = 0; q < w; ++q, p += step, v += 3) {
                    v[0] = (p[0] + Half) >> Shift;
                    v[1] = (p[1] + Half) >> Shift;
                    v[2] = (p[2] + Half) >> Shift;
                }
            } else {
                for (uint32_t q = 0; q < w; ++q, p += step, v += 3) {
                    // Capped so that Opaque - a cannot wrap below.
                    const uint32_t a = std::min((p[3] + Half) >> Shift, Opaque);
                    canvas[q] = Picture_canvas_stored(static_cast<uint16_t>(window_.canvas_x + q),
                                                      static_cast<uint16_t>(window_.canvas_y + r));
                    keep[q] = a == 0 ? 1 : 0;
                    const std::array<uint32_t, 3> under = Picture_widened(From_canvas_order(canvas[q]));
                    // With alpha at half (a = 32640), a canvas value of 200 adds (200 * 32640 +
                    // 127) / 255 = 25600, which is 100 with 8 fraction bits. The cap catches
                    // roundings that add up to more than full.
                    for (uint32_t c = 0; c < 3; ++c) {
                        // Premultiplied colour plus what shows through of the canvas.
                        v[c] = std::min(((p[c] + Half) >> Shift) + (under[c] * (Opaque - a) + 127) / 255, Opaque);
                    }
                }
            }
            // Displayed rows go in order from the top, as error diffusion passes its error on to
            // the row below. Without alpha there is no keep mask and the canvas row is not filled.
            dither.row(values.get(), alpha ? keep.get() : nullptr, canvas.get(), &out[std::size_t{r} * w]);
        }
        Picture_draw(window_.canvas_x, window_.canvas_y, static_cast<uint16_t>(w), static_cast<uint16_t>(h), out.get());
        return {};
    }


private:
    // Whether the picture is drawn 1:1 as decoded, row for row (no scaling, rows not
    // turned, no alpha to blend): its rows then go straight through the dithering.
    bool direct() const {
        // Mirroring across is allowed because one row can be reversed by itself. Swapped or
        // upside-down rows would need later rows first, so they go through the scaler, which holds
        // the result until draw().
        return info_.channels == 3 && across_.to == across_.from && down_.to == down_.from && !turn_.swap &&
               !turn_.flip_down && window_.width > 0 && window_.height > 0;
    }
    // many_colours comes from the decoder, so a picture without them is not dithered even when the
    // setting is on.
    bool dithered() const { return Settings.dither && info_.many_colours; }

    // Turns the window's displayed lengths and offsets into the stored axes the scaler works on.
    // Needs turn_ and window_ set, and the size as decoded, after any reduction.
    void axes(uint32_t from_w, uint32_t from_h) {
        const uint32_t across_count = turn_.swap ? window_.height : window_.width;
        const uint32_t down_count = turn_.swap ? window_.width : window_.height;
        const uint64_t across_virtual = turn_.swap ? window_.virtual_height : window_.virtual_width;
        const uint64_t down_virtual = turn_.swap ? window_.virtual_width : window_.virtual_height;
        const uint64_t across_offset = turn_.swap ? window_.top : window_.left;
        const uint64_t down_offset = turn_.swap ? window_.left : window_.top;
        across_ = Stored_axis(from_w, across_virtual, across_offset, across_count, turn_.flip_across);
        down_ = Stored_axis(from_h, down_virtual, down_offset, down_count, turn_.flip_down);
    }

    uint16_t x_, y_, w_, h_;
    int32_t fit_;
    Picture_info info_;
    Turn turn_{};
    Window window_;
    Scale_axis across_;
    Scale_axis down_;
    Picture_scaler scaler_;
    bool direct_ = false;
    uint32_t source_row_ = 0;            // the next row the decoder gives (direct)
    Picture_dither dither_;
    Picture_buffer<uint16_t> stored_;   // the stored colours drawn (direct)
    Picture_buffer<uint8_t> mirrored_;  // a row turned end for end (direct, mirrored)
};

// The picture file, closed when it goes out of scope.
struct File_closer {
    // unique_ptr calls this only for a stream that is not null; fclose also closes the descriptor
    // under it.
    void operator()(std::FILE *f) const noexcept { std::fclose(f); }
};

}  // namespace

void Picture_set_dither(bool on) { Settings.dither = on; }

std::size_t Picture_memory_limit() { return Settings.memory_limit; }

std::size_t Picture_set_memory_limit(std::size_t bytes) {
    // Passing 0 therefore cannot switch the limit off.
    Settings.memory_limit = bytes == 0 ? Picture_default_memory_limit : bytes;
    return Settings.memory_limit;
}

// Every refusal returns before draw() reaches Picture_draw, which is what leaves the canvas
// unchanged.
int Gui_show_picture(const char *path, uint16_t x, uint16_t y, uint16_t width, uint16_t height, int32_t fit) {
    if (path == nullptr) {
        path = "(null)";
        return Refuse(path, "cannot be opened (no path)");
    }
    if (fit != Picture_fit && fit != Picture_fill && fit != Picture_none) {
        return Refuse(path, "fit " + std::to_string(fit) + " not known (Picture_fit, Picture_fill or Picture_none)");
    }
    // Without O_NONBLOCK, opening a FIFO that has no writer would wait for ever.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return Refuse(path, std::string("cannot be opened (") + std::strerror(errno) + ")");
    }
    struct stat status {};
    // Asks the open descriptor rather than the path, so the file examined is the one read.
    // Directories, devices and FIFOs are refused here.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return Refuse(path, "not a regular file");
    }
    // From here the stream owns the descriptor and closes it on every return; only if fdopen fails
    // must it be closed by hand.
    const std::unique_ptr<std::FILE, File_closer> stream(::fdopen(fd, "rb"));
    if (!stream) {
        ::close(fd);
        return Refuse(path, "out of memory");
    }
    // Borrows the stream, so it must not outlive `stream`.
    const Picture_file file{stream.get(), static_cast<uint64_t>(status.st_size), Settings.memory_limit};
    std::array<uint8_t, 16> head{};
    // Fewer than 16 bytes is no error here: Format_of gets the count. The stream is then rewound
    // so that the decoder starts at the first byte.
    const std::size_t got = std::fread(head.data(), 1, head.size(), file.stream);
    if (std::fseek(file.stream, 0, SEEK_SET) != 0) {
        return Refuse(path, "truncated");
    }

    Show show(x, y, width, height, fit);
    Picture_status result;
    switch (Format_of(head.data(), got)) {
    case Format::Png: result = Png_decode(file, show); break;
    case Format::Jpeg: result = Jpeg_decode(file, show); break;
    case Format::Bmp: result = Bmp_picture_decode(file, show); break;
    case Format::Webp: result = Webp_decode(file, show); break;
    case Format::Unknown: result = {Picture_refusal::Not_picture, {}}; break;
    }
    // The decoder has only filled the buffers so far; drawing waits until it reports success.
    if (result.ok()) {
        result = show.draw();
    }
    if (!result.ok()) {
        return Refuse(path, Reason(result));
    }
    return 0;
}

// Adjacent literals join into one constant string, so each name after the first brings its own
// leading space.
const char *Picture_formats() {
    return "PNG"
#if defined(KV_PICTURE_HAVE_JPEG)
           " JPEG"
#endif
           " BMP"
#if defined(KV_PICTURE_HAVE_WEBP)
           " WebP"
#endif
        ;
}
