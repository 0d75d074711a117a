// Ungreening's replay of the record: putting the prior state back and checking that it
// came back.
#pragma once

#include "record/prior_state.h"

namespace fl {

// Puts every recorded item back: what was absent goes (a key only once it is empty, so
// that what others put there since stays), what existed gets its recorded content.
// Returns what could not be done, one line each; empty when all went back.
std::vector<Text> RestoreState(Services& sv, const PriorState& state);

// What differs now from the record, one line each; empty when the machine is as
// recorded. A key or folder that was absent and still holds something not recorded is
// no difference: it is someone else's now.
std::vector<Text> CompareState(Services& sv, const PriorState& state);

// ---------------------------------------------------------------- without a record

// What ungreening without a record does with one file greening copies: it goes only when
// it holds exactly the bytes of the program folder's copy.
enum class FileAction { Keep, Delete };
FileAction WithoutRecord(FileSystem& files, TextView installed, TextView shipped);

}  // namespace fl
