#include "green/android_layout.h"

#include <algorithm>

#include "system/reg_script.h"

namespace fl {

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The name with every run of digits as one '#': the form versions share.
Text Shape(TextView name) {
  Text out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (!IsDigit(name[i])) {
      out.push_back(name[i]);
      continue;
    }
    out.push_back(u'#');
    while (i + 1 < name.size() && IsDigit(name[i + 1]))
      ++i;
  }
  return out;
}

std::vector<unsigned long> Numbers(TextView name) {
  std::vector<unsigned long> out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (!IsDigit(name[i])) continue;
    unsigned long n = 0;
    for (; i < name.size() && IsDigit(name[i]); ++i)
      n = n * 10 + (name[i] - u'0');
    out.push_back(n);
  }
  return out;
}

std::vector<Text> Segments(TextView relative) {
  std::vector<Text> out;
  size_t from = 0;
  while (from <= relative.size()) {
    size_t at = relative.find(u'\\', from);
    if (at == TextView::npos) at = relative.size();
    if (at > from) out.emplace_back(relative.substr(from, at - from));
    from = at + 1;
  }
  return out;
}

Text Resolve(FileSystem& files, const Text& dir, const std::vector<Text>& segs, size_t i) {
  if (i == segs.size()) return dir;
  const bool last = i + 1 == segs.size();
  const Text exact = dir + u"\\" + segs[i];
  if (last ? files.FileExists(exact) || files.DirectoryExists(exact)
           : files.DirectoryExists(exact)) {
    Text found = Resolve(files, exact, segs, i + 1);
    if (!found.empty()) return found;
  }
  const Text shape = Shape(segs[i]);
  if (shape == segs[i]) return Text();
  std::vector<DirEntry> entries;
  try {
    entries = files.ListDirectory(dir + u"\\");
  } catch (const SystemError&) {
    return Text();
  }
  std::vector<Text> candidates;
  for (const DirEntry& e : entries)
    if (!EqualsNoCase(e.name, segs[i]) && EqualsNoCase(Shape(e.name), shape) &&
        (e.is_directory || last))
      candidates.push_back(e.name);
  std::sort(candidates.begin(), candidates.end(),
            [](const Text& a, const Text& b) { return Numbers(a) > Numbers(b); });
  for (const Text& name : candidates) {
    Text path = dir;
    path += u'\\';
    path += name;
    Text found = Resolve(files, path, segs, i + 1);
    if (!found.empty()) return found;
  }
  return Text();
}

// The root a path lies below (or is), empty when none.
const Text* RootOf(TextView path, const std::vector<Text>& roots) {
  for (const Text& root : roots)
    if (path.size() >= root.size() && EqualsNoCase(path.substr(0, root.size()), root) &&
        (path.size() == root.size() || path[root.size()] == u'\\'))
      return &root;
  return nullptr;
}

}  // namespace

Text FindInLayout(FileSystem& files, TextView root, TextView relative) {
  const std::vector<Text> segs = Segments(relative);
  if (segs.empty()) return files.DirectoryExists(root) ? Text(root) : Text();
  return Resolve(files, Text(root), segs, 0);
}

Text FitEntriesToLayout(FileSystem& files, TextView reg_text, const std::vector<Text>& roots,
                        std::vector<Text>& missing) {
  return EditStringValues(reg_text, [&](const RegScriptEntry& e) -> std::optional<Text> {
    const Text& value = e.string;
    Text fitted;
    bool touched = false;
    size_t at = 0;
    while (at <= value.size()) {
      size_t semi = value.find(u';', at);
      if (semi == Text::npos) semi = value.size();
      const Text part = value.substr(at, semi - at);
      at = semi + 1;
      Text result = part;
      if (const Text* root = RootOf(part, roots)) {
        touched = true;
        result = FindInLayout(files, *root, TextView(part).substr(root->size()));
        if (result.empty()) missing.push_back(e.name + u"：" + part);
      }
      if (result.empty()) continue;
      if (!fitted.empty()) fitted += u';';
      fitted += result;
    }
    if (!touched) return std::nullopt;
    return fitted;
  });
}

}  // namespace fl
