// Programs that must end before the work may start: the IDE of the program folder holds
// its files open and writes its settings back when it closes.
#pragma once

#include <functional>
#include <vector>

#include "system/services.h"

namespace fl {

// The programs whose executables lie in folder or below it (letter case ignored); those
// in the Windows folder are never the IDE's, even when folder is a drive root.
std::vector<RunningProgram> ProgramsUnder(const std::vector<RunningProgram>& programs,
                                          TextView folder, TextView windows_folder);

// The programs whose executable has this file name, whatever their folder.
std::vector<RunningProgram> ProgramsNamed(const std::vector<RunningProgram>& programs,
                                          TextView file_name);

// Looks with find; while programs are found, asks Retry/Cancel with a message that names
// each of them and action ("绿化", "卸载", "恢复"). True once none runs, false when the
// user cancels: the caller then changes nothing.
bool WaitUntilEnded(Services& sv, const std::function<std::vector<RunningProgram>()>& find,
                    TextView action);

// The two checks: any program of the folder before greening and ungreening, any bds.exe
// before a restore writes the settings an IDE would write back over when it closes.
bool FolderProgramsEnded(Services& sv, TextView folder, TextView action);
bool IdeEnded(Services& sv, TextView action);

}  // namespace fl
