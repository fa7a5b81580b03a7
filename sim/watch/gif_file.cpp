// The GIF recording over giflib (encoding) and libimagequant (palettes of pictures
// with more than 256 colours).
#include "sim/watch/gif_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include <sys/stat.h>

#include "sim/lgpio/output_file.h"
#include "sim/watch/panel_picture.h"

#if defined(KV_SIM_HAVE_GIFLIB) && defined(KV_SIM_HAVE_IMAGEQUANT)
#define KV_SIM_GIF_RECORDING 1
#include <gif_lib.h>
#include <libimagequant.h>

#include "sim/watch/library.h"
#endif

namespace sim {

#ifdef KV_SIM_GIF_RECORDING

namespace {

// The giflib and libimagequant functions the recording uses, looked up in the
// libraries when a recording starts: a run without one maps neither (nor the
// OpenMP runtime libimagequant brings).
struct Gif_libraries {
    decltype(&::EGifOpen) EGifOpen;
    decltype(&::EGifSetGifVersion) EGifSetGifVersion;
    decltype(&::EGifPutScreenDesc) EGifPutScreenDesc;
    decltype(&::EGifPutExtensionLeader) EGifPutExtensionLeader;
    decltype(&::EGifPutExtensionBlock) EGifPutExtensionBlock;
    decltype(&::EGifPutExtensionTrailer) EGifPutExtensionTrailer;
    decltype(&::EGifPutExtension) EGifPutExtension;
    decltype(&::EGifPutImageDesc) EGifPutImageDesc;
    decltype(&::EGifPutLine) EGifPutLine;
    decltype(&::EGifCloseFile) EGifCloseFile;
    decltype(&::EGifGCBToExtension) EGifGCBToExtension;
    decltype(&::GifMakeMapObject) GifMakeMapObject;
    decltype(&::GifFreeMapObject) GifFreeMapObject;
    decltype(&::GifBitSize) GifBitSize;
    decltype(&::GifErrorString) GifErrorString;
    decltype(&::liq_attr_create) liq_attr_create;
    decltype(&::liq_attr_destroy) liq_attr_destroy;
    decltype(&::liq_image_create_rgba) liq_image_create_rgba;
    decltype(&::liq_image_destroy) liq_image_destroy;
    decltype(&::liq_image_quantize) liq_image_quantize;
    decltype(&::liq_set_dithering_level) liq_set_dithering_level;
    decltype(&::liq_write_remapped_image) liq_write_remapped_image;
    decltype(&::liq_get_palette) liq_get_palette;
    decltype(&::liq_result_destroy) liq_result_destroy;
};

// Both libraries loaded (kept for the process's life), or null after a message.
// Their sonames are those of the major versions the headers belong to.
const Gif_libraries *load_gif_libraries() {
    static Gif_libraries f{};
    static Loaded_library gif, liq;
    static const bool loaded =
        gif.open("libgif.so.7", "KVSIM_GIF", "libgif7") && liq.open("libimagequant.so.0", "KVSIM_GIF", "libimagequant0") &&
        gif.get("EGifOpen", f.EGifOpen) && gif.get("EGifSetGifVersion", f.EGifSetGifVersion) &&
        gif.get("EGifPutScreenDesc", f.EGifPutScreenDesc) && gif.get("EGifPutExtensionLeader", f.EGifPutExtensionLeader) &&
        gif.get("EGifPutExtensionBlock", f.EGifPutExtensionBlock) &&
        gif.get("EGifPutExtensionTrailer", f.EGifPutExtensionTrailer) &&
        gif.get("EGifPutExtension", f.EGifPutExtension) && gif.get("EGifPutImageDesc", f.EGifPutImageDesc) &&
        gif.get("EGifPutLine", f.EGifPutLine) && gif.get("EGifCloseFile", f.EGifCloseFile) &&
        gif.get("EGifGCBToExtension", f.EGifGCBToExtension) && gif.get("GifMakeMapObject", f.GifMakeMapObject) &&
        gif.get("GifFreeMapObject", f.GifFreeMapObject) && gif.get("GifBitSize", f.GifBitSize) &&
        gif.get("GifErrorString", f.GifErrorString) && liq.get("liq_attr_create", f.liq_attr_create) &&
        liq.get("liq_attr_destroy", f.liq_attr_destroy) && liq.get("liq_image_create_rgba", f.liq_image_create_rgba) &&
        liq.get("liq_image_destroy", f.liq_image_destroy) && liq.get("liq_image_quantize", f.liq_image_quantize) &&
        liq.get("liq_set_dithering_level", f.liq_set_dithering_level) &&
        liq.get("liq_write_remapped_image", f.liq_write_remapped_image) &&
        liq.get("liq_get_palette", f.liq_get_palette) && liq.get("liq_result_destroy", f.liq_result_destroy);
    return loaded ? &f : nullptr;
}

// The longest delay one GIF frame holds; a longer showing repeats the frame.
constexpr long Max_delay = 65535;

int write_to_file(GifFileType *gif, const GifByteType *bytes, int count) {
    auto *f = static_cast<std::FILE *>(gif->UserData);
    return static_cast<int>(std::fwrite(bytes, 1, static_cast<std::size_t>(count), f));
}

// Hundredths of a second since the start of the run, as the GIF counts time.
long centiseconds(double seconds) { return std::lround(seconds * 100); }

}  // namespace

struct Gif_recording::Impl {
    const Gif_libraries *lib = nullptr;
    std::string path;
    int rotate = 0, width = 0, height = 0;
    // The GIF as it grows: unnamed beside its target from the start, so that a
    // folder that cannot take it is told at once and the frames take no room in
    // /tmp.
    std::unique_ptr<Whole_file> file;
    GifFileType *gif = nullptr;
    bool failed = false;
    bool recorded = false;  // a picture was added

    bool pending = false;
    double pending_since = 0;
    std::vector<uint32_t> picture;   // the pending picture, 0x00RRGGBB
    std::vector<uint32_t> colours;   // scratch: its distinct colours
    std::vector<uint8_t> rgba;       // scratch for the quantiser
    std::vector<GifPixelType> indices;

    void fail(const std::string &what) {
        if (!failed) {
            std::fprintf(stderr, "kvsim: KVSIM_GIF: %s; no GIF %s\n", what.c_str(), printable(path).c_str());
        }
        failed = true;
    }

    // A write of the growing file failed: the reason and where it grows.
    void fail_writing(const char *what) {
        const int error = errno;
        fail(std::string(what) + ": " + (error != 0 ? std::strerror(error) : "the encoder failed") + " (the file grew " +
             file->where() + ")");
    }

    // The palette and the indices of `picture`; false when it cannot be had.
    bool palette(std::vector<GifColorType> &map) {
        colours.assign(picture.begin(), picture.end());
        std::sort(colours.begin(), colours.end());
        colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
        map.clear();
        if (colours.size() <= 256) {
            for (const uint32_t c : colours) {
                map.push_back({static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8),
                               static_cast<GifByteType>(c)});
            }
            for (std::size_t i = 0; i < picture.size(); ++i) {
                indices[i] = static_cast<GifPixelType>(
                    std::lower_bound(colours.begin(), colours.end(), picture[i]) - colours.begin());
            }
            return true;
        }
        for (std::size_t i = 0; i < picture.size(); ++i) {
            rgba[i * 4] = static_cast<uint8_t>(picture[i] >> 16);
            rgba[i * 4 + 1] = static_cast<uint8_t>(picture[i] >> 8);
            rgba[i * 4 + 2] = static_cast<uint8_t>(picture[i]);
            rgba[i * 4 + 3] = 0xFF;
        }
        liq_attr *attr = lib->liq_attr_create();
        if (attr == nullptr) {
            return false;
        }
        liq_image *image = lib->liq_image_create_rgba(attr, rgba.data(), width, height, 0);
        liq_result *result = nullptr;
        bool ok = image != nullptr && lib->liq_image_quantize(image, attr, &result) == LIQ_OK;
        if (ok) {
            lib->liq_set_dithering_level(result, 1.0f);
            ok = lib->liq_write_remapped_image(result, image, indices.data(), indices.size()) == LIQ_OK;
            const liq_palette *p = lib->liq_get_palette(result);
            for (unsigned i = 0; ok && i < p->count; ++i) {
                map.push_back({p->entries[i].r, p->entries[i].g, p->entries[i].b});
            }
        }
        if (result != nullptr) {
            lib->liq_result_destroy(result);
        }
        if (image != nullptr) {
            lib->liq_image_destroy(image);
        }
        lib->liq_attr_destroy(attr);
        return ok;
    }

    void add(const std::vector<uint16_t> &panel_image, double clock);
    void finish(double clock);

    // The pending picture as one GIF frame (or more, for a showing longer than a
    // frame's delay holds).
    void write_pending(double until) {
        if (!pending || failed) {
            return;
        }
        pending = false;
        std::vector<GifColorType> map;
        if (!palette(map)) {
            fail("the picture could not be quantised");
            return;
        }
        // The colour table's size is a power of two of at least 2.
        const int bits = lib->GifBitSize(std::max<int>(2, static_cast<int>(map.size())));
        map.resize(std::size_t{1} << bits, GifColorType{0, 0, 0});
        ColorMapObject *colour_map = lib->GifMakeMapObject(1 << bits, map.data());
        if (colour_map == nullptr) {
            fail("out of memory");
            return;
        }
        long delay = std::max(0L, centiseconds(until) - centiseconds(pending_since));
        do {
            GraphicsControlBlock control{};
            control.DisposalMode = DISPOSE_DO_NOT;
            control.DelayTime = static_cast<int>(std::min(delay, Max_delay));
            control.TransparentColor = NO_TRANSPARENT_COLOR;
            GifByteType extension[4];
            lib->EGifGCBToExtension(&control, extension);
            errno = 0;
            if (lib->EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_ERROR ||
                lib->EGifPutImageDesc(gif, 0, 0, width, height, false, colour_map) == GIF_ERROR ||
                lib->EGifPutLine(gif, indices.data(), static_cast<int>(indices.size())) == GIF_ERROR) {
                fail_writing("cannot write a frame");
                break;
            }
            delay -= Max_delay;
        } while (delay > 0);
        lib->GifFreeMapObject(colour_map);
    }
};

Gif_recording::Gif_recording() : impl_(std::make_unique<Impl>()) {}
Gif_recording::~Gif_recording() {
    if (impl_->gif != nullptr) {
        int error = 0;
        impl_->lib->EGifCloseFile(impl_->gif, &error);
    }
}

bool Gif_recording::is_open() const { return impl_->gif != nullptr && !impl_->failed; }
bool Gif_recording::started() const { return impl_->recorded; }

bool Gif_recording::open(const std::string &path, int rotate) {
    Impl &g = *impl_;
    g.path = path;
    g.rotate = rotate;
    g.width = turned_width(rotate);
    g.height = turned_height(rotate);
    const std::size_t pixels = static_cast<std::size_t>(g.width) * g.height;
    try {
        g.picture.assign(pixels, 0);
        g.colours.reserve(pixels);
        g.rgba.assign(pixels * 4, 0);
        g.indices.assign(pixels, 0);
    } catch (const std::bad_alloc &) {
        g.fail("out of memory");
        return false;
    }
    g.lib = load_gif_libraries();
    if (g.lib == nullptr) {
        return false;
    }
    const Gif_libraries *lib = g.lib;
    remove_left_hidden_files(path, "the GIF");
    g.file = std::make_unique<Whole_file>(path, "the GIF");
    if (!g.file->open()) {
        g.file.reset();
        return false;
    }
    int error = 0;
    g.gif = lib->EGifOpen(g.file->stream(), write_to_file, &error);
    if (g.gif == nullptr) {
        g.fail(lib->GifErrorString(error));
        return false;
    }
    lib->EGifSetGifVersion(g.gif, true);
    errno = 0;
    // Looping for ever: the application extension browsers and viewers read.
    static const GifByteType netscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType loop_for_ever[] = {1, 0, 0};
    if (lib->EGifPutScreenDesc(g.gif, g.width, g.height, 8, 0, nullptr) == GIF_ERROR ||
        lib->EGifPutExtensionLeader(g.gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        lib->EGifPutExtensionBlock(g.gif, sizeof netscape, netscape) == GIF_ERROR ||
        lib->EGifPutExtensionBlock(g.gif, sizeof loop_for_ever, loop_for_ever) == GIF_ERROR ||
        lib->EGifPutExtensionTrailer(g.gif) == GIF_ERROR) {
        g.fail_writing("cannot start the file");
        return false;
    }
    return true;
}

// Out of memory, the recording ends with its one line; the run goes on.
void Gif_recording::add(const std::vector<uint16_t> &panel_image, double clock) {
    try {
        impl_->add(panel_image, clock);
    } catch (const std::bad_alloc &) {
        impl_->fail("out of memory");
    }
}

void Gif_recording::finish(double clock) {
    try {
        impl_->finish(clock);
    } catch (const std::bad_alloc &) {
        impl_->fail("out of memory");  // what is left is let go of with the recording
    }
}

void Gif_recording::Impl::add(const std::vector<uint16_t> &panel_image, double clock) {
    Impl &g = *this;
    if (g.gif == nullptr || g.failed || panel_image.size() != static_cast<std::size_t>(shown_pixels())) {
        return;
    }
    // A picture replaced within the same hundredth of a second would be a frame
    // of no delay, which viewers stretch to a tenth of a second: the newer one
    // takes its place, from the same time (partial updates come that fast).
    const bool same_hundredth = g.pending && centiseconds(clock) == centiseconds(g.pending_since);
    if (!same_hundredth) {
        g.write_pending(clock);
        g.pending_since = clock;
    }
    turn_to_xrgb(panel_image.data(), g.rotate, g.picture.data());
    g.pending = true;
    g.recorded = true;
}

void Gif_recording::Impl::finish(double clock) {
    Impl &g = *this;
    if (g.gif == nullptr) {
        return;
    }
    g.write_pending(clock);
    const Gif_libraries *lib = g.lib;
    int error = 0;
    errno = 0;
    const bool closed = lib->EGifCloseFile(g.gif, &error) == GIF_OK;
    g.gif = nullptr;
    if (!g.recorded) {
        // A GIF of no frame is no picture a viewer opens: whatever the path holds stays.
        struct stat st {};
        const std::string target = final_target(g.path);
        std::fprintf(stderr, "kvsim: KVSIM_GIF: no frame was pushed, so %s %s\n", printable(g.path).c_str(),
                     !target.empty() && lstat(target.c_str(), &st) == 0 ? "is left as it was" : "is not written");
        g.file.reset();
        return;
    }
    if (!closed && !g.failed) {
        g.fail_writing("cannot end the file");
    }
    if (g.failed) {
        g.file.reset();
        return;
    }
    g.file->finish();
    g.file.reset();
}

#else  // no giflib or no libimagequant in this build

struct Gif_recording::Impl {};
Gif_recording::Gif_recording() = default;
Gif_recording::~Gif_recording() = default;
bool Gif_recording::is_open() const { return false; }
bool Gif_recording::started() const { return false; }

bool Gif_recording::open(const std::string &path, int) {
    std::fprintf(stderr, "kvsim: KVSIM_GIF: this build has no giflib and libimagequant, so no GIF %s\n",
                 printable(path).c_str());
    return false;
}

void Gif_recording::add(const std::vector<uint16_t> &, double) {}
void Gif_recording::finish(double) {}

#endif

}  // namespace sim
