// The Delphi and RAD Studio versions whose settings the program knows, newest first. Each
// row is the only description of its version: the window's backup boxes (name, caption,
// place and control ID), the version check, the backup table and restore's scope are all
// made from it, so adding a version is adding a row. Control IDs are stable (the e2e
// driver finds boxes by them): a new row takes a new one.
//
// The one version greening writes keys for also carries what greening needs of it: its
// product name, its build, the lowest bds.exe it takes. Everything greening, ungreening and
// capture write of a version (its keys, its folders, its names) is made from its row.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>
#include <vector>

#include "system/text.h"

namespace fl {

struct VersionInfo {
  const char16_t* box;      // the backup box's name, e.g. "CheckBoxBackup11"
  int box_id;               // the backup box's control ID
  const char16_t* label;    // the version's label, argument of GetDelphiPath
  const char16_t* branch;   // below "Software\" in both roots, e.g. "Embarcadero\BDS\22.0"
  const char16_t* caption;  // of the backup box
  const char16_t* suffix;   // appended to the stem of the version's backup file
  bool copies_layout;       // a backup copies its *.dst layout files into its bin folder
  // The version greening writes keys for; null in every other row.
  const char16_t* product = nullptr;      // as messages name it, e.g. "RAD Studio 11"
  const char16_t* build = nullptr;        // the release's build, which package folders carry
  const char16_t* lowest = nullptr;       // the lowest file version of bin\bds.exe taken
  const char16_t* lowest_name = nullptr;  // the update of that file version
};

// clang-format off
inline constexpr VersionInfo kVersions[] = {
    {u"CheckBoxBackup13", 1531, u"13", u"Embarcadero\\BDS\\37.0", u"备份RAD Studio 13", u"-RAD Studio 13", true},
    {u"CheckBoxBackup12", 1530, u"12", u"Embarcadero\\BDS\\23.0", u"备份RAD Studio 12", u"-RAD Studio 12", true},
    {u"CheckBoxBackup11", 1510, u"11", u"Embarcadero\\BDS\\22.0", u"备份RAD Studio 11", u"-RAD Studio 11", true, u"RAD Studio 11", u"22.0.47991.2819", u"28.0.46141.937", u"RAD Studio 11.2"},
    {u"CheckBoxBackupSydney", 1511, u"10.4", u"Embarcadero\\BDS\\21.0", u"备份RAD Studio 10.4", u"-RAD Studio 10.4", true},
    {u"CheckBoxBackupRio", 1512, u"10.3", u"Embarcadero\\BDS\\20.0", u"备份RAD Studio 10.3", u"-RAD Studio 10.3", true},
    {u"CheckBoxBackupTokyo", 1513, u"10.2", u"Embarcadero\\BDS\\19.0", u"备份RAD Studio 10.2", u"-RAD Studio 10.2", true},
    {u"CheckBoxBackupBerlin", 1514, u"10.1", u"Embarcadero\\BDS\\18.0", u"备份RAD Studio 10.1", u"-RAD Studio 10.1", true},
    {u"CheckBoxBackup10", 1515, u"10", u"Embarcadero\\BDS\\17.0", u"备份RAD Studio 10", u"-RAD Studio 10", true},
    {u"CheckBoxBackupXE8", 1516, u"XE8", u"Embarcadero\\BDS\\16.0", u"备份RAD Studio XE8", u"-RAD Studio XE8", true},
    {u"CheckBoxBackupXE7", 1517, u"XE7", u"Embarcadero\\BDS\\15.0", u"备份RAD Studio XE7", u"-RAD Studio XE7", true},
    {u"CheckBoxBackupXE6", 1518, u"XE6", u"Embarcadero\\BDS\\14.0", u"备份RAD Studio XE6", u"-RAD Studio XE6", true},
    {u"CheckBoxBackupXE5", 1519, u"XE5", u"Embarcadero\\BDS\\12.0", u"备份RAD Studio XE5", u"-RAD Studio XE5", true},
    {u"CheckBoxBackupXE4", 1520, u"XE4", u"Embarcadero\\BDS\\11.0", u"备份RAD Studio XE4", u"-RAD Studio XE4", true},
    {u"CheckBoxBackupXE3", 1521, u"XE3", u"Embarcadero\\BDS\\10.0", u"备份RAD Studio XE3", u"-RAD Studio XE3", true},
    {u"CheckBoxBackupXE2", 1522, u"XE2", u"Embarcadero\\BDS\\9.0", u"备份RAD Studio XE2", u"-RAD Studio XE2", true},
    {u"CheckBoxBackupXE", 1523, u"XE", u"Embarcadero\\BDS\\8.0", u"备份RAD Studio XE", u"-RAD Studio XE", true},
    {u"CheckBoxBackup2010", 1524, u"2010", u"Embarcadero\\BDS\\7.0", u"备份RAD Studio 2010", u"-RAD Studio 2010", true},
    {u"CheckBoxBackup2009", 1525, u"2009", u"Embarcadero\\BDS\\6.0", u"备份RAD Studio 2009", u"-RAD Studio 2009", true},
    {u"CheckBoxBackup2007", 1526, u"2007", u"Borland\\BDS\\5.0", u"备份RAD Studio 2007", u"-RAD Studio 2007", true},
    {u"CheckBoxBackup7", 1527, u"7", u"Borland\\Delphi\\7.0", u"备份Borland Delphi 7", u"-Delphi 7", false},
    {u"CheckBoxBackup6", 1528, u"6", u"Borland\\Delphi\\6.0", u"备份Borland Delphi 6", u"-Delphi 6", false},
    {u"CheckBoxBackup5", 1529, u"5", u"Borland\\Delphi\\5.0", u"备份Borland Delphi 5", u"-Delphi 5", false},
};
// clang-format on

inline constexpr size_t kVersionCount = std::size(kVersions);

// The row of the backup box of that name; null when no row has it.
constexpr const VersionInfo* FindVersionBox(std::u16string_view box) {
  for (const VersionInfo& v : kVersions)
    if (box == v.box) return &v;
  return nullptr;
}

// The row of the version whose branch is that one, spelt as the table spells it; null when
// no row has it.
constexpr const VersionInfo* FindVersionBranch(std::u16string_view branch) {
  for (const VersionInfo& v : kVersions)
    if (branch == v.branch) return &v;
  return nullptr;
}

// The row of the version greening writes keys for: the one with a build.
constexpr const VersionInfo& GreenedVersion() {
  for (const VersionInfo& v : kVersions)
    if (v.build != nullptr) return v;
  return kVersions[0];  // not reached: the table has that row
}

// What a version's row gives, in the forms the code needs them: the version number of its
// branch ("22.0"), its product key below HKEY_LOCAL_MACHINE ("SOFTWARE\Embarcadero\BDS\22.0"),
// its folder below the public documents and Program Files (x86) ("Embarcadero\Studio\22.0"),
// the folder an installer puts it in, and the first two parts of its lowest file version
// ("28.0"), which its launcher's ETM key carries.
TextView BdsNumber(const VersionInfo& v);
Text ProductKey(const VersionInfo& v);
Text StudioFolder(const VersionInfo& v);
Text DefaultInstallFolder(const VersionInfo& v);
Text FileVersionMajor(const VersionInfo& v);

// One per-user key of a version outside its branch, below "Software\": the parent (with
// its final backslash) and the key's own name.
struct VersionCompanion {
  Text parent;
  Text key;
};
// The keys of the version greening writes keys for that its launcher keeps beside the
// IDE's (elaunch\<branch number> and ETM\<first two parts of its lowest file version>);
// none for the other rows.
std::vector<VersionCompanion> LauncherKeys(const VersionInfo& v);

}  // namespace fl
