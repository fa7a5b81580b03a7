#pragma once
// A recording of what the panel shows as a looping animated GIF: one GIF frame for
// each picture added, shown for as long as the panel showed it on the stand-in
// clock (GIF delays are in 1/100 s; they are rounded so that their sum keeps to
// the clock). A picture of at most 256 colours is stored exactly; one with more is
// quantised by libimagequant. The frames go to a file growing unnamed in the
// target's folder as they come (a Whole_file, sim/lgpio/output_file.h) and the GIF is
// put at its path whole when the recording finishes; a recording that ends before
// its first picture writes nothing and leaves the path as it was. Needs giflib and
// libimagequant; a build without them says so once and records nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sim {

class Gif_recording {
public:
    Gif_recording();
    ~Gif_recording();
    Gif_recording(const Gif_recording &) = delete;
    Gif_recording &operator=(const Gif_recording &) = delete;

    // Starts a recording for `path`, pictures turned by `rotate`. False, with one
    // "kvsim:" line, when it cannot be recorded.
    bool open(const std::string &path, int rotate);
    bool is_open() const;
    // Whether a picture was added since opening.
    bool started() const;

    // A 240 x 320 RGB565 panel image shown from `clock` seconds on.
    void add(const std::vector<uint16_t> &panel_image, double clock);

    // The last picture shown until `clock`; the file written whole. Nothing more
    // is recorded after it.
    void finish(double clock);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim
