// A program whose font failed to open goes on drawing its other text; the calls it
// makes with the null font would otherwise repeat their complaint every frame.
#include "text/no_font.h"

#include <cstdio>

bool Text_font_given(const Gui_font *font, const char *call) {
    static bool said = false;
    if (font != nullptr) {
        return true;
    }
    if (!said) {
        said = true;
        std::printf("%s: no font given: outline text is not drawn (said once)\r\n", call);
    }
    return false;
}
