// The tour of the API (docs/api.md), the reference manual's first page: each link
// to a file of the repository leads to one that exists, and is one the manual
// turns into a page of its own (an example's source, cmake/docs-tour.cmake), so it
// works in the repository and in the manual alike.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "tests/support/file_text.h"

namespace {

namespace fs = std::filesystem;

// Whether `target` is ../examples/<folder>/<file>, of letters, digits, '_', '-'
// and '.' (the form cmake/docs-tour.cmake turns into a page of the manual).
bool is_example_source(const std::string &target) {
    const std::string start = "../examples/";
    if (target.rfind(start, 0) != 0) {
        return false;
    }
    const std::string rest = target.substr(start.size());
    const auto slash = rest.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == rest.size()) {
        return false;
    }
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        const bool word = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
        if (!(word || (i > slash && c == '.') || i == slash)) {
            return false;
        }
    }
    return true;
}

TEST(Docs, TheToursLinksLeadToExamplesSourcesThatExist) {
    const fs::path docs = fs::path(KV_SOURCE_DIR) / "docs";
    const std::string tour = File_text(docs / "api.md");
    ASSERT_FALSE(tour.empty());
    int examples = 0;
    for (std::size_t at = tour.find("]("); at != std::string::npos; at = tour.find("](", at + 2)) {
        const std::size_t end = tour.find(')', at);
        ASSERT_NE(end, std::string::npos);
        const std::string target = tour.substr(at + 2, end - at - 2);
        if (target.rfind("https://", 0) == 0) {
            continue;
        }
        EXPECT_TRUE(is_example_source(target)) << target << ": the manual shows only the examples' sources as pages of its own";
        EXPECT_TRUE(fs::is_regular_file(docs / target)) << target;
        ++examples;
    }
    EXPECT_GT(examples, 0);
}

}  // namespace
