// Greening's effects outside the program folder, each written once: the copy steps and the
// registry groups. Greening does them, the record takes its targets from them, ungreening
// undoes them and the removal without a record is made from them; a step added here is
// covered by all four.
#pragma once

#include <vector>

#include "green/context.h"
#include "record/targets.h"
#include "system/copier.h"

namespace fl {

struct GreenOptions;

// What decides whether greening does an effect besides the Windows bitness; the record
// covers every effect whatever the options, so that a second greening with other options
// is covered by the first record.
enum class Gate {
  Always,
  IDEFixPack,           // CheckBoxExportIDEFixPack
  CompilerSpeedPack,    // CheckBoxExportCompiler
  CompilerSpeedPack64,  // the same, on 64-bit Windows with the 64-bit add-in unpacked
};
enum class Bitness { Any, Only64 };
// True when greening with these options does what the gate guards.
bool GateOpen(Gate gate, const ProcedureContext& ctx, const GreenOptions& options);

// ---------------------------------------------------------------- copies

// The folders greening copies into, as the system names them (Environment).
enum class CopyInto {
  Libraries32,  // the system folder of 32-bit programs: SysWOW64, or System32 on 32-bit Windows
  Libraries64,  // the real System32 of 64-bit Windows
  Fonts,
  PublicDocuments,
};
// Which step of greening makes them and which of ungreening removes them without a record.
enum class CopyKind { Libraries, Fonts, Styles };

struct CopyStep {
  CopyKind kind;
  TextView what;    // in the log and in a failure
  TextView source;  // below the program folder
  CopyInto into;
  TextView below;  // folders below the destination, made by the copy
  TextView mask;   // as the command interpreter reads it
  bool deep;       // the subfolders too
  Bitness bitness;
  Gate gate;
  bool in_version_folder = false;  // below lies in the version's folder there (StudioFolder)
};

inline constexpr CopyStep kCopySteps[] = {
    {CopyKind::Libraries, u"复制32位InterBase客户端库", u"Extra\\SysWOW64", CopyInto::Libraries32,
     u"", u"*.*", false, Bitness::Any, Gate::Always},
    {CopyKind::Libraries, u"复制64位InterBase客户端库", u"Extra\\System32", CopyInto::Libraries64,
     u"", u"*.*", false, Bitness::Only64, Gate::Always},
    {CopyKind::Fonts, u"复制字体", u"Extra\\Fonts", CopyInto::Fonts, u"", u"*.ttf", false,
     Bitness::Any, Gate::Always},
    {CopyKind::Styles, u"复制IDE样式", u"Extra\\Styles", CopyInto::PublicDocuments, u"Styles",
     u"*.*", true, Bitness::Any, Gate::Always, true},
};

// The destination folder as the system names it; empty when this Windows has none.
Text CopyRoot(const ProcedureContext& ctx, const CopyStep& step);
// The folders the step makes below its destination, parents first ("a\\b").
Text CopyBelow(const ProcedureContext& ctx, const CopyStep& step);
// The step's source folder below the program folder.
Text CopyFrom(const ProcedureContext& ctx, const CopyStep& step);
bool FitsBitness(Bitness bitness, bool is64);

// The walk of every copy step that fits this Windows, taken once: what greening records,
// copies and, without a record, ungreening compares with. Throws SystemError when a source
// folder cannot be listed.
class GreenCopies {
 public:
  static GreenCopies Walk(const ProcedureContext& ctx);
  struct Entry {
    const CopyStep* step;
    CopyList list;
  };
  const std::vector<Entry>& Entries() const { return entries_; }
  // Every file greening copies, from the program folder and into the machine's folders.
  std::vector<PlannedCopy> Files() const;

 private:
  std::vector<Entry> entries_;
};

// The folders as the system names them that greening's files outside the program folder
// lie below: the copies' destinations and the desktop. The record's replay walks each path
// from the one it lies below.
std::vector<Text> TrustedRoots(const ProcedureContext& ctx);

// ---------------------------------------------------------------- registry

// A group of registry templates: its prepared add text and the delete text that undoes it.
struct RegistryGroup {
  TextView name;
  Text PreparedRegTexts::*add;
  // Null: no text of its own; what it adds lies in a branch another group's removal deletes.
  Text PreparedRegTexts::*del;
  // One of the texts of the main import, joined in this order; else an import of its own
  // in the step the gate belongs to.
  bool main;
  Gate gate;
};

inline constexpr RegistryGroup kRegistryGroups[] = {
    {u"BDS", &PreparedRegTexts::bds_add, &PreparedRegTexts::bds_del, true, Gate::Always},
    {u"bdsLauncher", &PreparedRegTexts::bds_launcher_add, &PreparedRegTexts::bds_launcher_del, true,
     Gate::Always},
    {u"FireDAC", &PreparedRegTexts::firedac_add, &PreparedRegTexts::firedac_del, true,
     Gate::Always},
    {u"Font", &PreparedRegTexts::font_add, &PreparedRegTexts::font_del, true, Gate::Always},
    {u"InterBase", &PreparedRegTexts::interbase_add, &PreparedRegTexts::interbase_del, true,
     Gate::Always},
    {u"Locales", &PreparedRegTexts::locales_add, &PreparedRegTexts::locales_del, true,
     Gate::Always},
    {u"PlatformSDKs", &PreparedRegTexts::platform_sdks_add, &PreparedRegTexts::platform_sdks_del,
     true, Gate::Always},
    {u"SharedDlls", &PreparedRegTexts::shared_dlls_add, &PreparedRegTexts::shared_dlls_del, true,
     Gate::Always},
    {u"OpenJDK", &PreparedRegTexts::openjdk_add, &PreparedRegTexts::openjdk_del, true,
     Gate::Always},
    {u"IDEFixPack", &PreparedRegTexts::ide_fix_pack_export, nullptr, false, Gate::IDEFixPack},
    {u"CompilerSpeedPack32", &PreparedRegTexts::compiler32_export, nullptr, false,
     Gate::CompilerSpeedPack},
    {u"CompilerSpeedPack64", &PreparedRegTexts::compiler64_export, nullptr, false,
     Gate::CompilerSpeedPack64},
    {u"CompilerSpeedPackAndroid", &PreparedRegTexts::compiler_android_export, nullptr, false,
     Gate::CompilerSpeedPack},
};

// The associations: one add template per file type (named after it, ".pas"), rewritten
// for the program folder, and one delete template for them all.
inline constexpr TextView kAssociationRemoval = u"File-";
// The value the Android step writes through the registry itself, in the version's key.
Text AndroidPathEntry(const VersionInfo& version);

// The one main import and its removal: the main groups' texts joined (JoinRegTexts).
Text MainImportText(const PreparedRegTexts& texts);
Text MainRemovalText(const PreparedRegTexts& texts);
// The association template of one file type, rewritten for the program folder.
Text AssociationText(const ProcedureContext& ctx, TextView type);

// The keys and values every registry text of greening writes, whatever the options.
std::vector<RegScriptEntry> Additions(const ProcedureContext& ctx);
// The add of greening that a deletion of ungreening undoes: a key greening writes into, or
// a value it sets; null when greening writes nothing there.
const RegScriptEntry* GreenedBy(const RegScriptEntry& del, const std::vector<RegScriptEntry>& adds);
// The IDE's own per-user keys of this version: greening does not write them, but they exist
// because greening made the IDE runnable, and ungreening removes them after a backup.
bool IsUserKeyOfThisVersion(RegRoot root, TextView path, const VersionInfo& version);

// ---------------------------------------------------------------- the record's targets

// Every registry key and value that greening writes or ungreening removes.
Targets RegistryTargets(const ProcedureContext& ctx);
// Those, every file and folder the copies write, and the shortcuts.
Targets GreenTargets(const ProcedureContext& ctx, const GreenCopies& copies);

}  // namespace fl
