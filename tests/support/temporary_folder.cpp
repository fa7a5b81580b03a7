/*
 * Makes uniquely named folders and deletes them with their contents. An empty path_ marks an
 * object that owns nothing, which is how moved-from objects and repeated removals delete nothing.
 */
#include "tests/support/temporary_folder.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

Temporary_folder::Temporary_folder() : owner_(getpid()) {
    std::string pattern = (fs::temp_directory_path() / "kvtest-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so pattern holds the real folder name only after it
    // succeeds.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder " + pattern + ": " + std::strerror(errno));
    }
    path_ = pattern;
}

Temporary_folder::~Temporary_folder() { remove(); }

Temporary_folder::Temporary_folder(Temporary_folder &&other) noexcept
    : path_(std::exchange(other.path_, {})), owner_(other.owner_) {}

Temporary_folder &Temporary_folder::operator=(Temporary_folder &&other) noexcept {
    if (this != &other) {
        // The folder held so far goes first, as path_ is its only record here.
        remove();
        path_ = std::exchange(other.path_, {});
        owner_ = other.owner_;
    }
    return *this;
}

void Temporary_folder::remove() noexcept {
    if (!path_.empty() && owner_ == getpid()) {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    path_.clear();
}

std::string make_temporary_directory() {
    // Kept until the program's static objects go, at its normal end.
    static std::vector<Temporary_folder> folders;
    try {
        // When the vector grows, the moved-from elements have empty paths, so destroying them
        // deletes no folder.
        folders.emplace_back();
    } catch (const std::runtime_error &) {
        return {};
    }
    return folders.back().path();
}
