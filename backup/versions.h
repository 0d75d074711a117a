// The Delphi and RAD Studio versions whose settings the program knows, newest first. Each
// row is the only description of its version: the window's backup boxes (name, caption,
// place and control ID), the version check and the backup table are all made from it, so
// adding a version is adding a row.
#pragma once

#include <cstddef>
#include <iterator>

namespace fl {

struct VersionInfo {
  const char16_t* box;      // the backup box's name, e.g. "CheckBoxBackup11"
  const char16_t* label;    // the version's label, argument of GetDelphiPath
  const char16_t* branch;   // below "Software\" in both roots, e.g. "Embarcadero\BDS\22.0"
  const char16_t* caption;  // of the backup box
  const char16_t* suffix;   // appended to the stem of the version's backup file
  bool copies_layout;       // a backup copies its *.dst layout files into its bin folder
};

// clang-format off
inline constexpr VersionInfo kVersions[] = {
    {u"CheckBoxBackup11", u"11", u"Embarcadero\\BDS\\22.0", u"备份RAD Studio 11", u"-RAD Studio 11", true},
    {u"CheckBoxBackupSydney", u"10.4", u"Embarcadero\\BDS\\21.0", u"备份RAD Studio 10.4", u"-RAD Studio 10.4", true},
    {u"CheckBoxBackupRio", u"10.3", u"Embarcadero\\BDS\\20.0", u"备份RAD Studio 10.3", u"-RAD Studio 10.3", true},
    {u"CheckBoxBackupTokyo", u"10.2", u"Embarcadero\\BDS\\19.0", u"备份RAD Studio 10.2", u"-RAD Studio 10.2", true},
    {u"CheckBoxBackupBerlin", u"10.1", u"Embarcadero\\BDS\\18.0", u"备份RAD Studio 10.1", u"-RAD Studio 10.1", true},
    {u"CheckBoxBackup10", u"10", u"Embarcadero\\BDS\\17.0", u"备份RAD Studio 10", u"-RAD Studio 10", true},
    {u"CheckBoxBackupXE8", u"XE8", u"Embarcadero\\BDS\\16.0", u"备份RAD Studio XE8", u"-RAD Studio XE8", true},
    {u"CheckBoxBackupXE7", u"XE7", u"Embarcadero\\BDS\\15.0", u"备份RAD Studio XE7", u"-RAD Studio XE7", true},
    {u"CheckBoxBackupXE6", u"XE6", u"Embarcadero\\BDS\\14.0", u"备份RAD Studio XE6", u"-RAD Studio XE6", true},
    {u"CheckBoxBackupXE5", u"XE5", u"Embarcadero\\BDS\\12.0", u"备份RAD Studio XE5", u"-RAD Studio XE5", true},
    {u"CheckBoxBackupXE4", u"XE4", u"Embarcadero\\BDS\\11.0", u"备份RAD Studio XE4", u"-RAD Studio XE4", true},
    {u"CheckBoxBackupXE3", u"XE3", u"Embarcadero\\BDS\\10.0", u"备份RAD Studio XE3", u"-RAD Studio XE3", true},
    {u"CheckBoxBackupXE2", u"XE2", u"Embarcadero\\BDS\\9.0", u"备份RAD Studio XE2", u"-RAD Studio XE2", true},
    {u"CheckBoxBackupXE", u"XE", u"Embarcadero\\BDS\\8.0", u"备份RAD Studio XE", u"-RAD Studio XE", true},
    {u"CheckBoxBackup2010", u"2010", u"Embarcadero\\BDS\\7.0", u"备份RAD Studio 2010", u"-RAD Studio 2010", true},
    {u"CheckBoxBackup2009", u"2009", u"Embarcadero\\BDS\\6.0", u"备份RAD Studio 2009", u"-RAD Studio 2009", true},
    {u"CheckBoxBackup2007", u"2007", u"Borland\\BDS\\5.0", u"备份RAD Studio 2007", u"-RAD Studio 2007", true},
    {u"CheckBoxBackup7", u"7", u"Borland\\Delphi\\7.0", u"备份Borland Delphi 7", u"-Delphi 7", false},
    {u"CheckBoxBackup6", u"6", u"Borland\\Delphi\\6.0", u"备份Borland Delphi 6", u"-Delphi 6", false},
    {u"CheckBoxBackup5", u"5", u"Borland\\Delphi\\5.0", u"备份Borland Delphi 5", u"-Delphi 5", false},
};
// clang-format on

inline constexpr size_t kVersionCount = std::size(kVersions);

}  // namespace fl
