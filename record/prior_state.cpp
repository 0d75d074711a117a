#include "record/prior_state.h"

namespace fl {

const char* RootCode(RegRoot root) {
  switch (root) {
    case RegRoot::CurrentUser:
      return "HKCU";
    case RegRoot::ClassesRoot:
      return "HKCR";
    default:
      return "HKLM";
  }
}

Text DescribeKey(RegRoot root, TextView path) {
  return FromUtf8(RootCode(root)) + u"\\" + Text(path);
}

std::vector<RecordedTree::Key> SnapshotTree(Registry& registry, RegRoot root, TextView path) {
  std::vector<RecordedTree::Key> keys;
  std::vector<Text> pending{Text()};
  while (!pending.empty()) {
    const Text relative = pending.front();
    pending.erase(pending.begin());
    const Text full = relative.empty() ? Text(path) : Text(path) + u"\\" + relative;
    auto key = registry.Open(root, full, RegAccess::ReadOnly);
    if (!key) {
      if (relative.empty()) return keys;
      throw SystemError(5, u"Cannot read " + DescribeKey(root, full));
    }
    keys.push_back({relative, key->ReadValues()});
    std::vector<Text> subs = key->SubKeyNames();
    for (size_t i = 0; i < subs.size(); ++i)
      pending.insert(pending.begin() + i, relative.empty() ? subs[i] : relative + u"\\" + subs[i]);
  }
  return keys;
}

bool ReadPresentValue(Registry& registry, RegRoot root, TextView path, TextView name,
                      uint32_t& type, Bytes& data) {
  auto key = registry.Open(root, path, RegAccess::ReadOnly);
  if (!key) return false;
  uint32_t size = 0;
  if (!key->QueryValue(name, type, size)) return false;
  data = key->ReadBytes(name, size);
  return true;
}

bool KeyIsEmpty(RegistryKey& key) { return key.ValueNames().empty() && !key.HasSubKeys(); }

Text TrustedRoot(TextView path, const std::vector<Text>& roots) {
  Text best;
  for (const Text& root : roots)
    if (root.size() > best.size() && path.size() > root.size() && path[root.size()] == u'\\' &&
        EqualsNoCase(path.substr(0, root.size()), root))
      best = root;
  if (!best.empty()) return best;
  const size_t colon = path.find(u':');
  return colon == TextView::npos ? Text() : Text(path.substr(0, colon + 1));
}

bool FolderIsEmpty(FileSystem& files, TextView path) {
  try {
    return files.ListDirectory(path).empty();
  } catch (const SystemError&) {
    return false;
  }
}

PriorState CaptureState(Services& sv, TextView folder, const Targets& targets,
                        const std::vector<Text>& roots) {
  PriorState state;
  state.folder = Text(folder);
  for (const RegKeyRef& k : targets.Keys())
    state.keys.push_back(
        {k.root, k.path, sv.registry.Open(k.root, k.path, RegAccess::ReadOnly) != nullptr});
  for (const RegValueRef& v : targets.Values()) {
    RecordedValue r{v.root, v.path, v.name, false, 0, {}};
    r.existed = ReadPresentValue(sv.registry, v.root, v.path, v.name, r.type, r.data);
    state.values.push_back(std::move(r));
  }
  for (const RegKeyRef& t : targets.Trees()) {
    RecordedTree r{t.root, t.path, false, SnapshotTree(sv.registry, t.root, t.path)};
    r.existed = !r.keys.empty();
    state.trees.push_back(std::move(r));
  }
  for (const Text& f : targets.Files()) {
    const auto held = sv.files.HoldFolders(TrustedRoot(f, roots), FolderOf(f), false);
    RecordedFile r{f, held && sv.files.FileExists(f), {}};
    if (r.existed) r.data = sv.files.ReadFile(f);
    state.files.push_back(std::move(r));
  }
  for (const Text& d : targets.Directories())
    state.dirs.push_back({d, sv.files.HoldFolders(TrustedRoot(d, roots), d, false) != nullptr});
  return state;
}

}  // namespace fl
