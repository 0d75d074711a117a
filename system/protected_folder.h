// The program's protected data folder: the one place where what the elevated program keeps
// between runs (the record of the prior state, its logs, safety copies, the run lock) lies
// where no ordinary user can write. It is created with a protected DACL; one that exists is
// used only when its security says no one else can have put or changed anything in it.
#pragma once

#include <stdexcept>
#include <vector>

#include "system/services.h"

namespace fl {

// ---------------------------------------------------------------- the descriptor

// One ACE of a DACL as the check needs it.
struct AceEntry {
  enum Kind { Allow, Deny } kind = Allow;
  uint32_t flags = 0;  // the ACE flags as Windows numbers them (kAceInheritOnly and kin)
  uint32_t mask = 0;   // access rights, generic ones included
  Text sid;            // "S-1-..." (aliases of the string form resolved)
};

inline constexpr uint32_t kAceObjectInherit = 0x1;
inline constexpr uint32_t kAceContainerInherit = 0x2;
inline constexpr uint32_t kAceNoPropagate = 0x4;
inline constexpr uint32_t kAceInheritOnly = 0x8;
inline constexpr uint32_t kAceInherited = 0x10;

struct SecurityDescriptor {
  Text owner;               // empty when the descriptor names none
  bool has_dacl = false;    // false: a NULL DACL, which lets everyone do everything
  bool protected_ = false;  // the DACL inherits nothing from the parent
  std::vector<AceEntry> dacl;
};

// Reads the string form of a security descriptor: owner, group and DACL (the SACL is passed
// over); SIDs by alias ("BA") or written out, rights by letters ("FA", "CCDC") or as a number.
// False for anything it cannot read in full, so that nothing unread is taken as harmless.
bool ParseSecurityDescriptor(TextView sddl, SecurityDescriptor& out);

inline constexpr TextView kSidSystem = u"S-1-5-18";
inline constexpr TextView kSidAdministrators = u"S-1-5-32-544";
inline constexpr TextView kSidTrustedInstaller =
    u"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// The string form of the descriptor: owner (when it names one) and DACL, every SID written
// out, every mask in hex.
Text DescriptorText(const SecurityDescriptor& sd);

// The rights that change a folder or what lies in it (writing, adding, deleting, attributes,
// the DACL, the owner), generic and maximum-allowed forms included.
inline constexpr uint32_t kWriteRights = 0x00000002 | 0x00000004 | 0x00000010 | 0x00000040 |
                                         0x00000100 | 0x00010000 | 0x00040000 | 0x00080000 |
                                         0x02000000 | 0x10000000 | 0x40000000;

// ---------------------------------------------------------------- the check

enum class FolderVerdict {
  Sound,           // owned by a trusted account, and no one else may write
  Missing,         // nothing stands at the path
  NotAFolder,      // a file stands there
  ReparsePoint,    // a link or junction stands there
  Unreadable,      // the security descriptor could not be read in full
  ForeignOwner,    // owned by another account
  OthersMayWrite,  // an allowing ACE lets another account write
};

struct FolderCheck {
  FolderVerdict verdict = FolderVerdict::Sound;
  Text sid;           // the owner or the account that may write
  uint32_t mask = 0;  // what that ACE allows
};

// Trusted: SYSTEM, the Administrators and user_sid (the user the program runs as). A deny
// ACE never makes a folder unsafe, and never excuses an allowing one: whether the account
// it names covers the other cannot be told from the descriptor. Inherited ACEs count as
// explicit ones, inherit-only ACEs as well (files created inside would get them), except
// those for the creator owner and group, whom the trusted creators stand in for.
FolderCheck CheckFolderSecurity(const PathSecurity& security, TextView user_sid);

// Who may change a file or a folder that the elevated program runs, registers or copies:
// trusted are SYSTEM, the Administrators and TrustedInstaller alone, not the user the
// program runs as (his unelevated side could change them). An owner may always rewrite the
// DACL, so another owner is ForeignOwner; an allowing ACE that lets another account write
// is OthersMayWrite. Otherwise read as CheckFolderSecurity reads, files and folders alike
// (Missing, ReparsePoint, Unreadable, Sound).
FolderCheck CheckWriters(const PathSecurity& security);

// What a folder is given when it is secured as an installer would: owner Administrators, a
// protected DACL giving SYSTEM and the Administrators full control and Users read and
// execute, inherited by everything below.
Text SecuredFolderDescriptor();
// What a file or folder inside a secured folder is given when its owner or its own ACEs let
// others change it: owner Administrators, no ACE of its own, the rest inherited.
Text InheritingDescriptor();
// The descriptor that keeps the rights a folder has now once the folder above it changes:
// the same owner, every ACE it has (the inherited ones made its own) in a protected DACL.
// False when the descriptor cannot be read in full.
bool KeepingDescriptor(TextView current, Text& out);
// What gives a file or folder back a descriptor read earlier: its owner, and its own ACEs in
// a DACL protected as it was; an unprotected one takes the rest from the folder above again.
// False when the descriptor cannot be read in full.
bool RestoringDescriptor(TextView recorded, Text& out);

// The descriptor the folder is created with: SYSTEM and the Administrators full control,
// inherited by everything below; nothing from the parent. The user the program runs as may
// list the folder itself (not what lies in it), so that an administrator working unelevated
// finds the files that are given to him by name (ProtectedFileDescriptor).
Text ProtectedFolderDescriptor(TextView user_sid);
// For a file inside that its user may read: a log, a safety copy.
Text ProtectedFileDescriptor(TextView user_sid);
// For a file only the trusted accounts may open at all: the run lock, which a process of the
// user not elevated could otherwise hold open and so block every run.
Text AdminOnlyFileDescriptor();

// ---------------------------------------------------------------- the folder

// Its name below ProgramData. Earlier versions kept their records in "Fernlight" there,
// created with ProgramData's own rights (users may add files): that folder is never trusted.
inline constexpr TextView kProtectedFolderName = u"FernlightProtected";

// Why the folder cannot be used; Message() says so in the program's words, naming it, and
// no step that needs the folder can do its work until that is mended.
class ProtectedFolderError : public Error {
 public:
  explicit ProtectedFolderError(Text message)
      : Error(std::move(message), u"这个文件夹的问题解决之前，这一步无法完成。") {}
};

// The message for a verdict other than Sound about the folder at path.
Text FolderVerdictMessage(TextView path, const FolderCheck& check);

// The protected folder's path, without trailing backslash; creates it when missing. Throws
// ProtectedFolderError when what stands there cannot be trusted, SystemError when it cannot
// be made or read.
Text ProtectedFolder(FileSystem& files, Environment& env);
// The same without making it: empty when it is missing or cannot be trusted (for a look
// that changes nothing, such as /status).
Text ExistingProtectedFolder(FileSystem& files, Environment& env);

}  // namespace fl
