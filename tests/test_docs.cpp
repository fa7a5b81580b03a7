// The tour of the API (docs/api.md), the reference manual's first page: each link
// to a file of the repository leads to one that exists, and is one the manual
// turns into a page of its own (an example's source, cmake/docs-tour.cmake), so it
// works in the repository and in the manual alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "tests/support/file_text.h"

namespace {

namespace fs = std::filesystem;

TEST(Docs, TheToursLinksLeadToExamplesSourcesThatExist) {
    const fs::path docs = fs::path(KV_SOURCE_DIR) / "docs";
    const std::string tour = File_text(docs / "api.md");
    ASSERT_FALSE(tour.empty());
    const std::regex link(R"(\]\(([^)\s]+)\))");
    int examples = 0;
    for (auto m = std::sregex_iterator(tour.begin(), tour.end(), link); m != std::sregex_iterator(); ++m) {
        const std::string target = (*m)[1];
        if (target.rfind("https://", 0) == 0) {
            continue;
        }
        EXPECT_TRUE(std::regex_match(target, std::regex(R"(\.\./examples/[A-Za-z0-9_-]+/[A-Za-z0-9_.-]+)")))
            << target << ": the manual shows only the examples' sources as pages of its own";
        EXPECT_TRUE(fs::is_regular_file(docs / target)) << target;
        ++examples;
    }
    EXPECT_GT(examples, 0);
}

}  // namespace
