// The machine's prior state: what greening is about to change, as it was before the first
// greening (whether each registry key, value and file existed, and what it held), kept on
// the machine per program folder so that ungreening can put it all back.
#pragma once

#include <functional>
#include <vector>

#include "system/services.h"

namespace fl {

// ---------------------------------------------------------------- registry texts

// One line of a registry script, as the registry editor would act on it.
struct RegTextEntry {
  enum Kind { Key, DeleteTree, SetValue, DeleteValue } kind = Key;
  RegRoot root = RegRoot::LocalMachine;
  Text path;  // without the root
  Text name;  // value name, empty for the default value
  Text data;  // what stands after '=', continuation lines joined
  // The text of a quoted string value; false for every other form.
  bool is_string = false;
  Text string;
};

// The keys and values a registry script adds or deletes, in its order. Lines under an
// unknown root, comments and the header are passed over.
std::vector<RegTextEntry> ParseRegText(TextView text);

// The script with only the deletions that keep() accepts, their lines unchanged, each
// under its key line; the header stays. Additions are dropped.
Text FilterRegText(TextView text, const std::function<bool(const RegTextEntry&)>& keep);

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

// ---------------------------------------------------------------- the record

struct RecordedKey {
  RegRoot root = RegRoot::LocalMachine;
  Text path;
  bool existed = false;
};
struct RecordedValue {
  RegRoot root = RegRoot::LocalMachine;
  Text path;
  Text name;
  bool existed = false;
  uint32_t type = 0;
  Bytes data;
};
// A whole branch: its keys (relative paths, "" for the branch itself, parents first) with
// their values.
struct RecordedTree {
  struct Key {
    Text relative;
    std::vector<RegValue> values;
  };
  RegRoot root = RegRoot::LocalMachine;
  Text path;
  bool existed = false;
  std::vector<Key> keys;
};
struct RecordedFile {
  Text path;
  bool existed = false;
  Bytes data;
};
struct RecordedDirectory {
  Text path;
  bool existed = false;
};

struct PriorState {
  Text folder;  // the program folder it belongs to
  std::vector<RecordedKey> keys;
  std::vector<RecordedValue> values;
  std::vector<RecordedTree> trees;
  std::vector<RecordedFile> files;
  std::vector<RecordedDirectory> dirs;
};

// Reads the present state of every target.
PriorState CaptureState(Services& sv, TextView folder, const Targets& targets);

// Puts every recorded item back: what was absent goes (a key only once it is empty, so
// that what others put there since stays), what existed gets its recorded content.
// Returns what could not be done, one line each; empty when all went back.
std::vector<Text> RestoreState(Services& sv, const PriorState& state);

// What differs now from the record, one line each; empty when the machine is as
// recorded. A key or folder that was absent and still holds something not recorded is
// no difference: it is someone else's now.
std::vector<Text> CompareState(Services& sv, const PriorState& state);

// ---------------------------------------------------------------- its file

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

// ---------------------------------------------------------------- without a record

// What ungreening without a record does with one file greening copies: it goes only when
// it holds exactly the bytes of the program folder's copy.
enum class FileAction { Keep, Delete };
FileAction WithoutRecord(FileSystem& files, TextView installed, TextView shipped);

}  // namespace fl
