#pragma once
// What every outline-text call does with a null font: nothing, said once.
#include "text/gui_text.h"

// True for a font; for null, prints "<call>: no font given: outline text is not
// drawn (said once)\r\n" the first time in the process, and gives false.
bool Text_font_given(const Gui_font *font, const char *call);
