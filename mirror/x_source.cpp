// The X display as a source (mirror/x_source.h).
//
// A capture is one whole picture of the screen even while other clients draw:
// the damage reported since the last capture is taken (XDamageSubtract) and the
// parts it names are copied; then the damage reported meanwhile is taken again.
// When all of it lies inside the one rectangle just copied, the copy is the
// screen as it was at that copy (what changed after it is copied next time);
// otherwise a part outside may have changed before the copy, so the copy is
// taken again over the rectangle holding both, until it does (the whole screen
// always does).
#include "mirror/x_source.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mirror/pixel_format.h"

namespace {

void (*Lost_handler)(const std::string &) = nullptr;
std::string Lost_name;  // the display's name, for the message

// The connection is gone: the X library ends the process when this returns, so it
// hands over to the program's handler, which ends it.
int On_io_error(::Display *) {
    const std::string why = Lost_name + " went away (its server ended or the connection broke)";
    if (Lost_handler != nullptr) {
        Lost_handler(why);
    }
    std::fprintf(stderr, "kavrendol-mirror: %s\n", why.c_str());
    std::exit(1);
}

// A request refused by the server: noted for the call that made it.
std::atomic<int> Last_error{0};
int On_error(::Display *, XErrorEvent *event) {
    Last_error = event->error_code;
    return 0;
}

std::string Error_text(::Display *display, int code) {
    char text[160] = "";
    XGetErrorText(display, code, text, sizeof text);
    return text;
}

class X_source final : public Mirror_source {
public:
    ~X_source() override;
    bool open(const std::string &name, std::string &why);
    int descriptor() const override { return ConnectionNumber(display_); }
    bool has_changes() override;
    Capture_result capture(std::vector<Mirror_rect> &changed) override;

private:
    bool Take_damage(std::vector<Mirror_rect> &into);
    bool Grab(const Mirror_rect &r);
    void Store(const char *data, uint32_t stride, const Mirror_rect &r);
    std::vector<Mirror_rect> Areas(const std::vector<Mirror_rect> &wanted, bool single) const;

    ::Display *display_ = nullptr;
    ::Window root_ = 0;
    Visual *visual_ = nullptr;
    int depth_ = 0;
    Pixel_format format_;
    int damage_event_ = 0;
    Damage damage_ = 0;
    XserverRegion parts_ = 0;
    bool shared_ = false;
    XShmSegmentInfo segment_{};
    XImage *image_ = nullptr;
    bool first_ = true;
    bool changed_ = true;
    std::vector<Mirror_rect> carried_;  // damage seen after the last copy
    std::string resized_;
};

X_source::~X_source() {
    if (display_ == nullptr) {
        return;
    }
    if (image_ != nullptr) {
        if (shared_) {
            XShmDetach(display_, &segment_);
        }
        image_->data = nullptr;
        XDestroyImage(image_);
    }
    if (segment_.shmaddr != nullptr) {
        shmdt(segment_.shmaddr);
    }
    if (damage_ != 0) {
        XDamageDestroy(display_, damage_);
    }
    if (parts_ != 0) {
        XFixesDestroyRegion(display_, parts_);
    }
    XCloseDisplay(display_);
}

bool X_source::open(const std::string &name, std::string &why) {
    display_ = XOpenDisplay(name.empty() ? nullptr : name.c_str());
    const char *shown = name.empty() ? std::getenv("DISPLAY") : name.c_str();
    name_ = std::string("the X display ") + (shown != nullptr ? shown : "(none)");
    if (display_ == nullptr) {
        why = shown == nullptr || *shown == '\0' ? "no X display named (--display :N, or set DISPLAY)"
                                                 : "cannot open " + name_;
        return false;
    }
    Lost_name = name_;
    XSetIOErrorHandler(On_io_error);
    XSetErrorHandler(On_error);
    const int screen = DefaultScreen(display_);
    root_ = RootWindow(display_, screen);
    visual_ = DefaultVisual(display_, screen);
    depth_ = DefaultDepth(display_, screen);
    width_ = static_cast<uint32_t>(DisplayWidth(display_, screen));
    height_ = static_cast<uint32_t>(DisplayHeight(display_, screen));

    if (visual_->c_class != TrueColor && visual_->c_class != DirectColor) {
        why = name_ + " has no true-colour visual (the mirror reads true colour only)";
        return false;
    }
    int formats = 0;
    XPixmapFormatValues *list = XListPixmapFormats(display_, &formats);
    for (int k = 0; k < formats; ++k) {
        if (list[k].depth == depth_) {
            format_.bits = static_cast<uint32_t>(list[k].bits_per_pixel);
        }
    }
    XFree(list);
    format_.big_endian = ImageByteOrder(display_) == MSBFirst;
    if (!Pixel_channel_of_mask(visual_->red_mask, format_.red_shift, format_.red_bits) ||
        !Pixel_channel_of_mask(visual_->green_mask, format_.green_shift, format_.green_bits) ||
        !Pixel_channel_of_mask(visual_->blue_mask, format_.blue_shift, format_.blue_bits) ||
        !Pixel_format_usable(format_, why)) {
        why = name_ + ": pixels of " + (why.empty() ? "unusual colour masks" : why);
        return false;
    }

    int event_base = 0, error_base = 0;
    if (!XDamageQueryExtension(display_, &event_base, &error_base)) {
        why = name_ + " has no DAMAGE extension, which tells the mirror what changed";
        return false;
    }
    damage_event_ = event_base + XDamageNotify;
    int fixes_event = 0, fixes_error = 0;
    if (!XFixesQueryExtension(display_, &fixes_event, &fixes_error)) {
        why = name_ + " has no XFIXES extension, which the damage's regions need";
        return false;
    }
    damage_ = XDamageCreate(display_, root_, XDamageReportNonEmpty);
    parts_ = XFixesCreateRegion(display_, nullptr, 0);
    XSelectInput(display_, root_, StructureNotifyMask);

    // Shared memory for the copies, as large as the screen; plain GetImage when
    // the server cannot share it (a display over the network).
    if (XShmQueryExtension(display_)) {
        image_ = XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &segment_,
                                 width_, height_);
        if (image_ != nullptr) {
            const std::size_t bytes = std::size_t(image_->bytes_per_line) * height_;
            segment_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
            if (segment_.shmid >= 0) {
                void *at = shmat(segment_.shmid, nullptr, 0);
                if (at != reinterpret_cast<void *>(-1)) {
                    segment_.shmaddr = image_->data = static_cast<char *>(at);
                    segment_.readOnly = False;
                    Last_error = 0;
                    XShmAttach(display_, &segment_);
                    XSync(display_, False);
                    shared_ = Last_error == 0;
                }
                // Freed when both sides have let go of it, also if the mirror is killed.
                shmctl(segment_.shmid, IPC_RMID, nullptr);
            }
            if (!shared_) {
                image_->data = nullptr;
                XDestroyImage(image_);
                image_ = nullptr;
                if (segment_.shmaddr != nullptr) {
                    shmdt(segment_.shmaddr);
                    segment_.shmaddr = nullptr;
                }
            }
        }
    }
    if (!shared_) {
        std::fprintf(stderr, "kavrendol-mirror: %s shares no memory (MIT-SHM): copying through the connection\n",
                     name_.c_str());
    }
    rgb_.assign(std::size_t{width_} * height_ * 3, 0);
    return true;
}

bool X_source::has_changes() {
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == damage_event_) {
            changed_ = true;
        } else if (event.type == ConfigureNotify && event.xconfigure.window == root_ &&
                   (static_cast<uint32_t>(event.xconfigure.width) != width_ ||
                    static_cast<uint32_t>(event.xconfigure.height) != height_)) {
            resized_ = name_ + " changed its size from " + std::to_string(width_) + " x " + std::to_string(height_) +
                       " to " + std::to_string(event.xconfigure.width) + " x " +
                       std::to_string(event.xconfigure.height) + " pixels: start the mirror again";
            changed_ = true;
        }
    }
    return changed_;
}

// The damage reported since the last call, added to `into`, clipped to the screen.
bool X_source::Take_damage(std::vector<Mirror_rect> &into) {
    XDamageSubtract(display_, damage_, None, parts_);
    int count = 0;
    XRectangle bounds;
    XRectangle *rects = XFixesFetchRegionAndBounds(display_, parts_, &count, &bounds);
    const Mirror_rect screen{0, 0, width_, height_};
    for (int k = 0; k < count; ++k) {
        const XRectangle &r = rects[k];
        const Mirror_rect at{static_cast<uint32_t>(std::max<int>(r.x, 0)), static_cast<uint32_t>(std::max<int>(r.y, 0)),
                             r.width, r.height};
        const Mirror_rect in = Mirror_intersection(at, screen);
        if (!in.empty()) {
            into.push_back(in);
        }
    }
    if (rects != nullptr) {
        XFree(rects);
    }
    return count > 0;
}

// The rectangles to copy: each as it is while they are few and cover most of
// the rectangle holding them all, else that one rectangle.
std::vector<Mirror_rect> X_source::Areas(const std::vector<Mirror_rect> &wanted, bool single) const {
    Mirror_rect all;
    uint64_t area = 0;
    for (const Mirror_rect &r : wanted) {
        all = Mirror_union(all, r);
        area += uint64_t{r.w} * r.h;
    }
    constexpr std::size_t Most_parts = 8;
    if (single || wanted.size() > Most_parts || uint64_t{all.w} * all.h <= 2 * area) {
        return {all};
    }
    return wanted;
}

void X_source::Store(const char *data, uint32_t stride, const Mirror_rect &r) {
    for (uint32_t y = 0; y < r.h; ++y) {
        Pixel_row_to_rgb(format_, reinterpret_cast<const uint8_t *>(data) + std::size_t{y} * stride, r.w,
                         &rgb_[(std::size_t{r.y + y} * width_ + r.x) * 3]);
    }
}

bool X_source::Grab(const Mirror_rect &r) {
    Last_error = 0;
    if (shared_) {
        // The shared image as large as this rectangle, its rows packed as the
        // server writes them.
        image_->width = static_cast<int>(r.w);
        image_->height = static_cast<int>(r.h);
        const uint32_t pad = static_cast<uint32_t>(image_->bitmap_pad);
        image_->bytes_per_line = static_cast<int>((r.w * format_.bits + pad - 1) / pad * (pad / 8));
        if (!XShmGetImage(display_, root_, image_, static_cast<int>(r.x), static_cast<int>(r.y), AllPlanes) ||
            Last_error != 0) {
            return false;
        }
        Store(image_->data, static_cast<uint32_t>(image_->bytes_per_line), r);
        return true;
    }
    XImage *got = XGetImage(display_, root_, static_cast<int>(r.x), static_cast<int>(r.y), r.w, r.h, AllPlanes, ZPixmap);
    if (got == nullptr || Last_error != 0) {
        if (got != nullptr) {
            XDestroyImage(got);
        }
        return false;
    }
    Store(got->data, static_cast<uint32_t>(got->bytes_per_line), r);
    XDestroyImage(got);
    return true;
}

Capture_result X_source::capture(std::vector<Mirror_rect> &changed) {
    has_changes();
    if (!resized_.empty()) {
        why_ = resized_;
        return Capture_result::gone;
    }
    changed_ = false;
    std::vector<Mirror_rect> wanted;
    wanted.swap(carried_);
    if (first_) {
        first_ = false;
        std::vector<Mirror_rect> ignored;
        Take_damage(ignored);
        wanted.assign(1, Mirror_rect{0, 0, width_, height_});
    } else {
        Take_damage(wanted);
    }
    if (wanted.empty()) {
        return Capture_result::unchanged;
    }
    for (bool single = false;; single = true) {
        const std::vector<Mirror_rect> areas = Areas(wanted, single);
        for (const Mirror_rect &r : areas) {
            if (!Grab(r)) {
                why_ = name_ + " refused a copy of its screen (" + Error_text(display_, Last_error) + ")";
                return Capture_result::gone;
            }
        }
        std::vector<Mirror_rect> more;
        Take_damage(more);
        Mirror_rect more_all;
        for (const Mirror_rect &r : more) {
            more_all = Mirror_union(more_all, r);
        }
        if (more.empty() || (areas.size() == 1 && Mirror_contains(areas[0], more_all))) {
            // A whole picture: what changed meanwhile, inside what was copied, is
            // copied again next time.
            carried_ = std::move(more);
            changed_ = !carried_.empty();
            changed.insert(changed.end(), areas.begin(), areas.end());
            return Capture_result::changed;
        }
        wanted.insert(wanted.end(), more.begin(), more.end());
    }
}

}  // namespace

bool Mirror_x_built() { return true; }

std::unique_ptr<Mirror_source> Mirror_open_x(const std::string &name, std::string &why) {
    auto source = std::make_unique<X_source>();
    if (!source->open(name, why)) {
        return nullptr;
    }
    return source;
}

void Mirror_x_on_lost(void (*lost)(const std::string &why)) { Lost_handler = lost; }
