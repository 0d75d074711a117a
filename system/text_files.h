// Text files in the program's Unicode form.
#pragma once

#include "system/services.h"

namespace fl {

// UTF-16LE with the FF FE mark, the text unchanged, then CR LF. An empty text writes
// nothing at all, so an existing file keeps its content.
void SaveUnicodeText(FileSystem& files, TextView path, TextView text);
// The bytes SaveUnicodeText writes for a text.
Bytes UnicodeTextBytes(TextView text);
// Decodes UTF-16LE (a leading FF FE skipped) and re-ends every line with CR LF.
Text LoadUnicodeText(FileSystem& files, TextView path);

// True when the bytes are UTF-8 as the standard defines it (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

enum class TextEncoding { Utf16Le, Utf16Be, Utf8Marked, Utf8, Ansi };
// A text file's characters, its encoding told as Windows' own editors tell it: by a UTF-16
// mark (either byte order) or the UTF-8 mark, else UTF-8 when the bytes are valid UTF-8,
// else the ANSI code page. The mark is no part of the text; a trailing odd byte of UTF-16
// is no character.
Text DecodeTextFile(const Bytes& bytes, Environment& env, TextEncoding& encoding);

}  // namespace fl
