// The two bitmap fonts: descriptors, table order, the format rules, the
// letter layout in the 17 x 24 cell, and the sources' pixel pictures, which must
// show exactly the bytes beside them.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "fonts/font24.h"
#include "fonts/font24x24_cn.h"
#include "tests/support/glyph_picture.h"

namespace {

// First and last row of a Font24 glyph holding a set pixel; {-1, -1} if none.
std::pair<int, int> ink_rows(int code) {
    int first = -1, last = -1;
    for (int row = 0; row < 24; ++row) {
        for (int column = 0; column < 17; ++column) {
            if (glyph_bit(ascii_bitmap(code), 17, column, row)) {
                first = first < 0 ? row : first;
                last = row;
            }
        }
    }
    return {first, last};
}

// The tables' sizes are fixed by their declarations and CN_Glyph's by a
// static_assert; the descriptors are data and checked here.
TEST(Fonts, Descriptors) {
    EXPECT_EQ(Font24.table, Font24_Table);
    EXPECT_EQ(Font24.count, 0);
    EXPECT_EQ(Font24.width, 17);
    EXPECT_EQ(Font24.height, 24);

    EXPECT_EQ(CN_Font24.table, reinterpret_cast<const uint8_t *>(CN_GB_24));
    EXPECT_EQ(CN_Font24.count, 6);
    EXPECT_EQ(CN_Font24.width, 24);
    EXPECT_EQ(CN_Font24.height, 24);
}

TEST(Fonts, ExclamationMarkIsTheDefinedGlyph) {
    const std::array<uint32_t, 24> rows = {
        0x000000, 0x000000, 0x038000, 0x038000, 0x038000, 0x038000, 0x038000, 0x038000,
        0x038000, 0x038000, 0x038000, 0x010000, 0x010000, 0x000000, 0x000000, 0x038000,
        0x038000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000};
    const uint8_t *glyph = &Font24_Table[(33 - 32) * 72];
    for (int row = 0; row < 24; ++row) {
        const uint32_t bytes = uint32_t{glyph[row * 3]} << 16 | uint32_t{glyph[row * 3 + 1]} << 8 | glyph[row * 3 + 2];
        EXPECT_EQ(bytes, rows[row]) << "row " << row;
    }
}

TEST(Fonts, SpaceIsBlankAndEveryOtherGlyphHasInkWithinSeventeenColumns) {
    for (int i = 0; i < 72; ++i) {
        EXPECT_EQ(Font24_Table[i], 0) << "space byte " << i;
    }
    for (int code = 33; code <= 126; ++code) {
        EXPECT_NE(ink_rows(code).first, -1) << "code " << code << " is blank";
        for (int row = 0; row < 24; ++row) {
            EXPECT_EQ(ascii_bitmap(code)[row * 3 + 2] & 0x7F, 0) << "code " << code << " row " << row;
        }
    }
}

// Capitals and digits share the body rows 3 to 16 (Q's tail dips below, as
// descenders do); lower-case descenders go below row 16; nothing of a capital
// reaches rows 20 to 23.
TEST(Fonts, LettersAndDigitsStandOnOneBaseline) {
    for (int code = '0'; code <= 'Z'; ++code) {
        if (code > '9' && code < 'A') {
            continue;
        }
        const auto [first, last] = ink_rows(code);
        EXPECT_EQ(first, 3) << static_cast<char>(code);
        EXPECT_EQ(last, code == 'Q' ? 18 : 16) << static_cast<char>(code);
    }
    for (int code = 'a'; code <= 'z'; ++code) {
        const auto [first, last] = ink_rows(code);
        const bool descender = std::strchr("gjpqy", code) != nullptr;
        EXPECT_GE(first, 2) << static_cast<char>(code);
        EXPECT_LE(last, 21) << static_cast<char>(code);
        if (descender) {
            EXPECT_GT(last, 16) << static_cast<char>(code);
        } else {
            EXPECT_EQ(last, 16) << static_cast<char>(code);
        }
    }
}

// The greeting first, then the banner name "kavrendol" as 卡夫仁多 (ka fu ren duo).
TEST(Fonts, ChineseTableHoldsTheGreetingThenTheBannerName) {
    const std::array<std::array<uint8_t, 2>, 6> codes = {
        {{0xC4, 0xFA}, {0xBA, 0xC3}, {0xBF, 0xA8}, {0xB7, 0xF2}, {0xC8, 0xCA}, {0xB6, 0xE0}}};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(CN_GB_24[k].code[0], codes[k][0]) << "entry " << k;
        EXPECT_EQ(CN_GB_24[k].code[1], codes[k][1]) << "entry " << k;
        int ink = 0;
        for (const uint8_t byte : CN_GB_24[k].bitmap) {
            ink += __builtin_popcount(byte);
        }
        EXPECT_GT(ink, 40) << "entry " << k;
    }
}

std::string read_source(const char *path) {
    std::ifstream in(std::string(KV_SOURCE_DIR) + "/" + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every row in the sources is "0xAA, 0xBB, 0xCC, /* picture */": the picture's
// '#' must be exactly the set bits, so a glyph edited in one place and not the
// other is caught. Returns the rows' pictures in order.
std::vector<std::string> checked_pictures(const std::string &source, int width) {
    std::vector<std::string> pictures;
    std::istringstream lines(source);
    for (std::string line; std::getline(lines, line);) {
        unsigned byte[3] = {};
        char picture_text[32] = {};
        int end = 0;
        if (std::sscanf(line.c_str(), " 0x%2X, 0x%2X, 0x%2X, /* %31[.#] */%n", &byte[0], &byte[1], &byte[2],
                        picture_text, &end) != 4 || end == 0) {
            continue;
        }
        const std::string picture = picture_text;
        EXPECT_EQ(picture.size(), static_cast<std::size_t>(width)) << picture;
        const uint8_t bytes[3] = {static_cast<uint8_t>(byte[0]), static_cast<uint8_t>(byte[1]),
                                  static_cast<uint8_t>(byte[2])};
        for (int column = 0; column < 24; ++column) {
            const bool drawn = column < static_cast<int>(picture.size()) && picture[column] == '#';
            EXPECT_EQ(glyph_bit(bytes, 24, column, 0), drawn) << "picture " << picture << " column " << column;
        }
        pictures.push_back(picture);
    }
    return pictures;
}

TEST(Fonts, SourcePicturesShowTheTables) {
    const std::string ascii = read_source("fonts/font24.cpp");
    ASSERT_EQ(checked_pictures(ascii, 17).size(), 95u * 24u);
    // One header per glyph in code order, and the rows are the table itself.
    for (int code = 32; code <= 126; ++code) {
        char label[16];
        std::snprintf(label, sizeof label, "/* %d 0x%02x ", code, code);
        EXPECT_NE(ascii.find(label), std::string::npos) << label;
    }
    const std::string cn = read_source("fonts/font24x24_cn.cpp");
    EXPECT_EQ(checked_pictures(cn, 24).size(), 6u * 24u);
}

}  // namespace
