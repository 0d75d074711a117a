// A registry branch as its keys and values, read from the live registry or worked out from
// a registry script, so that what an import left behind can be compared with the file.
#pragma once

#include <map>

#include "system/services.h"

namespace fl {

struct ImageValue {
  Text name;
  uint32_t type = 0;
  Bytes data;
};

struct ImageKey {
  Text path;                          // relative to the branch, as first named
  std::map<Text, ImageValue> values;  // by folded name
};

// Keys by folded path relative to the branch: "" is the branch itself, "a\b" lies below it.
// No keys at all: the branch does not exist.
struct BranchImage {
  std::map<Text, ImageKey> keys;
};

// Names as the registry compares them (letter case ignored).
Text FoldName(TextView name);

// True when name (trailing backslashes aside) is key or lies below it; relative then holds
// the part below key, empty for key itself. Letter case is ignored.
bool IsKeyOrBelow(TextView name, TextView key, Text& relative);

// Reads the whole branch: every subkey, caches too. False, with the key in problem, when a
// key of it cannot be opened or read.
bool ReadBranchImage(Registry& registry, RegRoot root, TextView path, BranchImage& image,
                     Text& problem);

// What importing the script into a branch that does not exist leaves there. key_name is
// the branch as key lines name it ("HKEY_CURRENT_USER\Software\...\<version>"); lines naming
// other keys are no part of this image. False, with the refused line in problem, when a
// line cannot be read for certain (then what regedit makes of it cannot be known).
bool ScriptBranchImage(TextView text, TextView key_name, BranchImage& image, Text& problem);
// The same, on top of what image holds already (the branch as an overwrite import finds it).
bool ApplyScript(TextView text, TextView key_name, BranchImage& image, Text& problem);

// The first value, in words, whose data a registry editor may not import unchanged from its
// hex form: string data (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) of odd length or without a
// final NUL character, to which Wine's regedit adds one. Empty when there is none.
Text FirstUncertainValue(const BranchImage& image);

// Empty when both hold the same keys and values (names without case, types and data byte
// for byte); otherwise the first difference, in words.
Text FirstDifference(const BranchImage& expected, const BranchImage& actual);
// The same, but keys and values actual holds beyond expected are no difference.
Text FirstMissing(const BranchImage& expected, const BranchImage& actual);

}  // namespace fl
