#include "green/folder_record.h"

#include <algorithm>

#include "record/record_file.h"
#include "record/replay.h"
#include "system/folders.h"
#include "system/program_version.h"
#include "system/protected_folder.h"
#include "system/sha256.h"

namespace fl {
namespace {

Text RecordsOf(const ProcedureContext& ctx) {
  return RecordsFolder(ProtectedFolder(ctx.sv.files, ctx.sv.env));
}

// Greened without a mark, by an earlier version (which kept its record where any user can
// write, so that record is never used) or by another tool: the version key leads here.
bool GreenedEarlier(const ProcedureContext& ctx) {
  auto key = ctx.sv.registry.Open(RegRoot::LocalMachine, ProductKey(ctx.store.Version()),
                                  RegAccess::ReadOnly);
  return key &&
         EqualsNoCase(NormalizeDirPath(key->ReadString(u"RootDir"), false), ctx.program_folder);
}

}  // namespace

RecordFinding FindRecord(const ProcedureContext& ctx) {
  RecordFinding found;
  found.marked = ReadMark(ctx.sv.registry, ctx.program_folder, found.mark);
  if (!found.marked) {
    found.earlier = GreenedEarlier(ctx);
    return found;
  }
  if (found.mark.record.empty()) return found;
  found.path = RecordsOf(ctx) + u"\\" + found.mark.record;
  Bytes bytes;
  const bool there = ctx.sv.files.FileExists(found.path);
  if (there) bytes = ctx.sv.files.ReadFile(found.path);
  found.trust = JudgeRecord(found.mark, there ? &bytes : nullptr, ctx.program_folder, found.state);
  return found;
}

Text SetRecordAside(const ProcedureContext& ctx, TextView path) {
  FileSystem& files = ctx.sv.files;
  if (!files.FileExists(path)) return Text();
  const Text stem = Text(path) + u".untrusted";
  Text aside = stem;
  for (uint32_t n = 2; files.FileExists(aside); ++n)
    aside = stem + u"-" + ToText(n);
  return files.RenameFile(path, aside) ? aside : Text();
}

namespace {

// A record of an earlier greening gains the files and folders this greening writes that it
// does not list yet (a style added to the folder since): as they are now is how they were
// before greening touched them.
void CoverNewTargets(const ProcedureContext& ctx, RecordFinding found, const Targets& targets) {
  PriorState& record = found.state;
  auto listed = [](const auto& items, const Text& path) {
    return std::any_of(items.begin(), items.end(),
                       [&](const auto& item) { return EqualsNoCase(item.path, path); });
  };
  Targets missing;
  for (const Text& f : targets.Files())
    if (!listed(record.files, f)) missing.AddFile(f);
  for (const Text& d : targets.Directories())
    if (!listed(record.dirs, d)) missing.AddDirectory(d);
  if (missing.Files().empty() && missing.Directories().empty()) return;
  const PriorState now = CaptureState(ctx.sv, ctx.program_folder, missing, TrustedRoots(ctx));
  record.files.insert(record.files.end(), now.files.begin(), now.files.end());
  record.dirs.insert(record.dirs.end(), now.dirs.begin(), now.dirs.end());
  RewriteRecord(ctx, found);
}

}  // namespace

bool RecordPriorState(const ProcedureContext& ctx, const Targets& targets) {
  const RecordFinding found = FindRecord(ctx);
  if (found.Trusted()) {
    CoverNewTargets(ctx, found, targets);
    return false;
  }
  if (found.Greened()) {
    // Greened already, with no record that can be trusted: the state now is no prior
    // state. The mark says that no record belongs to the folder.
    if (found.trust == RecordTrust::Altered || found.trust == RecordTrust::Foreign)
      SetRecordAside(ctx, found.path);
    if (!found.marked || !found.mark.record.empty()) {
      GreenMark none;
      none.version = kFernlightVersion;
      none.time = MarkTime(ctx.sv.env.Now());
      WriteMark(ctx.sv.registry, ctx.program_folder, none);
    }
    return false;
  }
  const Text folder = RecordsOf(ctx);
  if (!ctx.sv.files.MakeDirectory(folder))
    throw SystemError(3, u"Cannot create the folder \"" + folder + u"\".");
  const LocalTime now = ctx.sv.env.Now();
  GreenMark mark;
  mark.record = NewRecordName(ctx.sv.files, folder, ctx.program_folder, now);
  const Text path = folder + u"\\" + mark.record;
  PriorState state = CaptureState(ctx.sv, ctx.program_folder, targets, TrustedRoots(ctx));
  state.registrations_listed = true;
  SaveState(ctx.sv.files, path, state);
  // The digest of the bytes as they lie there, and only then the mark that names them.
  mark.sha256 = Sha256Hex(Sha256(ctx.sv.files.ReadFile(path)));
  mark.version = kFernlightVersion;
  mark.time = MarkTime(now);
  try {
    WriteMark(ctx.sv.registry, ctx.program_folder, mark);
  } catch (...) {
    // A record no mark vouches for is never read; one left behind is still named.
    if (!ctx.sv.files.RemoveFile(path)) ctx.Failed(u"无法删除没有绿化标记的记录 " + path);
    throw;
  }
  return true;
}

bool RecordRegistrations(const ProcedureContext& ctx,
                         const std::vector<RecordedRegistration>& registrations) {
  RecordFinding found = FindRecord(ctx);
  if (!found.Trusted() || !found.state.registrations_listed) return false;
  PriorState& record = found.state;
  bool added = false;
  for (const RecordedRegistration& r : registrations) {
    const bool known =
        std::any_of(record.registrations.begin(), record.registrations.end(),
                    [&](const RecordedRegistration& k) {
                      return EqualsNoCase(k.tool, r.tool) && EqualsNoCase(k.file, r.file);
                    });
    if (known) continue;
    record.registrations.push_back(r);
    added = true;
  }
  if (added) RewriteRecord(ctx, found);
  return true;
}

bool RecordSecurities(const ProcedureContext& ctx, const std::vector<RecordedSecurity>& before) {
  RecordFinding found = FindRecord(ctx);
  if (!found.Trusted()) return false;
  PriorState& record = found.state;
  bool added = false;
  for (const RecordedSecurity& s : before) {
    // The state before the first change is the one to go back to.
    const bool known =
        std::any_of(record.securities.begin(), record.securities.end(),
                    [&](const RecordedSecurity& k) { return EqualsNoCase(k.path, s.path); });
    if (known) continue;
    record.securities.push_back(s);
    added = true;
  }
  if (added) RewriteRecord(ctx, found);
  return true;
}

void RewriteRecord(const ProcedureContext& ctx, const RecordFinding& found) {
  const PriorState& record = found.state;
  // A new file under a new name, then the mark that names it, then the old file goes: at
  // every moment the mark vouches for a record that is whole.
  const Text folder = RecordsOf(ctx);
  GreenMark mark = found.mark;
  mark.record = NewRecordName(ctx.sv.files, folder, ctx.program_folder, ctx.sv.env.Now());
  const Text path = folder + u"\\" + mark.record;
  SaveState(ctx.sv.files, path, record);
  mark.sha256 = Sha256Hex(Sha256(ctx.sv.files.ReadFile(path)));
  try {
    WriteMark(ctx.sv.registry, ctx.program_folder, mark);
  } catch (...) {
    // A record no mark vouches for is never read; one left behind is still named.
    if (!ctx.sv.files.RemoveFile(path)) ctx.Failed(u"无法删除没有绿化标记的记录 " + path);
    throw;
  }
  if (!ctx.sv.files.RemoveFile(found.path)) ctx.Failed(u"无法删除被取代的记录 " + found.path);
}

std::vector<Text> PutBackPriorState(const ProcedureContext& ctx, const RecordFinding& found) {
  const std::vector<Text> roots = TrustedRoots(ctx);
  std::vector<Text> problems = RestoreState(ctx.sv, found.state, roots);
  if (problems.empty()) problems = CompareState(ctx.sv, found.state, roots);
  if (!problems.empty()) return problems;
  // The mark first: a record without its mark is never used; a mark without its record
  // makes the next ungreening ask.
  if (!RemoveMark(ctx.sv.registry, ctx.program_folder))
    return {u"HKEY_LOCAL_MACHINE\\" + Text(kMarkKey) + u"：" + ctx.program_folder};
  if (!RemoveState(ctx.sv.files, found.path)) return {found.path};
  return {};
}

}  // namespace fl
