#include "system/versions.h"

namespace fl {

TextView BdsNumber(const VersionInfo& v) {
  const TextView branch(v.branch);
  return branch.substr(branch.rfind(u'\\') + 1);
}

Text ProductKey(const VersionInfo& v) { return u"SOFTWARE\\" + Text(v.branch); }

Text StudioFolder(const VersionInfo& v) { return u"Embarcadero\\Studio\\" + Text(BdsNumber(v)); }

Text DefaultInstallFolder(const VersionInfo& v) {
  return u"C:\\Program Files (x86)\\" + StudioFolder(v);
}

Text FileVersionMajor(const VersionInfo& v) {
  const TextView lowest(v.lowest != nullptr ? v.lowest : u"");
  const size_t first = lowest.find(u'.');
  return Text(lowest.substr(0, first == TextView::npos ? first : lowest.find(u'.', first + 1)));
}

std::vector<VersionCompanion> LauncherKeys(const VersionInfo& v) {
  if (v.build == nullptr) return {};
  return {{u"Embarcadero\\elaunch\\", Text(BdsNumber(v))},
          {u"Embarcadero\\ETM\\", FileVersionMajor(v)}};
}

}  // namespace fl
