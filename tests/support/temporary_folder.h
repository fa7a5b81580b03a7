#pragma once
// Folders that tests make under the system's temporary folder ($TMPDIR, else
// /tmp), removed with everything in them when the test is done with them, also
// when an assertion ends the test half way.
#include <sys/types.h>

#include <string>

class Temporary_folder {
public:
    // Makes a fresh folder kvtest-XXXXXX; throws std::runtime_error when it cannot.
    Temporary_folder();
    // Removes the folder and everything in it (in the process that made it only:
    // a forked child's exit leaves its parent's folder alone).
    ~Temporary_folder();
    Temporary_folder(Temporary_folder &&other) noexcept;
    Temporary_folder &operator=(Temporary_folder &&other) noexcept;
    Temporary_folder(const Temporary_folder &) = delete;
    Temporary_folder &operator=(const Temporary_folder &) = delete;

    const std::string &path() const { return path_; }
    // The path of `name` inside the folder.
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

private:
    void remove() noexcept;
    std::string path_;
    pid_t owner_ = 0;
};

// A fresh folder for code that keeps only its path; removed when the test program
// ends. Empty when it cannot be made.
std::string make_temporary_directory();
