#include "system/folders.h"

namespace fl {

bool BrowseForFolder(Shell& shell, TextView title, TextView root, Text& path) {
  path.clear();
  Text chosen;
  if (!shell.PickFolder(title, root, chosen) || chosen.empty()) return false;
  if (chosen.size() != 3) chosen += u'\\';
  path = std::move(chosen);
  return true;
}

Text NormalizeDirPath(TextView path, bool with_backslash) {
  Text out = Trim(path);
  const bool ends = !out.empty() && out.back() == u'\\';
  if (with_backslash) {
    if (!ends) out += u'\\';
  } else if (ends) {
    out.pop_back();
  }
  return out;
}

Text GetFileVersionText(Shell& shell, TextView path) {
  try {
    uint32_t ms = 0, ls = 0;
    switch (shell.FileVersion(path, ms, ls)) {
      case VersionQuery::NoInfo:
        return Text();
      case VersionQuery::Error:
        return u"-1";
      case VersionQuery::Ok:
        break;
    }
    return ToText(ms >> 16) + u"." + ToText(ms & 0xFFFF) + u"." + ToText(ls >> 16) + u"." +
           ToText(ls & 0xFFFF);
  } catch (const std::exception&) {
    return u"-1";
  }
}

}  // namespace fl
