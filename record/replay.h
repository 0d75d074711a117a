// Ungreening's replay of the record: putting the prior state back and checking that it
// came back.
#pragma once

#include "record/prior_state.h"

namespace fl {

// Removes folder when it is empty, reached from root with its parents held while it is
// listed and removed: false when it could not be removed; true when it is gone, was never
// there or holds something (someone else's now). A link on the way throws SystemError.
bool RemoveFolderIfEmpty(FileSystem& files, TextView root, TextView folder);

// Puts every recorded item back: what was absent goes (a key only once it is empty, so
// that what others put there since stays), what existed gets its recorded content. Each
// file and folder is reached from its trusted root (FileSystem::HoldFolders): a link on the
// way is refused, nothing past it is written or deleted.
// Returns what could not be done, one line each; empty when all went back.
std::vector<Text> RestoreState(Services& sv, const PriorState& state,
                               const std::vector<Text>& roots = {});

// What differs now from the record, one line each; empty when the machine is as
// recorded. A key or folder that was absent and still holds something not recorded is
// no difference: it is someone else's now. Files and folders are looked at as RestoreState
// reaches them; a link on the way is a difference.
std::vector<Text> CompareState(Services& sv, const PriorState& state,
                               const std::vector<Text>& roots = {});

// ---------------------------------------------------------------- without a record

// What ungreening without a record does with one file greening copies: it goes only when
// it holds exactly the bytes of the program folder's copy.
enum class FileAction { Keep, Delete };
FileAction WithoutRecord(FileSystem& files, TextView installed, TextView shipped);

}  // namespace fl
