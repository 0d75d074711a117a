// Whether ordinary users can change what greening runs from the program folder: the tools,
// the service's image, the components it registers, the association targets and what it
// copies into the Windows folders, and the folders that hold them. Greening and ungreening
// run those elevated, so whoever may change them may run code as SYSTEM. Such a folder is
// named in a question (secure it as an installer would, go on as it is, or change nothing);
// a folder tree holding a link is refused.
#pragma once

#include <vector>

#include "green/context.h"
#include "record/prior_state.h"
#include "system/protected_folder.h"

namespace fl {

// The folders below the program folder that the IDE, running unelevated, writes: securing
// leaves them their rights.
inline constexpr TextView kIdeWrittenFolders[] = {u"Extra\\dbExpress", u"Extra\\FireDAC",
                                                  u"Extra\\Samples", u"Extra\\CatalogRepository"};

// The files greening and ungreening run, register, install as a service or copy elevated,
// as full paths below the program folder (those that exist and those that may: a missing
// one is judged by the folder that would hold it).
std::vector<Text> ElevatedFiles(const ProcedureContext& ctx);

// Every file given and every folder from the program folder down to it, the program folder
// first, each once.
std::vector<Text> JudgedPaths(TextView program_folder, const std::vector<Text>& files);

struct UnsafePath {
  Text path;
  FolderCheck check;
};

struct FolderFinding {
  Text link;                       // the first link found in the folder's tree; empty: none
  bool keeps_rights = true;        // the volume keeps access rights
  std::vector<UnsafePath> unsafe;  // what others than the administrators may change
  bool Sound() const { return link.empty() && keeps_rights && unsafe.empty(); }
};

// Reads what stands at each judged path and, with walk, the folder's whole tree for links.
FolderFinding JudgeFolder(FileSystem& files, TextView program_folder,
                          const std::vector<Text>& elevated_files, bool walk = true);

// The question and the refusals, what being 绿化 or 卸载.
Text FolderQuestion(TextView program_folder, const FolderFinding& finding, TextView what);
Text LinkRefusal(const FolderFinding& finding, TextView what);

// One descriptor securing gives, in the order it gives them.
struct SecurityChange {
  Text path;
  Text descriptor;
};
// The IDE's folders first (their rights kept as their own), then the program folder, then
// every path whose owner or own ACEs let others change it. Throws StepError when a
// descriptor cannot be read in full.
std::vector<SecurityChange> SecuringChanges(FileSystem& files, TextView program_folder,
                                            const FolderFinding& finding);

// What the question decided.
struct FolderDecision {
  bool secure = false;
  std::vector<Text> elevated_files;
};

// Before the first change of greening or ungreening: judges the folder, refuses a link (an
// error message) and, where others may change what runs elevated, asks. False when the run
// is to change nothing: the refusal is shown, or the question was cancelled.
bool DecideFolderSecurity(const ProcedureContext& ctx, TextView what, FolderDecision& decision);

// Secures the folder when the decision says so: the descriptors it changes are read and kept
// in the record first, then changed; afterwards the folder is judged again. Throws StepError
// when there is no trusted record to keep them in, when the securing did not take, or (a
// SystemError) when a descriptor cannot be set.
void SecureProgramFolder(const ProcedureContext& ctx, const FolderDecision& decision);

// Ungreening's securing for its own run: the descriptors are kept here and given back by
// Restore (paths the record holds are left to the record's replay).
class RunSecuring {
 public:
  // Secures the folder when the decision says so; throws as SecureProgramFolder does.
  void Secure(const ProcedureContext& ctx, const FolderDecision& decision,
              const PriorState* record);
  // Gives back what Secure changed, last first; what could not be given back, one line each.
  std::vector<Text> Restore(FileSystem& files);

 private:
  std::vector<RecordedSecurity> before_;
};

}  // namespace fl
