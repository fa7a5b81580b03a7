// JPEG through libjpeg-turbo: colour, grey and CMYK (Adobe's inverted form too)
// turned into 8-bit RGB rows, decoded at 1/2, 1/4 or 1/8 by the library's own
// scaled transform when the receiver asks for it (so a large photo never decodes
// whole), with the EXIF orientation from the APP1 segment.
//
// libjpeg reports errors by a long jump: Jpeg_run holds no object with a
// destructor, and everything allocated lives in the Jpeg_state of its caller. A
// file that ends early or whose entropy data is damaged is refused at the first
// sign (libjpeg would carry on and fill the rest with grey).
#include "picture/decoder.h"

#if defined(KV_PICTURE_HAVE_JPEG)

#include <csetjmp>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "picture/buffer.h"

namespace {

// More scans than any real progressive picture has; a file with more would take
// long for nothing.
constexpr int Most_scans = 1000;

struct Jpeg_state {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    bool created = false;
    bool truncated = false;
    int code = 0;  // the library's message code of the error
    char message[JMSG_LENGTH_MAX] = {};
    Picture_status status;
    Picture_info picture;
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

void On_progress(j_common_ptr cinfo) {
    const auto *d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > Most_scans) {
        std::snprintf(State_of(cinfo).message, JMSG_LENGTH_MAX, "more than %d scans", Most_scans);
        std::longjmp(State_of(cinfo).jump, 1);
    }
}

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

bool Jpeg_run(Jpeg_state &s, const Picture_file &file, Picture_receiver &receiver, std::size_t limit) {
    if (setjmp(s.jump) != 0) {
        return false;
    }
    jpeg_create_decompress(&s.cinfo);
    s.created = true;
    s.cinfo.progress = &s.progress;
    s.cinfo.mem->max_memory_to_use = static_cast<long>(std::min<std::size_t>(limit, 0x7FFFFFFF));
    jpeg_stdio_src(&s.cinfo, file.stream);
    jpeg_save_markers(&s.cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&s.cinfo, TRUE);

    const bool cmyk = s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK;
    s.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    s.picture.width = s.cinfo.image_width;
    s.picture.height = s.cinfo.image_height;
    s.picture.orientation = Orientation(s.cinfo);
    s.picture.channels = 3;
    s.picture.many_colours = true;
    s.picture.most_reduction = 8;
    s.picture.decoder_bytes = Decoder_bytes(s.cinfo);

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
    if (Jpeg_run(state, file, receiver, Picture_memory_limit())) {
        return {};
    }
    if (!state.status.ok()) {
        return state.status;
    }
    if (state.truncated) {
        return {Picture_refusal::Truncated, {}};
    }
    // The library's own allocations: failed, or past the limit handed to it.
    if (state.code == JERR_OUT_OF_MEMORY || state.code == JERR_NO_BACKING_STORE) {
        return {Picture_refusal::No_memory, {}};
    }
    return {Picture_refusal::Corrupt, state.message};
}

#else

Picture_status Jpeg_decode(const Picture_file &, Picture_receiver &) { return {Picture_refusal::Unsupported, "JPEG"}; }

#endif
