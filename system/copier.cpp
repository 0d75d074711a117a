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
  const auto held = files.HoldFolders(source.from_root, from, false);
  if (!held) return;
  bool parent_listed = false;
  for (const DirEntry& e : files.ListDirectory(from + u"\\")) {
    if (e.link)
      throw SystemError(5, u"", from + u"\\" + e.name, SystemError::Cause::Link,
                        from + u"\\" + e.name);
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

std::unique_ptr<HeldFolders> HoldFolderOf(FileSystem& files, TextView root, TextView file) {
  const TextView folder = file.substr(0, std::min(file.find_last_of(u'\\'), file.size()));
  auto held = files.HoldFolders(root, folder, false);
  if (!held) throw SystemError(3, u"系统找不到指定的路径。", folder);
  return held;
}

std::unique_ptr<HeldFolders> HoldNamedFileFolder(FileSystem& files, TextView file) {
  const Text root = FullPathRoot(file);
  if (root.empty() || file.size() <= root.size() + 1)
    throw SystemError(161, u"不是完整的文件路径（应以盘符或 \\\\服务器\\共享 开头）。", file);
  return HoldFolderOf(files, root, file);
}

bool CommandMaskMatches(TextView name, TextView mask) {
  if (MatchesMask(name, mask)) return true;
  return mask.size() >= 2 && mask.substr(mask.size() - 2) == u".*" &&
         name.find(u'.') == TextView::npos && MatchesMask(name, mask.substr(0, mask.size() - 2));
}

CopyList ListCopy(FileSystem& files, const CopySource& source) {
  CopyList list;
  list.from_root = source.from_root;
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
  std::vector<Text> problems, refused;
  auto below_refused = [&refused](TextView path) {
    for (const Text& r : refused)
      if (EqualsNoCase(path, r) || StartsWith(ToLowerAscii(path), ToLowerAscii(r + u"\\")))
        return true;
    return false;
  };
  // Held, made where missing; a folder that cannot be is one failure for all below it.
  auto hold = [&](const Text& folder) -> std::unique_ptr<HeldFolders> {
    if (below_refused(folder)) return nullptr;
    try {
      return files.HoldFolders(list.root, folder, true);
    } catch (const Error& e) {
      problems.push_back(e.Message());
    }
    refused.push_back(folder);
    return nullptr;
  };
  for (const Text& folder : list.folders)
    hold(folder);
  std::unique_ptr<HeldFolders> held, source;
  Text held_folder, source_folder;
  for (const PlannedCopy& f : list.files) {
    const Text folder = FolderOf(f.to), from = FolderOf(f.from);
    if (!held || !EqualsNoCase(folder, held_folder)) {
      held.reset();
      held = hold(folder);
      held_folder = folder;
    }
    if (source_folder.empty() || !EqualsNoCase(from, source_folder)) {
      source.reset();
      source_folder = from;
      if (!below_refused(from)) try {
          source = HoldFolderOf(files, list.from_root, f.from);
        } catch (const Error& e) {
          problems.push_back(e.Message());
          refused.push_back(from);
        }
    }
    if (!held || !source) continue;
    if (!files.CopyFileTo(f.from, f.to, false))
      problems.push_back(u"无法复制：" + f.from + u" → " + f.to);
  }
  return problems;
}

}  // namespace fl
