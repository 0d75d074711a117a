#include "system/file_search.h"

namespace fl {

bool MatchesMask(TextView name, TextView mask) {
  // Iterative wildcard match with one backtrack point for the last star.
  size_t n = 0, m = 0, star = TextView::npos, resume = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == u'?' || AsciiLower(mask[m]) == AsciiLower(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == u'*') {
      star = m++;
      resume = n;
    } else if (star != TextView::npos) {
      m = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == u'*')
    ++m;
  return m == mask.size();
}

namespace {

Text FindUnder(FileSystem& files, const Text& dir, TextView mask) {
  for (const DirEntry& entry : files.ListDirectory(dir)) {
    Text full = dir + entry.name;
    if (entry.is_directory) {
      Text found = FindUnder(files, full + u"\\", mask);
      if (!found.empty()) return found;
    } else if (MatchesMask(entry.name, mask)) {
      return full;
    }
  }
  return Text();
}

}  // namespace

Text FindFirstFileUnder(FileSystem& files, TextView dir, TextView mask) {
  Text root = Trim(dir);
  if (root.empty() || root.back() != u'\\') root += u'\\';
  return FindUnder(files, root, mask);
}

}  // namespace fl
