#include "backup/restore_journal.h"

#include <algorithm>

#include "system/kept_files.h"
#include "system/protected_folder.h"
#include "system/text_files.h"

namespace fl {

namespace {

constexpr TextView kJournalHeader = u"Fernlight restore journal 1";
constexpr TextView kJournalStem = u"恢复记录-";
constexpr TextView kJournalExtension = u".journal";

struct Field {
  TextView key;
  Text RestoreJournal::*member;
};
constexpr Field kFields[] = {
    {u"version", &RestoreJournal::version}, {u"branch", &RestoreJournal::branch},
    {u"file", &RestoreJournal::file},       {u"safety", &RestoreJournal::safety},
    {u"sid", &RestoreJournal::sid},
};

}  // namespace

Text JournalText(const RestoreJournal& entry) {
  std::vector<Text> lines = {Text(kJournalHeader)};
  for (const Field& f : kFields)
    lines.push_back(Text(f.key) + u"=" + entry.*f.member);
  return JoinLinesCrLf(lines);
}

bool ReadJournalText(TextView text, RestoreJournal& entry) {
  const std::vector<Text> lines = SplitLines(text);
  if (lines.empty() || lines[0] != kJournalHeader) return false;
  size_t found = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    const size_t eq = lines[i].find(u'=');
    if (eq == Text::npos) continue;
    for (const Field& f : kFields)
      if (TextView(lines[i]).substr(0, eq) == f.key) {
        entry.*f.member = lines[i].substr(eq + 1);
        ++found;
      }
  }
  return found == std::size(kFields) && !entry.branch.empty() && !entry.safety.empty() &&
         !entry.sid.empty();
}

Text WriteRestoreJournal(FileSystem& files, Environment& env, const RestoreJournal& entry,
                         TextView suffix) {
  Text path = NewKeptFilePath(
      files, env, Text(kJournalStem) + TimeStampText(env.Now()) + Text(suffix), kJournalExtension);
  SaveKeptUnicodeText(files, env, path, JournalText(entry));
  return path;
}

std::vector<RestoreJournal> PendingRestores(FileSystem& files, Environment& env, TextView sid) {
  std::vector<RestoreJournal> out;
  const Text folder = ExistingProtectedFolder(files, env);
  if (folder.empty() || sid.empty()) return out;
  std::vector<Text> names;
  std::unique_ptr<HeldFolders> held;
  try {
    // Listed and read below the folder as it was checked, never through a link swapped in.
    held = HoldKeptFolder(files, env, folder + u"\\" + Text(kJournalStem));
    for (const DirEntry& e : files.ListDirectory(folder))
      if (!e.is_directory && StartsWith(e.name, kJournalStem) &&
          EndsWith(e.name, kJournalExtension))
        names.push_back(e.name);
  } catch (const SystemError&) {
    return out;
  }
  std::sort(names.begin(), names.end());  // the time stamp first: oldest first
  for (const Text& name : names) {
    RestoreJournal entry;
    entry.path = folder;
    entry.path += u"\\";
    entry.path += name;
    try {
      if (!ReadJournalText(LoadUnicodeText(files, entry.path), entry)) continue;
    } catch (const SystemError&) {
      continue;
    }
    // Only a copy the program kept itself is ever imported again.
    const Text inside = folder + u"\\";
    if (!EqualsNoCase(entry.sid, sid) || entry.safety.size() <= inside.size() ||
        !EqualsNoCase(TextView(entry.safety).substr(0, inside.size()), inside) ||
        entry.safety.find(u'\\', inside.size()) != Text::npos)
      continue;
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace fl
