// The program's own copier: one walk lists what a copy will write, and that same list is
// what the record keeps and what is copied, so nothing is copied that was not listed.
#pragma once

#include <vector>

#include "system/services.h"

namespace fl {

// What to copy: the files of one folder that match the mask, into another folder.
struct CopySource {
  Text from_root;  // the folder the source is walked from (the program folder)
  Text from;       // the folder copied from, below from_root
  Text root;       // the folder copied into; it must exist
  Text below;      // folders below root the copy goes into, made first ("a\b"); may be empty
  // File names as the command interpreter reads a mask: a final ".*" also takes names
  // without a dot, so "*.*" takes every file.
  TextView mask;
  bool deep = false;  // the subfolders too, each made below as it holds a file to copy
};

struct PlannedCopy {
  Text from, to;
};

// One copy as listed: the folders it makes below root (parents first) and its files.
struct CopyList {
  Text from_root;  // what the source is walked from
  Text root;
  std::vector<Text> folders;
  std::vector<PlannedCopy> files;
};

// Holds the folder that file lies in, from root down (FileSystem::HoldFolders): for a read
// or write of that file that passes through no link. Throws SystemError when a folder on
// the way is missing or refused.
std::unique_ptr<HeldFolders> HoldFolderOf(FileSystem& files, TextView root, TextView file);
// The same for a file a person named (a backup's destination, a log /log: names), which may
// lie where any user can write: walked from its drive or share. Throws SystemError when the
// path is not a full one, as HoldFolderOf does otherwise.
std::unique_ptr<HeldFolders> HoldNamedFileFolder(FileSystem& files, TextView file);

// True when the name matches the mask as the command interpreter reads it.
bool CommandMaskMatches(TextView name, TextView mask);

// The walk, each folder of the source held from from_root down while it is listed: a link
// on the way or among the entries is a refusal (SystemError naming it, Cause::Link). A
// source folder that is missing lists no files (there is nothing to copy); one that cannot
// be listed throws SystemError.
CopyList ListCopy(FileSystem& files, const CopySource& source);

// Makes the folders and copies the files of the list, each file already there replaced,
// each folder held from root down while its files are written and each source folder from
// from_root down while its files are read, so that no copy passes through a link (a refused
// folder is one line, and its files are not copied). What could
// not be done, one line each naming the path; empty when all was copied.
std::vector<Text> DoCopy(FileSystem& files, const CopyList& list);

}  // namespace fl
