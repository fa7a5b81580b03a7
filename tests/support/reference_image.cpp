/*
 * Compares a panel image with its committed picture, or replaces that picture when the environment
 * asks for it. Reference_image turns the upright file back into panel order, so Matches_reference
 * can compare both by one flat index and needs logical positions only for its message. A mismatch
 * leaves two pictures in the working directory under a name made from the test and label, which a
 * later match of the same comparison deletes.
 */
#include "tests/support/reference_image.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "sim/sim.h"

namespace fs = std::filesystem;

namespace {

constexpr int Columns = 240;  // panel columns: the upright picture's rows
constexpr int Rows = 320;
constexpr uint16_t Difference = 0xF81F;  // magenta

std::string Reference_path(const std::string &name) {
    return std::string(KV_SOURCE_DIR) + "/tests/data/" + name + ".png";
}

// A colour halfway to white: the reference's content shows, the differences stand out.
uint16_t Faded(uint16_t c) {
    const unsigned r = c >> 11, g = (c >> 5) & 0x3F, b = c & 0x1F;
    // Black becomes 0x7BEF and white stays white. Green never falls below 31, so no faded pixel
    // can equal the magenta of a difference.
    return static_cast<uint16_t>(((r + 31) / 2) << 11 | ((g + 63) / 2) << 5 | (b + 31) / 2);
}

std::string Output_name(const std::string &label) {
    const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
    // Outside a running test there is no test info, and a fixed name stands in.
    std::string name = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "test";
    for (char &c : name) {
        // Parameterised tests have slashes in their names, which would otherwise name
        // subdirectories.
        if (c == '/') {
            c = '_';
        }
    }
    return name + "-" + label;
}

}  // namespace

Panel_image Reference_image(const std::string &name) {
    std::vector<uint16_t> upright;
    int width = 0, height = 0;
    const std::string path = Reference_path(name);
    // The file lies on its side relative to the panel, so its width is compared with Rows and its
    // height with Columns.
    if (!sim::read_png(path, upright, width, height) || width != Rows || height != Columns) {
        ADD_FAILURE() << "cannot read the reference " << path << " (" << width << " x " << height
                      << "; 320 x 240 expected)";
        return {};
    }
    // Upright (x, y) is panel column y, row 319 - x.
    Panel_image panel(static_cast<std::size_t>(Columns) * Rows);
    for (int y = 0; y < Columns; ++y) {
        for (int x = 0; x < Rows; ++x) {
            // The upright top-left pixel (0, 0) lands in column 0 of row 319, index 76560.
            panel[static_cast<std::size_t>(Rows - 1 - x) * Columns + y] = upright[static_cast<std::size_t>(y) * Rows + x];
        }
    }
    return panel;
}

testing::AssertionResult Matches_reference(const Panel_image &image, const std::string &name,
                                           const std::string &label) {
    // Checked before the update branch, so an image of the wrong size is never written as a
    // reference, and the loop below can index both images alike.
    if (image.size() != static_cast<std::size_t>(Columns) * Rows) {
        return testing::AssertionFailure() << label << ": an image of " << image.size()
                                           << " pixels, not a 240 x 320 panel image";
    }
    const char *update = std::getenv("KV_UPDATE_REFERENCES");
    // Only the exact value 1 updates; the test then passes without any comparison.
    if (update != nullptr && std::string(update) == "1") {
        // The turn of 90 must stay the one Reference_image undoes.
        if (!sim::write_png(Reference_path(name), image, 90)) {
            return testing::AssertionFailure() << "cannot write the reference " << Reference_path(name);
        }
        return testing::AssertionSuccess() << "reference " << name << " written";
    }
    const Panel_image reference = Reference_image(name);
    if (reference.empty()) {
        return testing::AssertionFailure() << "no reference " << name;
    }
    Panel_image difference(reference.size());
    std::size_t differing = 0;
    int first_x = -1, first_y = -1;
    for (std::size_t i = 0; i < reference.size(); ++i) {
        if (image[i] == reference[i]) {
            difference[i] = Faded(reference[i]);
            continue;
        }
        difference[i] = Difference;
        // Logical position: panel column c, row r is (319 - r, c).
        const int x = Rows - 1 - static_cast<int>(i / Columns);
        const int y = static_cast<int>(i % Columns);
        // Panel order is not reading order: index 0 is logical (319, 0) and index 76560 is (0, 0),
        // so the smallest y, then x, is sought over all differences. The count goes up in this
        // condition, and its old value of 0 accepts the first one found.
        if (differing++ == 0 || y < first_y || (y == first_y && x < first_x)) {
            first_x = x;
            first_y = y;
        }
    }
    const fs::path folder = fs::current_path() / "reference-output";
    const std::string base = (folder / Output_name(label)).string();
    if (differing == 0) {
        // Pictures of an earlier failure of this comparison would mislead.
        std::error_code ignored;
        // With an error code given, a failed removal does not throw, and a file that is not there
        // is no error.
        fs::remove(base + ".actual.png", ignored);
        fs::remove(base + ".diff.png", ignored);
        return testing::AssertionSuccess();
    }
    std::error_code made;
    // A failure here is not reported by itself; the writes that follow then fail and the message
    // says so.
    fs::create_directories(folder, made);
    const bool written = sim::write_png(base + ".actual.png", image, 90) && sim::write_png(base + ".diff.png", difference, 90);
    std::ostringstream failure;
    failure << label << " differs from the reference " << Reference_path(name) << " in " << differing
            << " pixels, the first (top row first) at (" << first_x << ", " << first_y << ")";
    if (written) {
        failure << "; actual: " << base << ".actual.png, difference: " << base << ".diff.png";
    } else {
        failure << "; cannot write " << base << ".actual.png and .diff.png";
    }
    return testing::AssertionFailure() << failure.str();
}
