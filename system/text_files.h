// Text files in the program's Unicode form.
#pragma once

#include "system/services.h"

namespace fl {

// UTF-16LE with the FF FE mark, the text unchanged, then CR LF. An empty text writes
// nothing at all, so an existing file keeps its content.
void SaveUnicodeText(FileSystem& files, TextView path, TextView text);
// Decodes UTF-16LE (a leading FF FE skipped) and re-ends every line with CR LF.
Text LoadUnicodeText(FileSystem& files, TextView path);

}  // namespace fl
