// Renders the two bitmap fonts of the demo through FreeType and writes their
// sources, fonts/font24.cpp and fonts/font24x24_cn.cpp, with every glyph row's
// pixels in a comment beside its bytes.
//
//   Font24     DejaVu Sans Mono Bold (fonts-dejavu-core), hinted monochrome
//              rendering at 24 x 19 pixels a em (widened to fill the cell, the
//              hinting keeping every stem 3 pixels wide), baseline under row 16.
//   CN_Font24  Noto Sans CJK SC Regular (fonts-noto-cjk) at 24 pixels, rendered
//              in grey and cut at 40 %: strokes 2 pixels wide, where the bold cut
//              fills the busier characters in.
//
// Glyphs listed in Hand_tuned below replace the rendered ones as they stand.
// Its output is committed; the tests' build builds it where FreeType is installed
// (build/test/tools/make_glyphs), and a test checks that it writes the committed
// sources again. Run from the repository root:
//   build/test/tools/make_glyphs .
#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Both paths are opened on each run, whichever font changed. The path also serves as the failure
// text: Face hands it to Check, so an absent font file ends the run with a message naming that
// file.
const char *const Latin_font = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";
const char *const Cjk_font = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr long Cjk_face_sc = 2;  // face "Noto Sans CJK SC Regular" in the collection

// Cell of Font24 and where a glyph sits in it: the baseline lies under row 16,
// and the advance box is centred on column 7, as the "!" is.
constexpr int Cell_w = 17;
// The cell's 17 by 24 is repeated as plain numbers in the text that Latin_source writes: the cell
// size, the 72 bytes a glyph, the table's 6840 bytes and the closing Gui_Font record. A change
// here has to be carried there by hand, and a cell wider than 24 pixels would not fit the three
// bytes of Row_bytes.
constexpr int Cell_h = 24;
constexpr int Baseline = 17;          // first row below the letter body
// Column 7 covers 7.0 to 8.0 in pixel units, so 7.5 is its middle.
constexpr double Centre_x = 7.5;      // in pixel units from the cell's left edge
// Pixels a em: capitals 14 rows tall (rows 3 to 16); widened so that the
// letters fill the cell (about columns 2 to 13).
constexpr FT_UInt Latin_pixel_w = 24;
// Capitals reach row 3 because 14 rows are counted up from the baseline at 17. Changing this
// height moves the letters' tops away from the hand-drawn glyphs, which are fixed pictures and do
// not scale.
constexpr FT_UInt Latin_pixel_h = 19;

// The side of the square cell, apart from Cn_pixel_size, which is the em size asked of FreeType.
// They are equal here, so an ideograph's em box just fills its cell; a larger em would push pixels
// over the edge, where Render drops them.
constexpr int Cn_size = 24;
constexpr int Cn_pixel_size = 24;
// Must stay above 0: Render takes a threshold of 0 as the request for monochrome rendering, not as
// a very low cut.
constexpr int Cn_threshold = 100;  // of 255: grey levels at or above it are set

// One character of the CJK font. The glyph is looked up by utf8, while high and low are only
// copied into the output, so both must name the same character: nothing in this program compares
// them. The reading goes into a comment of the generated source and must not contain a comment
// end.
struct Cn_char {
    const char *utf8;
    uint8_t high, low;  // GB2312 code
    const char *reading;
};
// The greeting, then the banner name "kavrendol": ka fu ren duo.
const std::array<Cn_char, 6> Cn_chars = {{
    {"您", 0xC4, 0xFA, "nin, you (polite)"},
    {"好", 0xBA, 0xC3, "hao, good"},
    {"卡", 0xBF, 0xA8, "ka"},
    {"夫", 0xB7, 0xF2, "fu, for v"},
    {"仁", 0xC8, 0xCA, "ren"},
    {"多", 0xB6, 0xE0, "duo, for dol"},
}};

using Bitmap = std::vector<std::string>;  // rows of '#' (set) and '.' (clear)

// Glyphs drawn by hand, kept exactly as here: the "!" as the font defines it;
// the other punctuation dots as the 3 x 2 dot of the "!"; M, W and w, whose
// diagonals the hinting breaks into 1-pixel steps at this size; and %, * and ~,
// whose thin strokes the bold weight of the other glyphs outshines.
const std::map<char, Bitmap> Hand_tuned = {
    {'!', {
        ".................",
        ".................",
        "......###........",
        "......###........",
        "......###........",
        "......###........",
        "......###........",
        "......###........",
        "......###........",
        "......###........",
        "......###........",
        ".......#.........",
        ".......#.........",
        ".................",
        ".................",
        "......###........",
        "......###........",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
    }},
    {'%', {
        ".................",
        ".................",
        ".................",
        "..###.......###..",
        ".##.##.....###...",
        ".##.##....###....",
        ".##.##...###.....",
        "..###...###......",
        ".......###.......",
        "......###........",
        ".....###.........",
        "....###..........",
        "...###.....###...",
        "..###.....##.##..",
        ".###......##.##..",
        "..........##.##..",
        "...........###...",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
    }},
    {'*', {
        ".................",
        ".................",
        ".................",
        ".......###.......",
        "..##...###...##..",
        "..#####.#.#####..",
        ".....#######.....",
        "......#####......",
        ".....###.###.....",
        "....###...###....",
        ".....#.....#.....",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
    }},
    {'~', {
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        "...####.....##...",
        "..###########....",
        "..##.....####....",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
    }},
    {'.', {
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        "......###........",
        "......###........",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
    }},
    {':', {
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        "......###........",
        "......###........",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        "......###........",
        "......###........",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
    }},
    {',', {
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        "......###........",
        "......###........",
        "......##.........",
        ".....##..........",
        "....##...........",
        ".................",
        ".................",
        ".................",
        ".................",
    }},
    {';', {
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        "......###........",
        "......###........",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        "......###........",
        "......###........",
        "......##.........",
        ".....##..........",
        "....##...........",
        ".................",
        ".................",
        ".................",
        ".................",
    }},
    {'M', {
        ".................",
        ".................",
        ".................",
        "..####....####...",
        "..#####..#####...",
        "..#####..#####...",
        "..###.####.###...",
        "..###.####.###...",
        "..###..##..###...",
        "..###..##..###...",
        "..###......###...",
        "..###......###...",
        "..###......###...",
        "..###......###...",
        "..###......###...",
        "..###......###...",
        "..###......###...",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
    }},
    {'W', {
        ".................",
        ".................",
        ".................",
        "..###......###...",
        "..###......###...",
        "..###......###...",
        "..###......###...",
        "..###......###...",
        "..###......###...",
        "..###......###...",
        "..###......###...",
        "..###..##..###...",
        "..###..##..###...",
        "..###.####.###...",
        "..#####..#####...",
        "..#####..#####...",
        "..####....####...",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
    }},
    {'w', {
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        "..###......###...",
        "..###......###...",
        "..###......###...",
        "..###......###...",
        "..###..##..###...",
        "..###.####.###...",
        "..###.####.###...",
        "..#####..#####...",
        "..####....####...",
        "..###......###...",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
    }},
};

// Turns a FreeType status into an exception, 0 being success. `what` is the name of the call or,
// for a face, the font's path. The exception leaves the rendering at once and is caught in main,
// which prints it and returns 1.
void Check(FT_Error error, const char *what) {
    if (error != 0) {
        throw std::runtime_error(std::string(what) + " failed (FreeType error " + std::to_string(error) + ")");
    }
}

// Owns the FreeType instance. It has to outlive the faces made from it, because FT_Done_FreeType
// also destroys faces still open, and a later FT_Done_Face would then free one a second time.
struct Library {
    FT_Library handle = nullptr;
    // If the call fails, the constructor throws and the destructor does not run, so
    // FT_Done_FreeType is not given a handle that was never made.
    Library() { Check(FT_Init_FreeType(&handle), "FT_Init_FreeType"); }
    ~Library() { FT_Done_FreeType(handle); }
    // A copy would hold the same handle and release it twice.
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;
};

// Owns one opened face of a font file, under the same rules as Library: a failed open throws out
// of the constructor, and copying is barred because two owners would both call FT_Done_Face.
struct Face {
    FT_Face handle = nullptr;
    Face(FT_Library library, const char *path, long index) {
        Check(FT_New_Face(library, path, index, &handle), path);
    }
    ~Face() { FT_Done_Face(handle); }
    Face(const Face &) = delete;
    Face &operator=(const Face &) = delete;
};

// Renders `code` (monochrome, or in grey cut at `threshold` when it is above 0)
// and places its bitmap into a width x height cell with
// the pen origin at (origin_x, baseline), in pixels; pixels outside are dropped
// (and reported).
Bitmap Render(FT_Face face, unsigned long code, int width, int height, double origin_x, int baseline,
              int threshold = 0) {
    // The pixel size is not set here: the caller must have called FT_Set_Pixel_Sizes on this face,
    // as Latin_source and Cjk_source do before their loops.
    const FT_UInt index = FT_Get_Char_Index(face, code);
    // Index 0 is the font's missing-glyph shape. Stopping here keeps that placeholder from being
    // written into the table as if it were the character.
    if (index == 0) {
        throw std::runtime_error("no glyph for U+" + std::to_string(code));
    }
    const bool grey = threshold > 0;
    // The hinting target goes with the render mode below. The monochrome target fits outlines to
    // whole pixels for a picture with no grey in it; the light target hints gently and leaves the
    // stroke weight to the threshold.
    Check(FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | (grey ? FT_LOAD_TARGET_LIGHT : FT_LOAD_TARGET_MONO)),
          "FT_Load_Glyph");
    Check(FT_Render_Glyph(face->glyph, grey ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO), "FT_Render_Glyph");
    // This refers to the face's only glyph slot, which the next FT_Load_Glyph on the face
    // overwrites. The pixels are therefore copied into `cell`, and the returned bitmap does not
    // depend on the face.
    const FT_Bitmap &bm = face->glyph->bitmap;
    // The cell starts clear and always has full size. A glyph without ink, such as the space, has
    // a bitmap of no rows, so the loops do nothing and the cell stays blank.
    Bitmap cell(static_cast<std::size_t>(height), std::string(static_cast<std::size_t>(width), '.'));
    // The origin is rounded to a whole pixel before the glyph's own left bearing is added. The
    // cast cuts toward zero, so adding 0.5 rounds to nearest for origins from -0.5 up: 1.0 gives
    // 1, and -0.5 gives 0.
    const int left = static_cast<int>(origin_x + 0.5) + face->glyph->bitmap_left;
    // bitmap_top counts upwards from the baseline while cell rows count downwards, hence the
    // subtraction. A capital 14 rows tall on baseline 17 starts at row 17 - 14 = 3 and ends at row
    // 16.
    const int top = baseline - face->glyph->bitmap_top;
    for (unsigned r = 0; r < bm.rows; ++r) {
        for (unsigned c = 0; c < bm.width; ++c) {
            // Rows are stepped by pitch, not by width, since FreeType may pad a row; a monochrome
            // row also packs eight pixels into a byte.
            const uint8_t *row = bm.buffer + r * static_cast<unsigned>(bm.pitch);
            // Grey has one byte a pixel, so with a threshold of 100 a level of 99 stays clear and
            // 100 is set. Monochrome has one bit a pixel, leftmost in the highest bit: column 10
            // is byte 1 with mask 0x80 >> 2 = 0x20.
            const bool on = grey ? row[c] >= threshold : (row[c / 8] & (0x80u >> (c % 8))) != 0;
            if (!on) {
                continue;
            }
            const int x = left + static_cast<int>(c);
            const int y = top + static_cast<int>(r);
            // This test must come before the write below: a negative coordinate cast to size_t
            // becomes a huge index.
            if (x < 0 || x >= width || y < 0 || y >= height) {
                // A dropped pixel is reported but does not stop the run, and main still returns 0,
                // so the error output is where a glyph that has outgrown its cell shows. The code
                // point is printed in hex, and std::dec then restores decimal for the coordinates.
                std::cerr << "U+" << std::hex << code << std::dec << ": pixel (" << x << ", " << y
                          << ") outside the cell dropped\n";
                continue;
            }
            cell[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '#';
        }
    }
    return cell;
}

// Three bytes a row, leftmost pixel in bit 7 of the first byte.
std::array<uint8_t, 3> Row_bytes(const std::string &row) {
    // Starts at zero, so clear pixels and the unused bits after a short row need no work. A
    // 17-pixel row uses only bit 7 of the third byte; a 24-pixel row uses all three bytes in full.
    std::array<uint8_t, 3> bytes{};
    // The row may be at most 24 characters long, or j / 8 would pass the array's end. The row
    // "......###........" sets j = 6, 7 and 8: 0x02 and 0x01 in the first byte and 0x80 in the
    // second, giving 0x03, 0x80, 0x00.
    for (std::size_t j = 0; j < row.size(); ++j) {
        if (row[j] == '#') {
            bytes[j / 8] = static_cast<uint8_t>(bytes[j / 8] | (0x80u >> (j % 8)));
        }
    }
    return bytes;
}

// Writes one source line for each row. Bytes and picture come from the same string, so they agree
// in fresh output. A row holds only '#' and '.', so it cannot end the comment it is printed in.
void Write_rows(std::ostream &out, const Bitmap &glyph, const char *indent) {
    for (const std::string &row : glyph) {
        const auto b = Row_bytes(row);
        char text[64];
        std::snprintf(text, sizeof text, "0x%02X, 0x%02X, 0x%02X, ", b[0], b[1], b[2]);
        out << indent << text << "/* " << row << " */\n";
    }
}

std::string Glyph_label(int code) {
    char text[32];
    std::snprintf(text, sizeof text, "/* %d 0x%02x '%c' */", code, code, static_cast<char>(code));
    return text;
}

void Write_file(const std::string &path, const std::string &text) {
    // Binary mode keeps "\n" as a single byte on any platform, so the output can be compared byte
    // for byte with the committed sources. Opening empties an existing file but does not create a
    // missing fonts folder.
    std::ofstream out(path, std::ios::binary);
    out << text;
    // The text may still sit in the stream's buffer, so it is flushed here, where a failure can be
    // reported; the destructor would swallow it. A failed open shows here too, as the stream is
    // then already in its failed state.
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path);
    }
}

// The licence asks for its notice in copies of the typefaces, so the text is written into the
// generated source itself. The final newline matters, here and in Ofl_notice: an #include line is
// written straight after it and would otherwise become part of the comment.
const char *const Vera_notice =
    "// Glyph designs derived from DejaVu Sans Mono Bold, whose outlines come from\n"
    "// Bitstream Vera Sans Mono Bold:\n"
    "//\n"
    "//   Copyright (c) 2003 by Bitstream, Inc. All Rights Reserved. Bitstream Vera is\n"
    "//   a trademark of Bitstream, Inc. DejaVu changes are in public domain.\n"
    "//\n"
    "//   Permission is hereby granted, free of charge, to any person obtaining a copy\n"
    "//   of the fonts accompanying this license (\"Fonts\") and associated\n"
    "//   documentation files (the \"Font Software\"), to reproduce and distribute the\n"
    "//   Font Software, including without limitation the rights to use, copy, merge,\n"
    "//   publish, distribute, and/or sell copies of the Font Software, and to permit\n"
    "//   persons to whom the Font Software is furnished to do so, subject to the\n"
    "//   following conditions:\n"
    "//\n"
    "//   The above copyright and trademark notices and this permission notice shall\n"
    "//   be included in all copies of one or more of the Font Software typefaces.\n"
    "//\n"
    "//   The Font Software may be modified, altered, or added to, and in particular\n"
    "//   the designs of glyphs or characters in the Fonts may be modified and\n"
    "//   additional glyphs or characters may be added to the Fonts, only if the fonts\n"
    "//   are renamed to names not containing either the words \"Bitstream\" or the word\n"
    "//   \"Vera\".\n"
    "//\n"
    "//   This License becomes null and void to the extent applicable to Fonts or Font\n"
    "//   Software that has been modified and is distributed under the \"Bitstream\n"
    "//   Vera\" names.\n"
    "//\n"
    "//   The Font Software may be sold as part of a larger software package but no\n"
    "//   copy of one or more of the Font Software typefaces may be sold by itself.\n"
    "//\n"
    "//   THE FONT SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS\n"
    "//   OR IMPLIED, INCLUDING BUT NOT LIMITED TO ANY WARRANTIES OF MERCHANTABILITY,\n"
    "//   FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT OF COPYRIGHT, PATENT,\n"
    "//   TRADEMARK, OR OTHER RIGHT. IN NO EVENT SHALL BITSTREAM OR THE GNOME\n"
    "//   FOUNDATION BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, INCLUDING\n"
    "//   ANY GENERAL, SPECIAL, INDIRECT, INCIDENTAL, OR CONSEQUENTIAL DAMAGES,\n"
    "//   WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF\n"
    "//   THE USE OR INABILITY TO USE THE FONT SOFTWARE OR FROM OTHER DEALINGS IN THE\n"
    "//   FONT SOFTWARE.\n"
    "//\n"
    "//   Except as contained in this notice, the names of Gnome, the Gnome\n"
    "//   Foundation, and Bitstream Inc., shall not be used in advertising or\n"
    "//   otherwise to promote the sale, use or other dealings in this Font Software\n"
    "//   without prior written authorization from the Gnome Foundation or Bitstream\n"
    "//   Inc., respectively.\n";

const char *const Ofl_notice =
    "// Glyph designs derived from Noto Sans CJK SC Regular:\n"
    "//\n"
    "//   Copyright 2014-2021 Adobe (http://www.adobe.com/), with Reserved Font Name\n"
    "//   'Source'. Noto is a trademark of Google Inc.\n"
    "//\n"
    "//   This Font Software is licensed under the SIL Open Font License, Version 1.1\n"
    "//   (https://openfontlicense.org). These bitmaps are a Modified Version of it\n"
    "//   and are distributed under the same licence, as part of this program.\n";

// Shared by both generated files, since both cells have 24 rows and both widths, 17 and 24, take
// three bytes. It puts into words the layout Row_bytes and Write_rows produce, so they must change
// together.
const char *const Format_note =
    "// Each glyph is 24 rows of 3 bytes, top row first; the leftmost pixel is bit 7\n"
    "// of a row's first byte. The comment beside each row shows its pixels ('#' set,\n"
    "// '.' clear). Generated by tools/make_glyphs.cpp; edit a glyph by changing its\n"
    "// bytes and its picture together (the tests check that they agree).\n";

std::string Latin_source(FT_Face face) {
    // Widened through the pixel size rather than a transform, so that the
    // hinting still snaps every stem to whole pixels.
    Check(FT_Set_Pixel_Sizes(face, Latin_pixel_w, Latin_pixel_h), "FT_Set_Pixel_Sizes");
    // The whole source is built in memory, so an exception halfway through the glyphs leaves the
    // file on disk as it was.
    std::ostringstream out;
    // The sizes in this text are typed in, not computed: 24 rows of 3 bytes make 72 bytes a glyph,
    // and the 95 codes from 32 to 126 make 95 * 72 = 6840.
    out << "// Font24: monospaced ASCII font of 17 x 24 pixels, codes 32 (space) to 126\n"
        << "// (tilde), the glyph of code c at byte (c - 32) * 72. Capitals and digits stand\n"
        << "// in rows 3 to 16, descenders of g j p q y reach row 20, strokes are 3 pixels wide.\n//\n"
        << Format_note << "//\n" << Vera_notice
        << "#include \"fonts/font24.h\"\n\nconst uint8_t Font24_Table[6840] = {\n";
    // A glyph is found by its position in the table, so the codes must run in order without a gap;
    // skipping one would shift those after it.
    for (int code = 32; code <= 126; ++code) {
        Bitmap glyph;
        // A hand-drawn glyph wins over the font and does not pass through Render, so its picture
        // must itself have 24 rows of 17 characters.
        if (const auto tuned = Hand_tuned.find(static_cast<char>(code)); tuned != Hand_tuned.end()) {
            glyph = tuned->second;
        } else {
            // The advance is needed before Render can be given an origin, so the glyph is loaded
            // here for its width and once more inside Render.
            FT_Load_Glyph(face, FT_Get_Char_Index(face, static_cast<FT_ULong>(code)), FT_LOAD_DEFAULT);
            // The advance is in 26.6 fixed point, 64 units to a pixel.
            const double advance = static_cast<double>(face->glyph->advance.x) / 64.0;
            // Half the advance left of the centre is where the pen starts. An advance of 13 pixels
            // gives 7.5 - 6.5 = 1.0, so the advance box covers columns 1 to 13 with column 7 in
            // the middle.
            glyph = Render(face, static_cast<FT_ULong>(code), Cell_w, Cell_h, Centre_x - advance / 2, Baseline);
        }
        out << "    " << Glyph_label(code) << "\n";
        Write_rows(out, glyph, "    ");
    }
    out << "};\n\nconst Gui_Font Font24 = {Font24_Table, 0, 17, 24};\n";
    return out.str();
}

// Works as Latin_source does, but without hand-drawn glyphs, in grey with a threshold, and with
// the character's code bytes before its rows. The baseline comes to 24 - (24 * 120 + 500) / 1000 =
// 24 - 3 = 21, the 500 rounding the integer division to nearest.
std::string Cjk_source(FT_Face face) {
    Check(FT_Set_Pixel_Sizes(face, Cn_pixel_size, Cn_pixel_size), "FT_Set_Pixel_Sizes");
    // The ideographic em box spans 1000 units from 120 below the baseline.
    const int baseline = Cn_size - (Cn_pixel_size * 120 + 500) / 1000;
    std::ostringstream out;
    out << "// CN_Font24: six GB2312 glyphs of 24 x 24 pixels, searched in table order:\n"
        << "// the greeting 您好 and the banner name 卡夫仁多 (ka fu ren duo, \"kavrendol\").\n//\n"
        << Format_note << "//\n" << Ofl_notice
        << "#include \"fonts/font24x24_cn.h\"\n\nconst CN_Glyph CN_GB_24[6] = {\n";
    for (const Cn_char &c : Cn_chars) {
        // Decode the character's UTF-8 (three bytes for these ideographs).
        const auto *u = reinterpret_cast<const uint8_t *>(c.utf8);
        // Joins 4, 6 and 6 payload bits. For 您, the bytes E6 82 A8 give 0x6000 + 0x80 + 0x28 =
        // U+60A8. A character of any other UTF-8 length would come out as a wrong code, so
        // Cn_chars may hold only three-byte ones.
        const unsigned long code = ((u[0] & 0x0Fu) << 12) | ((u[1] & 0x3Fu) << 6) | (u[2] & 0x3Fu);
        // The origin is 0 because the em box is as wide as the cell, so no centring is needed; the
        // glyph's own bearing sets it in from the left edge.
        const Bitmap glyph = Render(face, code, Cn_size, Cn_size, 0.0, baseline, Cn_threshold);
        char head[96];
        // The line must fit in 95 bytes: snprintf would cut a longer one and lose the comment's
        // closing mark, so a new entry's reading has to stay short.
        std::snprintf(head, sizeof head, "    /* %s U+%04lX GB2312 %02X %02X, %s */\n", c.utf8, code, c.high,
                      c.low, c.reading);
        out << head;
        std::snprintf(head, sizeof head, "    {{0x%02X, 0x%02X}, {\n", c.high, c.low);
        out << head;
        Write_rows(out, glyph, "        ");
        out << "    }},\n";
    }
    // The 6 here, the 6 in the array's declaration and the "six" in the heading are literals, so
    // adding to Cn_chars means changing them as well. The cast passes the glyph records where
    // Font24 passes plain bytes.
    out << "};\n\nconst Gui_Font CN_Font24 = {reinterpret_cast<const uint8_t *>(CN_GB_24), 6, 24, 24};\n";
    return out.str();
}

}  // namespace

int main(int argc, char **argv) {
    // The folder given must already contain fonts/; without an argument the current folder is
    // used.
    const std::string root = argc > 1 ? argv[1] : ".";
    try {
        // Declared before the faces so that it is destroyed after them, as locals go in reverse
        // order. Both faces are opened before the first write, so an absent font leaves both
        // sources untouched.
        Library library;
        Face latin(library.handle, Latin_font, 0);
        Face cjk(library.handle, Cjk_font, Cjk_face_sc);
        // The source text is complete before Write_file opens the file. The two files are written
        // one after the other, though: if the second fails, the first has already been replaced.
        Write_file(root + "/fonts/font24.cpp", Latin_source(latin.handle));
        Write_file(root + "/fonts/font24x24_cn.cpp", Cjk_source(cjk.handle));
    } catch (const std::exception &e) {
        std::cerr << "make_glyphs: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
