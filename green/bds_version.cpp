#include "green/bds_version.h"

namespace fl {
namespace {

// The updates of RAD Studio 11 after the lowest one greening takes, by bds.exe's version.
constexpr VersionParts kUpdate3 = {28, 0, 47991, 2819};

VersionParts Lowest(const VersionInfo& row) {
  VersionParts lowest{};
  ParseFileVersion(row.lowest != nullptr ? row.lowest : u"", lowest);
  return lowest;
}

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

BdsVersionFit CheckBdsVersion(TextView version, const VersionInfo& row) {
  const VersionParts lowest = Lowest(row);
  VersionParts v{};
  if (!ParseFileVersion(version, v)) return BdsVersionFit::Unreadable;
  if (v[0] > lowest[0]) return BdsVersionFit::TooNew;
  return v < lowest ? BdsVersionFit::TooOld : BdsVersionFit::Supported;
}

Text UpdateLevelText(TextView version, const VersionInfo& row) {
  VersionParts v{};
  if (CheckBdsVersion(version, row) != BdsVersionFit::Supported || !ParseFileVersion(version, v))
    return Text();
  // Only RAD Studio 11's updates are known by name.
  if (&row != &GreenedVersion()) return Text();
  if (v == Lowest(row)) return u"Delphi 11 and C++Builder 11 Update 2";
  if (v == kUpdate3) return u"Delphi 11 and C++Builder 11 Update 3";
  if (v > kUpdate3) return u"Delphi 11 and C++Builder 11 Update 4";
  return Text();
}

Text UnsupportedVersionMessage(TextView version, const VersionInfo& row) {
  const Text product(row.product), lowest_name(row.lowest_name);
  Text found;
  switch (CheckBdsVersion(version, row)) {
    case BdsVersionFit::Unreadable:
      found = version.empty()    ? Text(u"bin\\bds.exe没有版本信息")
              : version == u"-1" ? Text(u"bin\\bds.exe的版本信息无法读取")
                                 : u"bin\\bds.exe的版本“" + Text(version) + u"”无法识别";
      break;
    case BdsVersionFit::TooNew:
      found = u"bin\\bds.exe的版本是" + Text(version) + u"，比" + product + u"新";
      break;
    default:
      found = u"bin\\bds.exe的版本是" + Text(version) + u"，比" + lowest_name + u"旧";
      break;
  }
  const Text first = ToText(Lowest(row)[0]);
  return u"绿化程序只适合" + lowest_name + u"！\n" + found + u"；支持的版本是" + Text(row.lowest) +
         u"（" + lowest_name + u"）及以后的" + first + u".x版本。";
}

}  // namespace fl
