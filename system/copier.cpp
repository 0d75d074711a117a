#include "system/copier.h"

#include <algorithm>

#include "system/file_search.h"

namespace fl {
namespace {

void AddFolder(std::vector<Text>& folders, const Text& folder) {
  for (const Text& f : folders)
    if (EqualsNoCase(f, folder)) return;
  folders.push_back(folder);
}

void Walk(FileSystem& files, const Text& from, const Text& to, const CopySource& source,
          CopyList& list) {
  bool parent_listed = false;
  for (const DirEntry& e : files.ListDirectory(from + u"\\")) {
    if (e.is_directory) {
      if (source.deep) Walk(files, from + u"\\" + e.name, to + u"\\" + e.name, source, list);
      continue;
    }
    if (!CommandMaskMatches(e.name, source.mask)) continue;
    // A subfolder is made only for what it will hold, as xcopy /s leaves empty ones out.
    if (!parent_listed && !EqualsNoCase(to, list.root)) {
      std::vector<Text> chain;
      for (Text f = to; f.size() > list.root.size(); f = f.substr(0, f.find_last_of(u'\\')))
        chain.insert(chain.begin(), f);
      for (const Text& f : chain)
        AddFolder(list.folders, f);
    }
    parent_listed = true;
    list.files.push_back({from + u"\\" + e.name, to + u"\\" + e.name});
  }
}

}  // namespace

bool CommandMaskMatches(TextView name, TextView mask) {
  if (MatchesMask(name, mask)) return true;
  return mask.size() >= 2 && mask.substr(mask.size() - 2) == u".*" &&
         name.find(u'.') == TextView::npos && MatchesMask(name, mask.substr(0, mask.size() - 2));
}

CopyList ListCopy(FileSystem& files, const CopySource& source) {
  CopyList list;
  list.root = source.root;
  Text to = source.root;
  if (!source.below.empty()) {
    for (size_t at = 0; at <= source.below.size();) {
      const size_t slash = std::min(source.below.find(u'\\', at), source.below.size());
      to += u"\\" + source.below.substr(at, slash - at);
      list.folders.push_back(to);
      at = slash + 1;
    }
  }
  if (files.DirectoryExists(source.from)) Walk(files, source.from, to, source, list);
  return list;
}

std::vector<Text> DoCopy(FileSystem& files, const CopyList& list) {
  if (list.folders.empty() && list.files.empty()) return {};
  if (!files.DirectoryExists(list.root)) return {u"目标文件夹不存在：" + list.root};
  std::vector<Text> problems;
  for (const Text& folder : list.folders)
    if (!files.MakeDirectory(folder)) problems.push_back(u"无法建立文件夹：" + folder);
  for (const PlannedCopy& f : list.files)
    if (!files.CopyFileTo(f.from, f.to, false))
      problems.push_back(u"无法复制：" + f.from + u" → " + f.to);
  return problems;
}

}  // namespace fl
