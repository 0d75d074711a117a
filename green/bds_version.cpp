#include "green/bds_version.h"

namespace fl {
namespace {

constexpr VersionParts kUpdate2 = {28, 0, 46141, 937};
constexpr VersionParts kUpdate3 = {28, 0, 47991, 2819};

}  // namespace

bool ParseFileVersion(TextView text, VersionParts& parts) {
  size_t at = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      if (at >= text.size() || text[at] != u'.') return false;
      ++at;
    }
    uint32_t value = 0;
    size_t digits = 0;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at, ++digits) {
      if (digits == 5) return false;
      value = value * 10 + uint32_t(text[at] - u'0');
    }
    if (digits == 0 || value > 0xFFFF) return false;
    parts[i] = value;
  }
  return at == text.size();
}

BdsVersionFit CheckBdsVersion(TextView version) {
  VersionParts v{};
  if (!ParseFileVersion(version, v)) return BdsVersionFit::Unreadable;
  if (v[0] > kUpdate2[0]) return BdsVersionFit::TooNew;
  return v < kUpdate2 ? BdsVersionFit::TooOld : BdsVersionFit::Supported;
}

Text UpdateLevelText(TextView version) {
  VersionParts v{};
  if (CheckBdsVersion(version) != BdsVersionFit::Supported || !ParseFileVersion(version, v))
    return Text();
  if (v == kUpdate2) return u"Delphi 11 and C++Builder 11 Update 2";
  if (v == kUpdate3) return u"Delphi 11 and C++Builder 11 Update 3";
  if (v > kUpdate3) return u"Delphi 11 and C++Builder 11 Update 4";
  return Text();
}

Text UnsupportedVersionMessage(TextView version) {
  Text found;
  switch (CheckBdsVersion(version)) {
    case BdsVersionFit::Unreadable:
      found = version.empty()    ? Text(u"bin\\bds.exe没有版本信息")
              : version == u"-1" ? Text(u"bin\\bds.exe的版本信息无法读取")
                                 : u"bin\\bds.exe的版本“" + Text(version) + u"”无法识别";
      break;
    case BdsVersionFit::TooNew:
      found = u"bin\\bds.exe的版本是" + Text(version) + u"，比RAD Studio 11新";
      break;
    default:
      found = u"bin\\bds.exe的版本是" + Text(version) + u"，比RAD Studio 11.2旧";
      break;
  }
  return u"绿化程序只适合RAD Studio 11.2！\n" + found +
         u"；支持的版本是28.0.46141.937（RAD Studio 11.2）及以后的28.x版本。";
}

}  // namespace fl
