/*
 * Copies a non-null C string byte by byte, replacing some bytes with four-character escapes.
 */
#include "gui/printable_text.h"

#include <cstdio>

std::string Printable_text(const char *text) {
    std::string shown;
    for (const char *p = text; *p != '\0'; ++p) {
        // Where char is signed, 0xE9 would otherwise reach %02X as FFFFFFE9.
        const auto byte = static_cast<unsigned char>(*p);
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
            shown += *p;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        }
    }
    return shown;
}
