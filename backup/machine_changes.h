// What restoring an environment backup would change machine-wide: the values of the
// machine's Session Manager environment that the file adds, changes or deletes, in words,
// each whole, so that the user sees every one before a Yes.
#pragma once

#include <vector>

#include "backup/branch_image.h"

namespace fl {

// The machine-wide key of the environment row, below HKEY_LOCAL_MACHINE.
inline constexpr TextView kMachineEnvironmentKey =
    u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

struct MachineChange {
  enum Kind { Added, Changed, Deleted } kind = Added;
  Text key;   // relative to the machine's environment key; empty for the key itself
  Text name;  // empty for the default value
  bool has_old = false, has_new = false;
  ImageValue old_value, new_value;
};

// Every value (and key, as its values) that differs between the machine's key now and what
// the import leaves, in the order of the keys and values as names sort.
std::vector<MachineChange> MachineChanges(const BranchImage& now, const BranchImage& after);

// The data as the question shows it: strings between quotes, whole (a multi-string one
// string after the other), other types in hex; a type other than REG_SZ is named.
Text DataShown(const ImageValue& value);

// One line per change: "Path：“old” → “new”", "COR_PROFILER_PATH：新增 “...”",
// "X：删除，原为 “...”".
std::vector<Text> MachineChangeLines(const std::vector<MachineChange>& changes);

// The script without its key sections under root: what is left to import when the user
// does not allow the machine-wide changes. Lines before the first key line stay.
Text WithoutRoot(TextView script, RegRoot root);

}  // namespace fl
