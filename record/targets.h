// What greening will touch outside the program folder: the keys, values, trees, files and
// folders whose prior state the record keeps, gathered from the registry texts and the
// copy steps.
#pragma once

#include <functional>
#include <vector>

#include "system/reg_script.h"

namespace fl {

// ---------------------------------------------------------------- registry texts

// The keys and values a registry script adds or deletes, in its order; those under a root
// the program does not write to are passed over. Throws SystemError, naming the line, when
// a line cannot be read for certain.
std::vector<RegScriptEntry> ParseRegText(TextView text);

// The script with only the deletions that keep() accepts, their lines unchanged, each
// under its key line; the header stays. Additions are dropped.
Text FilterRegText(TextView text, const std::function<bool(const RegScriptEntry&)>& keep);

// ---------------------------------------------------------------- targets

struct RegKeyRef {
  RegRoot root = RegRoot::LocalMachine;
  Text path;
};
struct RegValueRef {
  RegRoot root = RegRoot::LocalMachine;
  Text path;
  Text name;
};

// Everything greening writes or ungreening removes, outside the program folder. Keys and
// values inside a deleted tree belong to that tree; parent keys are listed, so that those
// greening created can go again.
class Targets {
 public:
  // Every key line, value line and deletion of the text.
  void AddRegText(TextView text);
  void AddKey(RegRoot root, TextView path);
  void AddValue(RegRoot root, TextView path, TextView name);
  void AddTree(RegRoot root, TextView path);
  void AddFile(TextView path);
  void AddDirectory(TextView path);

  // Keys (parents before children), values, trees, files and folders, without repeats and
  // without what a listed tree already holds.
  std::vector<RegKeyRef> Keys() const;
  std::vector<RegValueRef> Values() const;
  std::vector<RegKeyRef> Trees() const;
  const std::vector<Text>& Files() const { return files_; }
  const std::vector<Text>& Directories() const { return dirs_; }

 private:
  bool InTree(RegRoot root, TextView path) const;
  std::vector<RegKeyRef> keys_, trees_;
  std::vector<RegValueRef> values_;
  std::vector<Text> files_, dirs_;
};

// True when path is key or lies below it (letter case ignored).
bool KeyWithin(TextView path, TextView key);

}  // namespace fl
