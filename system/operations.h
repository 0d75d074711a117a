// Text files in the program's encodings, file search, and the shared apply-and-run
// operations that the green, ungreen, backup and restore procedures use alike.
#pragma once

#include <functional>

#include "system/services.h"

namespace fl {

// UTF-16LE with the FF FE mark, the text unchanged, then CR LF. An empty text writes
// nothing at all, so an existing file keeps its content.
void SaveUnicodeText(FileSystem& files, TextView path, TextView text);
// Decodes UTF-16LE (a leading FF FE skipped) and re-ends every line with CR LF.
Text LoadUnicodeText(FileSystem& files, TextView path);

// The part before the first separator (after = false) or behind it (after = true); empty
// when the separator is missing.
Text TextAround(TextView text, TextView separator, bool after);

// The first file below dir whose name matches mask (* and ?, case-insensitive), walking
// depth-first in the file system's listing order; empty when none matches.
Text FindFirstFileUnder(FileSystem& files, TextView dir, TextView mask);
bool MatchesMask(TextView name, TextView mask);

// The program folder and what the operations need of the main window.
struct ProgramContext {
  Services& sv;
  Text FPath;       // program folder, without trailing backslash
  Text FBatHeader;  // batch header, lines ended by lone CRs
};

// Writes the text to temp.reg in the program folder and imports it with the registry
// editor. An empty text imports nothing.
void ApplyRegText(const ProgramContext& ctx, TextView reg_text);
// Writes the lines (split at CR LF, CR or LF) to temp.bat in the ANSI code page, each
// ended by CR LF, and runs it.
void RunBatchText(const ProgramContext& ctx, TextView batch_text);
// Writes lines to a batch file in the form of temp.bat.
void WriteBatchFile(const ProgramContext& ctx, TextView path, TextView batch_text);
// Imports an existing registry script file.
void ImportRegFile(const ProgramContext& ctx, TextView path);
// Runs the step while .NET code-access security is switched off by a caspol batch.
void RunWithSecurityOff(const ProgramContext& ctx, const std::function<void()>& step);

}  // namespace fl
