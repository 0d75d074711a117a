// The machine's prior state: what greening is about to change, as it was before the first
// greening (whether each registry key, value and file existed, and what it held), and how
// it is read from the machine.
#pragma once

#include <vector>

#include "record/targets.h"

namespace fl {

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

// The security descriptor of a file or folder in the program folder as it was before
// greening secured the folder: its owner and DACL in string form, every SID written out.
struct RecordedSecurity {
  Text path;
  Text descriptor;
};

// A component file that greening registered, and the tool that did it.
struct RecordedRegistration {
  Text tool;
  Text file;
};

struct PriorState {
  Text folder;  // the program folder it belongs to
  std::vector<RecordedKey> keys;
  std::vector<RecordedValue> values;
  std::vector<RecordedTree> trees;
  std::vector<RecordedFile> files;
  std::vector<RecordedDirectory> dirs;
  // Set in a record that lists the registrations (none yet is a list too); a record
  // without the list leaves ungreening to go by each file's kind.
  bool registrations_listed = false;
  std::vector<RecordedRegistration> registrations;
  // In the order greening changed them; given back the other way round. Records of earlier
  // versions hold none.
  std::vector<RecordedSecurity> securities;
};

// Reads the present state of every target, each file and folder reached from the longest
// of the trusted roots it lies below, else from its drive, with its folders held
// (FileSystem::HoldFolders): a link on the way throws SystemError naming it.
PriorState CaptureState(Services& sv, TextView folder, const Targets& targets,
                        const std::vector<Text>& roots = {});

// ---------------------------------------------------------------- reading the machine

// "HKLM", "HKCU" or "HKCR".
const char* RootCode(RegRoot root);
// The key as it stands in a message: its short root, a backslash and the path.
Text DescribeKey(RegRoot root, TextView path);

// The branch's keys, parents first, with their values; none when the branch is absent.
// Throws SystemError when a key below it cannot be read.
std::vector<RecordedTree::Key> SnapshotTree(Registry& registry, RegRoot root, TextView path);
// False when the key or the value is absent.
bool ReadPresentValue(Registry& registry, RegRoot root, TextView path, TextView name,
                      uint32_t& type, Bytes& data);
bool KeyIsEmpty(RegistryKey& key);

// The folder a recorded path is walked from: the longest of the trusted roots (folders as
// the system names them) that it lies below, else its drive.
Text TrustedRoot(TextView path, const std::vector<Text>& roots);

// False too when the folder cannot be listed.
bool FolderIsEmpty(FileSystem& files, TextView path);

}  // namespace fl
