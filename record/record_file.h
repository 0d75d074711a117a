// The record's file: its text form, where it is kept, and writing and reading it back.
#pragma once

#include <string>

#include "record/prior_state.h"

namespace fl {

// The text form: UTF-8 lines, closed by a line that counts the lines and sums their
// bytes, so that a file cut short never reads as a complete record.
std::string SerializeState(const PriorState& state);
// False when the text is no complete record.
bool ParseState(std::string_view text, PriorState& state);

// Where the record of a program folder is kept: %ProgramData% (or %ALLUSERSPROFILE%)
// \Fernlight\, one file per program folder, named after the folder.
Text RecordPath(Environment& env, TextView folder);

// Written under another name and then renamed, so that the record is whole or absent.
// Throws SystemError when it cannot be written.
void SaveState(FileSystem& files, TextView path, const PriorState& state);
// False when there is no complete record of this folder at path.
bool LoadState(FileSystem& files, TextView path, TextView folder, PriorState& state);
// Removes the record, and its folder once no record is left there.
bool RemoveState(FileSystem& files, TextView path);

}  // namespace fl
