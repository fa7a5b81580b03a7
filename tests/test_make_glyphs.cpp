// The glyph generator (tools/make_glyphs.cpp) renders the committed glyph tables
// again, byte for byte, where its fonts are installed: the tables, their pixel
// comments and the generator's hand tuning agree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/file_text.h"
#include "tests/support/temporary_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(MakeGlyphs, RegeneratesTheCommittedGlyphTables) {
#ifndef KV_MAKE_GLYPHS
    GTEST_SKIP() << "the glyph generator is not built (no FreeType: libfreetype-dev)";
#else
    // The fonts the generator renders (fonts-dejavu-core, fonts-noto-cjk).
    for (const char *font : {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
                             "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"}) {
        if (!fs::exists(font)) {
            GTEST_SKIP() << font << " is not installed (make test installs fonts-dejavu-core and fonts-noto-cjk)";
        }
    }
    const Temporary_folder root;
    fs::create_directories(root / "fonts");
    const std::string command = std::string("timeout -k 5 300 '") + KV_MAKE_GLYPHS + "' '" + root.path() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const char *source : {"fonts/font24.cpp", "fonts/font24x24_cn.cpp"}) {
        const std::string made = File_text(root / source);
        EXPECT_FALSE(made.empty()) << source;
        EXPECT_TRUE(made == File_text(fs::path(KV_SOURCE_DIR) / source))
            << source << " as the generator writes it differs from the committed one";
    }
#endif
}

}  // namespace
