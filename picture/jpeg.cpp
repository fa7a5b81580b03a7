// JPEG through libjpeg-turbo: colour, grey and CMYK (Adobe's inverted form too)
// turned into 8-bit RGB rows, decoded at 1/2, 1/4 or 1/8 by the library's own
// scaled transform when the receiver asks for it (so a large photo never decodes
// whole), with the EXIF orientation from the APP1 segment.
//
// libjpeg reports errors by a long jump: Jpeg_run holds no object with a
// destructor, and everything allocated lives in the Jpeg_state of its caller. A
// file that ends early or whose entropy data is damaged is refused at the first
// sign (libjpeg would carry on and fill the rest with grey).
//
// The file is read 64 KiB at a time by a source of its own: libjpeg's stdio source
// refills 4 KiB at a time, and libjpeg-turbo's fast Huffman decoding runs only
// while 512 bytes a block of the MCU (3,072 at 4:2:0) are at hand, so with 4 KiB
// three quarters of every refill went the slow way; with 64 KiB, under 5 %.
//
// A progressive picture keeps every coefficient of the whole picture (2 bytes each,
// 64 a block) while its scans come in, whatever the reduction: that memory is
// counted before anything is decoded, and the scans' work is bounded by the
// picture's size (Most_passes), not only by their number.
#include "picture/decoder.h"

#if defined(KV_PICTURE_HAVE_JPEG)

#include <sys/types.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include <jpeglib.h>
#include <jerror.h>

#include "picture/buffer.h"

namespace {

// More scans than any real progressive picture has; a file with more would take
// long for nothing.
constexpr int Most_scans = 1000;
// The most blocks the scans of a picture may decode, as a number of times every
// block of the picture: libjpeg's own progressive script decodes the luminance
// blocks 6 times and the chroma blocks 4 times (5.3 passes over a 4:2:0 picture's
// blocks); a scan is charged all the blocks of its components, even when its data
// is one end-of-band run. At 16, a 12-megapixel picture is refused within about
// 0.3 s, where 760 scans of single coefficients took 2.6 s.
constexpr uint64_t Most_passes = 16;
// Bytes read from the file at a time.
constexpr std::size_t Source_bytes = std::size_t{64} << 10;

struct Jpeg_state {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    jpeg_source_mgr source{};
    std::FILE *stream = nullptr;
    Picture_buffer<uint8_t> input;    // the source's buffer, Source_bytes
    bool created = false;
    bool truncated = false;
    int code = 0;  // the library's message code of the error
    char message[JMSG_LENGTH_MAX] = {};
    Picture_status status;
    Picture_info picture;
    int counted_scan = 0;          // the last scan whose blocks are in `decoded_blocks`
    uint64_t decoded_blocks = 0;   // blocks the scans so far decode
    uint64_t picture_blocks = 0;   // blocks of the whole picture, every component
    Picture_buffer<uint8_t> decoded;  // a row as the library gives it
    Picture_buffer<uint8_t> rgb;      // a CMYK row turned into RGB

    Jpeg_state() = default;
    Jpeg_state(const Jpeg_state &) = delete;
    Jpeg_state &operator=(const Jpeg_state &) = delete;
    ~Jpeg_state() {
        if (created) {
            jpeg_destroy_decompress(&cinfo);
        }
    }
};

Jpeg_state &State_of(j_common_ptr cinfo) { return *static_cast<Jpeg_state *>(cinfo->client_data); }

[[noreturn]] void Stop(j_common_ptr cinfo) {
    Jpeg_state &state = State_of(cinfo);
    state.code = cinfo->err->msg_code;
    (*cinfo->err->format_message)(cinfo, state.message);
    std::longjmp(state.jump, 1);
}

void On_message(j_common_ptr cinfo, int level) {
    if (level >= 0) {
        return;  // trace messages
    }
    switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
        State_of(cinfo).truncated = true;
        Stop(cinfo);
    case JWRN_HIT_MARKER:
    case JWRN_MUST_RESYNC:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
        Stop(cinfo);
    default:
        break;  // harmless: extraneous bytes, odd JFIF versions, ...
    }
}

// Called before each piece of input a multi-scan picture's decoding absorbs (a row
// of blocks, a marker): each new scan is charged its blocks.
void On_progress(j_common_ptr cinfo) {
    const auto *d = reinterpret_cast<j_decompress_ptr>(cinfo);
    Jpeg_state &state = State_of(cinfo);
    if (d->input_scan_number > Most_scans) {
        std::snprintf(state.message, JMSG_LENGTH_MAX, "more than %d scans", Most_scans);
        std::longjmp(state.jump, 1);
    }
    if (d->input_scan_number == state.counted_scan) {
        return;
    }
    state.counted_scan = d->input_scan_number;
    state.decoded_blocks += uint64_t{d->MCUs_per_row} * d->MCU_rows_in_scan * static_cast<uint64_t>(d->blocks_in_MCU);
    if (state.decoded_blocks > Most_passes * state.picture_blocks) {
        state.status = {Picture_refusal::Too_much_work,
                        "scan " + std::to_string(d->input_scan_number) + " of the progressive JPEG decodes its blocks more than " +
                            std::to_string(Most_passes) + " times over"};
        std::longjmp(state.jump, 1);
    }
}

// The source: the file in pieces of Source_bytes. At its end, an end-of-image
// marker after a warning (JWRN_JPEG_EOF, which On_message takes for truncation),
// as libjpeg's stdio source does.
void Source_start(j_decompress_ptr) {}

boolean Source_fill(j_decompress_ptr cinfo) {
    Jpeg_state &state = State_of(reinterpret_cast<j_common_ptr>(cinfo));
    std::size_t got = std::fread(state.input.get(), 1, Source_bytes, state.stream);
    if (got == 0) {
        WARNMS(cinfo, JWRN_JPEG_EOF);
        state.input[0] = 0xFF;
        state.input[1] = JPEG_EOI;
        got = 2;
    }
    state.source.next_input_byte = state.input.get();
    state.source.bytes_in_buffer = got;
    return TRUE;
}

// Segments the decoding does not use (large ICC profiles, thumbnails) are skipped
// by a seek, not read.
void Source_skip(j_decompress_ptr cinfo, long count) {
    if (count <= 0) {
        return;
    }
    jpeg_source_mgr &source = State_of(reinterpret_cast<j_common_ptr>(cinfo)).source;
    const auto bytes = static_cast<unsigned long>(count);
    if (bytes <= source.bytes_in_buffer) {
        source.next_input_byte += bytes;
        source.bytes_in_buffer -= bytes;
        return;
    }
    const auto beyond = static_cast<off_t>(bytes - source.bytes_in_buffer);
    source.bytes_in_buffer = 0;
    // The file is a regular one: past its end the seek succeeds, and the next fill
    // finds the end.
    ::fseeko(State_of(reinterpret_cast<j_common_ptr>(cinfo)).stream, beyond, SEEK_CUR);
}

void Source_end(j_decompress_ptr) {}

// The EXIF orientation of the first APP1 segment that holds EXIF.
uint8_t Orientation(const jpeg_decompress_struct &cinfo) {
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0) {
            return Exif_orientation(m->data + 6, m->data_length - 6);
        }
    }
    return 1;
}

// Coefficient memory of a progressive picture (kept whole while its scans come in),
// and the rows a sequential one keeps: generous estimates of libjpeg's own.
uint64_t Decoder_bytes(const jpeg_decompress_struct &cinfo) {
    uint64_t bytes = 256 * 1024;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info &comp = cinfo.comp_info[c];
        const uint64_t wide = (uint64_t{comp.width_in_blocks} + comp.h_samp_factor) * DCTSIZE;
        if (cinfo.progressive_mode || cinfo.buffered_image) {
            bytes += (uint64_t{comp.width_in_blocks} + comp.h_samp_factor) *
                     (uint64_t{comp.height_in_blocks} + comp.v_samp_factor) * DCTSIZE2 * sizeof(JCOEF);
        }
        bytes += wide * DCTSIZE * 4 * comp.v_samp_factor;
    }
    return bytes + uint64_t{cinfo.image_width} * 4 * 4;
}

bool Jpeg_run(Jpeg_state &s, const Picture_file &file, Picture_receiver &receiver) {
    if (setjmp(s.jump) != 0) {
        return false;
    }
    jpeg_create_decompress(&s.cinfo);
    s.created = true;
    s.cinfo.progress = &s.progress;
    s.cinfo.mem->max_memory_to_use = static_cast<long>(std::min<std::size_t>(file.memory_limit, 0x7FFFFFFF));
    s.stream = file.stream;
    s.source.init_source = Source_start;
    s.source.fill_input_buffer = Source_fill;
    s.source.skip_input_data = Source_skip;
    s.source.resync_to_restart = jpeg_resync_to_restart;
    s.source.term_source = Source_end;
    s.cinfo.src = &s.source;
    jpeg_save_markers(&s.cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&s.cinfo, TRUE);
    for (int c = 0; c < s.cinfo.num_components; ++c) {
        s.picture_blocks += uint64_t{s.cinfo.comp_info[c].width_in_blocks} * s.cinfo.comp_info[c].height_in_blocks;
    }

    const bool cmyk = s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK;
    s.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    s.picture.width = s.cinfo.image_width;
    s.picture.height = s.cinfo.image_height;
    s.picture.orientation = Orientation(s.cinfo);
    s.picture.channels = 3;
    s.picture.many_colours = true;
    s.picture.most_reduction = 8;
    s.picture.decoder_bytes = Decoder_bytes(s.cinfo);
    // Before libjpeg allocates for the picture (its rows, a progressive picture's
    // coefficients: jpeg_start_decompress). Its rows hold up to 4 bytes a pixel (CMYK).
    s.status = Picture_check_limits(s.picture.width, s.picture.height, 4, s.picture.decoder_bytes);
    if (!s.status.ok()) {
        return false;
    }

    uint32_t reduction = 1;
    s.status = receiver.plan(s.picture, reduction);
    if (!s.status.ok()) {
        return false;
    }
    s.cinfo.scale_num = 1;
    s.cinfo.scale_denom = reduction;
    jpeg_calc_output_dimensions(&s.cinfo);
    const uint32_t width = s.cinfo.output_width;
    const auto components = static_cast<uint32_t>(s.cinfo.output_components);
    s.decoded = Picture_buffer_of<uint8_t>(std::size_t{width} * components);
    s.rgb = Picture_buffer_of<uint8_t>(std::size_t{width} * 3);
    if (!s.decoded || !s.rgb) {
        s.status = {Picture_refusal::No_memory, {}};
        return false;
    }
    s.status = receiver.begin(width, s.cinfo.output_height);
    if (!s.status.ok()) {
        return false;
    }
    jpeg_start_decompress(&s.cinfo);
    // Photoshop's CMYK is stored inverted, marked by its Adobe segment.
    const bool inverted = s.cinfo.saw_Adobe_marker != 0;
    while (s.cinfo.output_scanline < s.cinfo.output_height) {
        JSAMPROW row = s.decoded.get();
        if (jpeg_read_scanlines(&s.cinfo, &row, 1) != 1) {
            std::snprintf(s.message, sizeof s.message, "no scanline");
            return false;
        }
        if (!cmyk) {
            receiver.row(s.decoded.get());
            continue;
        }
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t *p = &s.decoded[4 * std::size_t{x}];
            const uint32_t k = inverted ? p[3] : 255u - p[3];
            for (uint32_t c = 0; c < 3; ++c) {
                const uint32_t ink = inverted ? p[c] : 255u - p[c];
                s.rgb[3 * std::size_t{x} + c] = static_cast<uint8_t>((ink * k + 127) / 255);
            }
        }
        receiver.row(s.rgb.get());
    }
    jpeg_finish_decompress(&s.cinfo);
    return true;
}

}  // namespace

Picture_status Jpeg_decode(const Picture_file &file, Picture_receiver &receiver) {
    Jpeg_state state;
    state.cinfo.err = jpeg_std_error(&state.errors);
    state.errors.error_exit = Stop;
    state.errors.emit_message = On_message;
    state.progress.progress_monitor = On_progress;
    state.cinfo.client_data = &state;
    state.input = Picture_buffer_of<uint8_t>(Source_bytes);
    if (!state.input) {
        return {Picture_refusal::No_memory, {}};
    }
    if (Jpeg_run(state, file, receiver)) {
        return {};
    }
    if (!state.status.ok()) {
        return state.status;
    }
    if (state.truncated) {
        return {Picture_refusal::Truncated, {}};
    }
    switch (state.code) {
    // The library's own allocations: failed, or past the limit handed to it.
    case JERR_OUT_OF_MEMORY:
    case JERR_NO_BACKING_STORE: return {Picture_refusal::No_memory, {}};
    // Valid JPEG that libjpeg-turbo does not decode.
    case JERR_BAD_PRECISION:
        return {Picture_refusal::Not_supported, std::to_string(state.cinfo.data_precision) + "-bit JPEG"};
    case JERR_SOF_UNSUPPORTED: {
        // SOF3 and SOF11 are the lossless processes, the others left the hierarchical ones.
        const int marker = state.errors.msg_parm.i[0];
        return {Picture_refusal::Not_supported, marker == 0xC3 || marker == 0xCB ? "lossless JPEG" : "hierarchical JPEG"};
    }
    case JERR_ARITH_NOTIMPL: return {Picture_refusal::Not_supported, "arithmetic-coded JPEG"};
    default: return {Picture_refusal::Corrupt, state.message};
    }
}

#else

Picture_status Jpeg_decode(const Picture_file &, Picture_receiver &) { return {Picture_refusal::Unsupported, "JPEG"}; }

#endif
