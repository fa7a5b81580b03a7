// Opening a face: the file checked and mapped by the program itself (so that a
// FIFO or a device is refused rather than waited on, and the message can say what
// the system said), FreeType's face made over the mapping, its size set. One
// FreeType library serves every face; it lives while any face is open.
#include "text/face.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "text/gui_text.h"

namespace {

FT_Library Library = nullptr;
int Library_users = 0;

bool Hold_library() {
    if (Library == nullptr && FT_Init_FreeType(&Library) != 0) {
        Library = nullptr;
        return false;
    }
    ++Library_users;
    return true;
}

void Release_library() {
    if (--Library_users == 0) {
        FT_Done_FreeType(Library);
        Library = nullptr;
    }
}

// The path as a message shows it: bytes that are not printable ASCII as \xNN, so
// that a name cannot move the terminal's cursor or forge a line.
std::string Printable(const char *path) {
    std::string out;
    for (const char *p = path; *p != '\0'; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte < 0x20 || byte >= 0x7F || byte == '\\') {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            out += escape;
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

// Chooses the face's size: any size of an outline font; of a font of bitmaps only,
// a strike exactly that tall.
bool Set_size(FT_Face face, int pixel_size) {
    if (FT_IS_SCALABLE(face)) {
        return FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size)) == 0;
    }
    for (FT_Int i = 0; i < face->num_fixed_sizes; ++i) {
        if (face->available_sizes[i].height == pixel_size) {
            return FT_Select_Size(face, i) == 0;
        }
    }
    return false;
}

}  // namespace

std::unique_ptr<Text_face> Text_face::Open(const char *call, const char *path, int face_index, int pixel_size) {
    if (path == nullptr) {
        std::printf("%s: no path given\r\n", call);
        return nullptr;
    }
    const std::string shown = Printable(path);
    if (pixel_size < 1 || pixel_size > Gui_font_max_pixel_size) {
        std::printf("%s: pixel size %d is outside 1 to %d\r\n", call, pixel_size, Gui_font_max_pixel_size);
        return nullptr;
    }
    if (face_index < 0) {
        std::printf("%s: %s has no face %d\r\n", call, shown.c_str(), face_index);
        return nullptr;
    }
    // O_NONBLOCK: opening a FIFO returns at once instead of waiting for a writer.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::printf("%s: cannot open %s: %s\r\n", call, shown.c_str(), std::strerror(errno));
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        std::printf("%s: %s is not a regular file\r\n", call, shown.c_str());
        return nullptr;
    }
    const auto size = static_cast<unsigned long long>(info.st_size);
    void *map = size == 0 || size > static_cast<unsigned long long>(SIZE_MAX / 2)
                    ? MAP_FAILED
                    : ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) {
        if (size == 0) {
            std::printf("%s: %s is not a font FreeType reads\r\n", call, shown.c_str());
        } else {
            std::printf("%s: cannot read %s: %s\r\n", call, shown.c_str(), std::strerror(errno));
        }
        return nullptr;
    }
    std::unique_ptr<Text_face> result(new Text_face);
    result->map_ = map;
    result->map_size_ = static_cast<std::size_t>(size);
    if (!Hold_library()) {
        std::printf("%s: FreeType could not start\r\n", call);
        return nullptr;
    }
    result->library_held_ = true;

    const auto *bytes = static_cast<const FT_Byte *>(map);
    const auto length = static_cast<FT_Long>(size);
    FT_Face probe = nullptr;
    // Face index -1 only tells whether FreeType reads the file and how many faces it holds.
    FT_Error error = FT_New_Memory_Face(Library, bytes, length, -1, &probe);
    if (error != 0) {
        if (error == FT_Err_Out_Of_Memory) {
            std::printf("%s: no memory to read %s\r\n", call, shown.c_str());
        } else {
            std::printf("%s: %s is not a font FreeType reads\r\n", call, shown.c_str());
        }
        return nullptr;
    }
    const FT_Long faces = probe->num_faces;
    FT_Done_Face(probe);
    if (face_index >= faces) {
        std::printf("%s: %s has no face %d (its faces: 0 to %ld)\r\n", call, shown.c_str(), face_index,
                    static_cast<long>(faces) - 1);
        return nullptr;
    }
    error = FT_New_Memory_Face(Library, bytes, length, face_index, &result->face_);
    if (error != 0) {
        result->face_ = nullptr;
        std::printf("%s: %s is not a font FreeType reads\r\n", call, shown.c_str());
        return nullptr;
    }
    if (!Set_size(result->face_, pixel_size)) {
        std::printf("%s: %s has no outlines and no %d px bitmaps\r\n", call, shown.c_str(), pixel_size);
        return nullptr;
    }
    const FT_Size_Metrics &metrics = result->face_->size->metrics;
    result->ascent_ = static_cast<int>(Pixels_26_6(metrics.ascender));
    result->descent_ = static_cast<int>(-Pixels_26_6(metrics.descender));
    result->line_height_ = static_cast<int>(Pixels_26_6(metrics.height));
    return result;
}

Text_face::~Text_face() {
    if (face_ != nullptr) {
        FT_Done_Face(face_);
    }
    if (library_held_) {
        Release_library();
    }
    if (map_ != nullptr) {
        ::munmap(map_, map_size_);
    }
}
