#include "green/shortcuts.h"

namespace fl {

const std::array<ShortcutRow, 6>& Shortcuts() {
  static const std::array<ShortcutRow, 6> rows = {{
      {u"\\Delphi 11.lnk", u"\"-pDelphi\""},
      {u"\\Delphi 11 (DPI Unaware).lnk", u"\"/highdpi:unaware\" \"-pDelphi\""},
      {u"\\C++Builder 11.lnk", u"\"-pCBuilder\""},
      {u"\\C++Builder 11 (DPI Unaware).lnk", u"\"/highdpi:unaware\" \"-pCBuilder\""},
      {u"\\RAD Studio 11.lnk", u""},
      {u"\\RAD Studio 11 (DPI Unaware).lnk", u"\"/highdpi:unaware\""},
  }};
  return rows;
}

void CreateLink(Services& sv, TextView FPath) {
  ShellLinkData link;
  link.target = Text(FPath) + u"\\bin\\bds.exe";
  link.working_directory = Text(FPath) + u"\\bin\\";
  const Text desktop = sv.shell.DesktopFolder();
  // Without a desktop the names would land in the root of the current drive.
  if (desktop.empty()) return;
  for (const ShortcutRow& row : Shortcuts()) {
    link.arguments = Text(row.arguments);
    const Text path = desktop + Text(row.file_name);
    if (sv.files.FileExists(path)) sv.files.RemoveFile(path);
    sv.shell.WriteShellLink(path, link);
  }
}

void DeleteLink(Services& sv) {
  const Text desktop = sv.shell.DesktopFolder();
  if (desktop.empty()) return;
  for (const ShortcutRow& row : Shortcuts()) {
    const Text path = desktop + Text(row.file_name);
    if (sv.files.FileExists(path)) sv.files.RemoveFile(path);
  }
}

}  // namespace fl
