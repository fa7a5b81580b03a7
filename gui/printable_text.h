#pragma once
// A name from outside (a file's path) as the library's messages print it: bytes
// that are not printable ASCII (controls, DEL, every byte of 0x80 and up, so also
// the C1 controls of UTF-8 such as U+009B and bytes that are not UTF-8), the
// backslash and the double quote as \xNN, so that no name can move the cursor or
// rewrite a terminal. The same rule as the stand-in's "kvsim:" lines.
#include <string>

std::string Printable_text(const char *text);
