/*
 * Writes and removes a fixed set of desktop links that start one program with different arguments.
 * All three operations walk the table from Shortcuts(), so a changed file name there also changes
 * which links are found for removal. Each does nothing when the desktop folder is unknown.
 */
#include "green/shortcuts.h"

namespace fl {

// Each file name begins with a backslash because it is joined to the desktop folder without a
// separator.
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

void CreateLink(Services& sv, TextView program_folder) {
  ShellLinkData link;
  link.target = Text(program_folder) + u"\\bin\\bds.exe";
  link.working_directory = Text(program_folder) + u"\\bin\\";
  const Text desktop = sv.shell.DesktopFolder();
  // Without a desktop the names would land in the root of the current drive.
  if (desktop.empty()) return;
  for (const ShortcutRow& row : Shortcuts()) {
    link.arguments = Text(row.arguments);
    const Text path = desktop + Text(row.file_name);
    // The old link goes first, so none of its settings can remain in the new one.
    if (sv.files.FileExists(path)) sv.files.RemoveFile(path);
    sv.shell.WriteShellLink(path, link);
  }
}

// Goes by file name alone, whatever the link leads to; DeleteOwnLinks checks the target as well.
void DeleteLink(Services& sv) {
  const Text desktop = sv.shell.DesktopFolder();
  if (desktop.empty()) return;
  for (const ShortcutRow& row : Shortcuts()) {
    const Text path = desktop + Text(row.file_name);
    if (sv.files.FileExists(path)) sv.files.RemoveFile(path);
  }
}

std::vector<Text> DeleteOwnLinks(Services& sv, TextView program_folder) {
  std::vector<Text> problems;
  const Text desktop = sv.shell.DesktopFolder();
  if (desktop.empty()) return problems;
  const Text target = Text(program_folder) + u"\\bin\\bds.exe";
  for (const ShortcutRow& row : Shortcuts()) {
    const Text path = desktop + Text(row.file_name);
    ShellLinkData link;
    // A link that cannot be read stays and is not reported, since its target is unknown.
    if (!sv.files.FileExists(path) || !sv.shell.ReadShellLink(path, link) ||
        !EqualsNoCase(link.target, target))
      continue;
    if (!sv.files.RemoveFile(path)) problems.push_back(path);
  }
  return problems;
}

}  // namespace fl
