#pragma once
// A shared library loaded when a view or recording first needs it, so that a run
// without it maps none of the library's code.
#include <dlfcn.h>

#include <cstdio>

namespace sim {

class Loaded_library {
public:
    // Loads `file` (a soname) once and for the process's life. False, with one
    // "kvsim:" line for `setting` naming the Debian `package`, when it cannot.
    bool open(const char *file, const char *setting, const char *package) {
        handle_ = dlopen(file, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            std::fprintf(stderr, "kvsim: %s: cannot load %s (Debian %s): %s\n", setting, file, package, dlerror());
            return false;
        }
        file_ = file;
        setting_ = setting;
        return true;
    }

    // Points `f` at the library's function `name`; false, with a message, when it
    // has none of that name.
    template <class F>
    bool get(const char *name, F &f) {
        f = reinterpret_cast<F>(dlsym(handle_, name));
        if (f == nullptr) {
            std::fprintf(stderr, "kvsim: %s: %s has no %s\n", setting_, file_, name);
        }
        return f != nullptr;
    }

private:
    void *handle_ = nullptr;
    const char *file_ = "";
    const char *setting_ = "";
};

}  // namespace sim
