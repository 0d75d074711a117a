#include "record/replay.h"

#include <algorithm>

#include "system/protected_folder.h"

namespace fl {
namespace {

size_t Depth(TextView path) { return size_t(std::count(path.begin(), path.end(), u'\\')); }

Text DescribeValue(RegRoot root, TextView path, TextView name) {
  return DescribeKey(root, path) + u" \"" + Text(name) + u"\"";
}

bool SameBytes(const Bytes& a, const Bytes& b) { return a == b; }

const RegValue* FindValue(const std::vector<RegValue>& values, TextView name) {
  for (const RegValue& v : values)
    if (EqualsNoCase(v.name, name)) return &v;
  return nullptr;
}

// Same keys with the same values, whatever order the registry lists them in.
bool SameTree(const std::vector<RecordedTree::Key>& a, const std::vector<RecordedTree::Key>& b,
              Text& first_difference) {
  auto find = [](const std::vector<RecordedTree::Key>& keys, TextView rel) {
    for (const auto& k : keys)
      if (EqualsNoCase(k.relative, rel)) return &k;
    return static_cast<const RecordedTree::Key*>(nullptr);
  };
  for (const auto* side : {&a, &b}) {
    const auto& other = side == &a ? b : a;
    for (const auto& k : *side) {
      const auto* o = find(other, k.relative);
      if (o == nullptr || o->values.size() != k.values.size()) {
        first_difference = k.relative;
        return false;
      }
      for (const RegValue& v : k.values) {
        const RegValue* ov = FindValue(o->values, v.name);
        if (ov == nullptr || ov->type != v.type || !SameBytes(ov->data, v.data)) {
          first_difference = k.relative + u" \"" + v.name + u"\"";
          return false;
        }
      }
    }
  }
  return true;
}

}  // namespace

bool RemoveFolderIfEmpty(FileSystem& files, TextView root, TextView folder) {
  const Text parent = FolderOf(folder);
  const auto parents = files.HoldFolders(root, parent, false);
  if (!parents) return true;
  {
    // Listed while held; once let go, a folder swapped in its place is a link, and removing
    // takes only the link itself.
    const auto held = files.HoldFolders(parent, folder, false);
    if (!held || !FolderIsEmpty(files, folder)) return true;
  }
  return files.RemoveEmptyDirectory(folder);
}

std::vector<Text> RestoreState(Services& sv, const PriorState& state,
                               const std::vector<Text>& roots) {
  std::vector<Text> problems;
  Registry& reg = sv.registry;
  auto attempt = [&problems](const Text& what, const auto& step) {
    try {
      if (!step()) problems.push_back(what);
    } catch (const SystemError& e) {
      problems.push_back(what + u": " + e.Message());
    }
  };

  for (const RecordedTree& t : state.trees) {
    attempt(DescribeKey(t.root, t.path), [&] {
      if (!reg.DeleteTree(t.root, t.path)) return false;
      for (const RecordedTree::Key& k : t.keys) {
        auto key = reg.Create(t.root, k.relative.empty() ? t.path : t.path + u"\\" + k.relative);
        for (const RegValue& v : k.values)
          key->WriteValue(v.name, v.type, v.data);
      }
      return true;
    });
  }

  for (const RecordedValue& v : state.values) {
    attempt(DescribeValue(v.root, v.path, v.name), [&] {
      if (v.existed) {
        reg.Create(v.root, v.path)->WriteValue(v.name, v.type, v.data);
        return true;
      }
      auto key = reg.Open(v.root, v.path, RegAccess::Full);
      return !key || key->DeleteValue(v.name);
    });
  }

  // Children before parents, so that a parent greening created is empty when its turn comes.
  std::vector<const RecordedKey*> keys;
  for (const RecordedKey& k : state.keys)
    keys.push_back(&k);
  std::stable_sort(keys.begin(), keys.end(), [](const RecordedKey* a, const RecordedKey* b) {
    return Depth(a->path) > Depth(b->path);
  });
  for (const RecordedKey* k : keys) {
    attempt(DescribeKey(k->root, k->path), [&] {
      if (k->existed) {
        if (!reg.Open(k->root, k->path, RegAccess::ReadOnly)) reg.Create(k->root, k->path);
        return true;
      }
      auto key = reg.Open(k->root, k->path, RegAccess::ReadOnly);
      if (!key || !KeyIsEmpty(*key)) return true;
      key.reset();
      return reg.DeleteTree(k->root, k->path);
    });
  }

  for (const RecordedFile& f : state.files) {
    attempt(f.path, [&] {
      const Text root = TrustedRoot(f.path, roots);
      // Its folder, held from the root down (made where it existed and is gone now).
      const auto held = sv.files.HoldFolders(root, FolderOf(f.path), f.existed);
      if (!f.existed) return !held || !sv.files.FileExists(f.path) || sv.files.RemoveFile(f.path);
      if (sv.files.FileExists(f.path) && sv.files.ReadFile(f.path) == f.data) return true;
      sv.files.WriteFile(f.path, f.data);
      return true;
    });
  }

  std::vector<const RecordedDirectory*> dirs;
  for (const RecordedDirectory& d : state.dirs)
    dirs.push_back(&d);
  std::stable_sort(dirs.begin(), dirs.end(),
                   [](const RecordedDirectory* a, const RecordedDirectory* b) {
                     return Depth(a->path) > Depth(b->path);
                   });
  for (const RecordedDirectory* d : dirs) {
    attempt(d->path, [&] {
      const Text root = TrustedRoot(d->path, roots);
      if (d->existed) return sv.files.HoldFolders(root, d->path, true) != nullptr;
      return RemoveFolderIfEmpty(sv.files, root, d->path);
    });
  }

  // Last changed, first given back: the files below the program folder, then the folder,
  // which passes its rights on again, then the IDE's folders, which take them once more.
  for (auto s = state.securities.rbegin(); s != state.securities.rend(); ++s) {
    attempt(u"权限：" + s->path, [&] {
      Text descriptor;
      if (!RestoringDescriptor(s->descriptor, descriptor)) return false;
      sv.files.WriteSecurity(s->path, descriptor);
      return true;
    });
  }
  return problems;
}

std::vector<Text> CompareState(Services& sv, const PriorState& state,
                               const std::vector<Text>& roots) {
  std::vector<Text> differences;
  Registry& reg = sv.registry;
  for (const RecordedTree& t : state.trees) {
    Text where;
    if (!SameTree(t.keys, SnapshotTree(reg, t.root, t.path), where))
      differences.push_back(DescribeKey(t.root, t.path) + (where.empty() ? u"" : u"\\" + where));
  }
  for (const RecordedValue& v : state.values) {
    uint32_t type = 0;
    Bytes data;
    const bool exists = ReadPresentValue(reg, v.root, v.path, v.name, type, data);
    if (exists != v.existed || (exists && (type != v.type || data != v.data)))
      differences.push_back(DescribeValue(v.root, v.path, v.name));
  }
  for (const RecordedKey& k : state.keys) {
    auto key = reg.Open(k.root, k.path, RegAccess::ReadOnly);
    if (k.existed ? !key : (key && KeyIsEmpty(*key)))
      differences.push_back(DescribeKey(k.root, k.path));
  }
  for (const RecordedFile& f : state.files) {
    try {
      const auto held = sv.files.HoldFolders(TrustedRoot(f.path, roots), FolderOf(f.path), false);
      const bool exists = held && sv.files.FileExists(f.path);
      if (exists != f.existed || (exists && sv.files.ReadFile(f.path) != f.data))
        differences.push_back(f.path);
    } catch (const SystemError& e) {
      differences.push_back(f.path + u": " + e.Message());
    }
  }
  for (const RecordedDirectory& d : state.dirs) {
    try {
      const auto held = sv.files.HoldFolders(TrustedRoot(d.path, roots), d.path, false);
      if (d.existed ? !held : (held && FolderIsEmpty(sv.files, d.path)))
        differences.push_back(d.path);
    } catch (const SystemError& e) {
      differences.push_back(d.path + u": " + e.Message());
    }
  }
  // The owner and the ACEs of its own, protected or not; the inherited ones follow the
  // folder above.
  for (const RecordedSecurity& s : state.securities) {
    Text was, now;
    const PathSecurity present = sv.files.ReadSecurity(s.path);
    if (!RestoringDescriptor(s.descriptor, was) || !RestoringDescriptor(present.descriptor, now) ||
        was != now)
      differences.push_back(u"权限：" + s.path);
  }
  return differences;
}

FileAction WithoutRecord(FileSystem& files, TextView installed, TextView shipped) {
  if (!files.FileExists(installed) || !files.FileExists(shipped)) return FileAction::Keep;
  return files.ReadFile(installed) == files.ReadFile(shipped) ? FileAction::Delete
                                                              : FileAction::Keep;
}

}  // namespace fl
