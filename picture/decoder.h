#pragma once
// What the picture module's decoders share: the header facts a decoder reports,
// the receiver it hands its rows to, the limits a header must pass, and why a
// picture is refused. Each decoder (picture/png.cpp, jpeg.cpp, webp.cpp, and BMP's
// in gui_internals.cpp) reads its format from an open
// file and streams its rows, top row first, into the receiver, which scales them
// (picture/scale.h); nothing reaches the canvas until the decoder returns.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Why a picture is refused; the text follows in `detail` where one is named.
enum class Picture_refusal {
    None,
    Not_picture,   // no known signature
    Unsupported,   // a known format this build has no library for (detail: its name)
    Not_supported, // a valid form of a known format the decoder does not read (detail: the form)
    Truncated,     // the file ends inside the picture
    Corrupt,       // the decoder's own reason in detail
    Too_much_work, // valid, but its decoding would take far longer than its size warrants (detail: why)
    Too_large,     // more than Picture_max_pixels (detail: "W x H")
    Over_limit,    // more memory than the limit allows (needed: the bytes)
    No_memory,     // an allocation failed
};

struct Picture_status {
    Picture_refusal why = Picture_refusal::None;
    std::string detail;
    uint64_t needed = 0;  // Over_limit: the bytes the picture would take
    bool ok() const { return why == Picture_refusal::None; }
};

// The picture as its header describes it.
struct Picture_info {
    uint32_t width = 0;         // pixels as stored
    uint32_t height = 0;
    uint8_t orientation = 1;    // EXIF orientation 1 to 8 (1: as stored)
    uint8_t channels = 3;       // bytes a pixel of the rows: 3 (RGB) or 4 (RGB and straight alpha)
    bool many_colours = true;   // 8 or more bits a channel: dithered by default
    // A palette picture's 256 colours, red, green, blue and straight alpha (entries
    // the file lacks black, opaque), when the decoder can give its rows as indices;
    // else null.
    const uint8_t *palette = nullptr;
    uint32_t most_reduction = 1;  // largest power-of-two reduction the decoder can do itself (JPEG: 8)
    uint64_t decoder_bytes = 0;   // memory the decoder needs for the picture (its estimate)
    // Bytes a pixel of the decoder's output when it keeps its whole output at the
    // reduction chosen (WebP: its channels); 0 when it hands each row on as it comes.
    uint32_t kept_bytes_a_pixel = 0;
};

// Takes a decoder's rows. A virtual call per row, none per pixel.
class Picture_receiver {
public:
    // The header is read: checks the limits, and chooses the reduction (1, 2, 4 or 8,
    // at most info.most_reduction) the decoder should apply. Allocates nothing.
    virtual Picture_status plan(const Picture_info &info, uint32_t &reduction) = 0;
    // After plan, for a picture with a palette: whether its rows are to come as one
    // palette index a pixel (scaled in the palette's colours, never expanded) rather
    // than as colours.
    virtual bool indexed() const = 0;
    // The rows that will come are width x height (after the reduction): allocates.
    virtual Picture_status begin(uint32_t width, uint32_t height) = 0;
    // The next row, top row first: width pixels of info.channels bytes (indexed: of
    // one index each).
    virtual void row(const uint8_t *pixels) = 0;

protected:
    ~Picture_receiver() = default;
};

// An open picture file: its stream (positioned at the start) and length, and the
// memory limit in force (Picture_set_memory_limit), for decoders that hand it to
// their library as well.
struct Picture_file {
    std::FILE *stream = nullptr;
    uint64_t size = 0;
    std::size_t memory_limit = 0;
};

// Each reads the whole picture into the receiver, or says why not. A decoder whose
// library the build lacks returns Unsupported.
Picture_status Png_decode(const Picture_file &file, Picture_receiver &receiver);
Picture_status Jpeg_decode(const Picture_file &file, Picture_receiver &receiver);
Picture_status Bmp_picture_decode(const Picture_file &file, Picture_receiver &receiver);
Picture_status Webp_decode(const Picture_file &file, Picture_receiver &receiver);

// The EXIF orientation (1 to 8) in a TIFF-structured EXIF block (the content of a
// PNG eXIf chunk, or a JPEG APP1 segment after its "Exif\0\0"); 1 when the block
// holds none or is damaged. Reads nothing outside the `size` bytes.
uint8_t Exif_orientation(const uint8_t *block, std::size_t size);

// The allocator of the module's buffers (std::malloc; a test may link a failing one).
void *Picture_allocate(std::size_t bytes);

// The memory limit in force (Picture_set_memory_limit), for the limits' check; a
// decoder that hands it to its library takes it from its Picture_file.
std::size_t Picture_memory_limit();

// Whether a picture of these header figures may be decoded; every decoder asks
// with the header's figures before it or its library allocates anything for the
// picture. width x height must be at most Picture_max_pixels (else Too_large);
// the widest row, width x row_pixel_bytes (the most bytes a pixel takes in any row
// the decoder or its library holds), and decoder_bytes (all the decoder and its
// library allocate) must each be within the memory limit (else Over_limit, with
// the larger as `needed`). Every product is taken in 64 bits, so that no header
// wraps past the limits where size_t has 32 (and whatever passes fits a size_t).
Picture_status Picture_check_limits(uint32_t width, uint32_t height, uint32_t row_pixel_bytes, uint64_t decoder_bytes);
