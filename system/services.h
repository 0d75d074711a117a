// The seam: everything the procedures do to the machine goes through these interfaces.
// system/win32 implements them against Windows; tests/host holds in-memory fakes.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "system/error.h"
#include "system/text.h"
#include "system/utf16.h"

namespace fl {

// ---------------------------------------------------------------- registry

enum class RegRoot { LocalMachine, CurrentUser, ClassesRoot };
enum class RegAccess { ReadOnly, Full };

// Value types, numbered as the registry numbers them.
enum RegType : uint32_t {
  kRegNone = 0,
  kRegSz = 1,
  kRegExpandSz = 2,
  kRegBinary = 3,
  kRegDword = 4,
  kRegMultiSz = 7,
  kRegQword = 11,
};

// One value with its type and data, as the registry holds it.
struct RegValue {
  Text name;
  uint32_t type = 0;
  Bytes data;
};

// An open key; closing it is destroying it.
class RegistryKey {
 public:
  virtual ~RegistryKey() = default;
  // Text up to the first NUL; empty when the value is missing. Throws SystemError when the
  // value is not a string (REG_SZ or REG_EXPAND_SZ) or cannot be read.
  virtual Text ReadString(TextView name) = 0;
  // Throws SystemError when the value is missing or not an integer.
  virtual uint32_t ReadInteger(TextView name) = 0;
  // False when the value does not exist.
  virtual bool QueryValue(TextView name, uint32_t& type, uint32_t& size) = 0;
  // Exactly size bytes of the value's data; throws SystemError on failure.
  virtual Bytes ReadBytes(TextView name, uint32_t size) = 0;
  // Names in the registry's index order, each list taken whole before anything is read.
  virtual std::vector<Text> ValueNames() = 0;
  virtual std::vector<Text> SubKeyNames() = 0;
  virtual bool HasSubKeys() = 0;
  // Every value with its type and data, in index order, the list taken once. The default
  // builds it from ValueNames, QueryValue and ReadBytes: a value gone meanwhile is left out,
  // a string that cannot be read as listed is read again as text, any other failed read
  // throws SystemError.
  virtual std::vector<RegValue> ReadValues();
  // Writes a REG_SZ value; throws SystemError on failure.
  virtual void WriteString(TextView name, TextView text) = 0;
  // Writes a value of any type with exactly these bytes; throws SystemError on failure.
  virtual void WriteValue(TextView name, uint32_t type, const Bytes& data);
  // True when the value is gone afterwards (a missing value included).
  virtual bool DeleteValue(TextView name);
};

// Keys are opened in the default view of a 32-bit process.
class Registry {
 public:
  virtual ~Registry() = default;
  // Null when the key does not exist; never creates it. A key that exists but cannot be
  // opened so (access denied, ...) throws SystemError with the system's code and the key.
  virtual std::unique_ptr<RegistryKey> Open(RegRoot root, TextView path, RegAccess access) = 0;
  // For a caller that only asks whether it may: null when the key does not exist or may not
  // be opened so.
  std::unique_ptr<RegistryKey> OpenIfAllowed(RegRoot root, TextView path, RegAccess access);
  // Opens or creates the key for writing; throws SystemError on failure.
  virtual std::unique_ptr<RegistryKey> Create(RegRoot root, TextView path) = 0;
  // Deletes the key with all its subkeys; a missing key is no error. True when gone.
  virtual bool DeleteTree(RegRoot root, TextView path) = 0;
};

// ---------------------------------------------------------------- files

struct DirEntry {
  Text name;
  bool is_directory = false;
  // A symbolic link, junction or mount point: a name that stands for another one. Other
  // reparse points (cloud placeholders and the like) are ordinary entries.
  bool link = false;
};

// Folders checked to be no links and held open without delete sharing, so that none of them
// can be renamed, deleted or swapped for a link until this is destroyed.
class HeldFolders {
 public:
  virtual ~HeldFolders() = default;
};

// What stands at a path, and who may do what with it: for the protected folder's check.
struct PathSecurity {
  enum Kind { Missing, Folder, File } kind = Missing;
  bool reparse_point = false;
  // Owner and DACL as a security descriptor string, every SID written out ("S-1-5-32-544"),
  // every mask in hex; empty when the path is missing.
  Text descriptor;
};

// A file held open for one run; closing it (destroying this) lets the next run take it.
class HeldFile {
 public:
  virtual ~HeldFile() = default;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual bool FileExists(TextView path) = 0;
  virtual bool DirectoryExists(TextView path) = 0;
  // Throws SystemError when the file cannot be opened or read.
  virtual Bytes ReadFile(TextView path) = 0;
  // Up to size bytes from offset on, fewer at the file's end; throws SystemError when the
  // file cannot be opened or read. The default reads the whole file.
  virtual Bytes ReadFilePart(TextView path, uint64_t offset, size_t size);
  // Creates or replaces the file; throws SystemError when it cannot be created or written.
  virtual void WriteFile(TextView path, const Bytes& data) = 0;
  // False when the copy failed; with fail_if_exists an existing target is kept.
  virtual bool CopyFileTo(TextView from, TextView to, bool fail_if_exists) = 0;
  virtual bool RemoveFile(TextView path) = 0;
  // Creates the folder and the missing folders above it; an existing folder is no error.
  // Throws SystemError when it cannot be created (the default: not supported).
  virtual void CreateFolder(TextView path);
  // Entries of one directory in the order the file system lists them, without "." and
  // "..". Throws SystemError when the directory cannot be listed.
  virtual std::vector<DirEntry> ListDirectory(TextView dir) = 0;
  // Creates the folder and any missing folder above it; true when it exists afterwards.
  virtual bool MakeDirectory(TextView path);
  // Removes the folder only when it is empty; true when it is gone afterwards.
  virtual bool RemoveEmptyDirectory(TextView path);
  // Moves a file onto another name, replacing a file there, so that readers of the target
  // see either the old file or the new one whole.
  virtual bool RenameFile(TextView from, TextView to);
  // Adds the bytes at the end of the file, creating it when missing; never follows a link at
  // the name (a file with more than one hard link, or a reparse point, is refused). Throws
  // SystemError when it cannot. The default reads and writes the whole file.
  virtual void AppendFile(TextView path, const Bytes& data);
  // The file's size in bytes; false when it does not exist or cannot be asked.
  virtual bool FileSize(TextView path, uint64_t& size);

  // Walks from root, a folder as the system names it (trusted), down to folder (root or a
  // folder below it), one component at a time, and holds root and every component: each
  // must be a folder and no link (DirEntry::link). With create, a missing folder is made on
  // the way (and held like the others); without, a missing folder gives null: nothing is
  // there.
  // Throws SystemError naming the first component that is a link (Cause::Link) or a file,
  // or that cannot be opened or made. Elevated writes, copies, listings and deletes outside
  // the trusted roots' own names happen while such a hold lasts.
  virtual std::unique_ptr<HeldFolders> HoldFolders(TextView root, TextView folder, bool create) = 0;

  // The path's kind and security, read without following a link at the name. Throws
  // SystemError when they cannot be read (the default: not supported).
  virtual PathSecurity ReadSecurity(TextView path);
  // Creates one folder (its parent exists) with the security descriptor given as a string.
  // False when something stands at the path already; throws SystemError on other failures.
  virtual bool CreateFolderWithSecurity(TextView path, TextView descriptor);
  // WriteFile, the file written with the security descriptor given as a string (replacing a
  // file there replaces its security too). Throws SystemError when it cannot (the default:
  // not supported).
  virtual void WriteFileWithSecurity(TextView path, const Bytes& data, TextView descriptor);
  // Gives an existing file or folder the owner (when the string names one) and the DACL of
  // the descriptor string: protected when it says "P", else its own ACEs with the rest
  // inherited from the folder above; a folder passes its inheritable ACEs on to what lies
  // below. A link at the name is refused, not followed. Throws SystemError when it cannot
  // (the default: not supported).
  virtual void WriteSecurity(TextView path, TextView descriptor);
  // Whether the volume that holds the path keeps access rights (NTFS does, FAT does not).
  // Throws SystemError when it cannot be asked (the default: it keeps them).
  virtual bool KeepsAccessRights(TextView path);
  // Opens or creates the file (with the descriptor given as a string, when it is created)
  // for the caller alone: others may read it, nobody else may write, delete or rename it
  // while it is held. The content replaces what the file held. Null when another run holds
  // it; holder then gets what the file holds. Throws SystemError on other failures.
  virtual std::unique_ptr<HeldFile> HoldFile(TextView path, TextView descriptor,
                                             const Bytes& content, Bytes& holder);
};

// ---------------------------------------------------------------- processes

// What became of a program started and waited for.
struct RunResult {
  // False when nothing ran: no such program, or a command line the system cannot take.
  bool started = false;
  // The whole 32-bit exit code, when started.
  uint32_t exit_code = 0;
  // The system's error code, when not started.
  uint32_t error = 0;
  bool Succeeded() const { return started && exit_code == 0; }
};

// A program started without waiting for it. Destroying this leaves the program running
// (every program the seam starts still ends with this program at the latest).
class StartedProcess {
 public:
  virtual ~StartedProcess() = default;
  // True while the program runs, after waiting up to wait_ms for it to end; the thread's
  // window messages are handled meanwhile.
  virtual bool Running(uint32_t wait_ms) = 0;
  // Ends this program, and no other, and waits for its end. False when it could not be
  // ended: it still runs.
  virtual bool End() = 0;
};

// A program running on the machine.
struct RunningProgram {
  uint32_t id = 0;
  // The full path of its executable; the file name alone when the path cannot be read.
  Text image;
};

// Command lines name their program first, by its full path, quoted where it holds a blank:
// a bare name is never searched for, so no copy placed in the program folder, the working
// folder or the search path can be started in its stead. Every program started here is
// bound to this program: none outlives it, however it ends.
class Processes {
 public:
  // The longest command line the system takes, in UTF-16 code units (32,767 with the NUL).
  static constexpr size_t kMaxCommandLine = 32766;

  virtual ~Processes() = default;
  // Runs the command line with working_folder as the child's working folder (empty: the
  // caller's own) and waits for its end, with the thread's window messages handled
  // meanwhile when pump_messages is set. Not started: a program not named by a full path,
  // a missing program, a line longer than kMaxCommandLine or one holding a NUL.
  virtual RunResult RunAndWait(TextView command_line, TextView working_folder, uint16_t show_mode,
                               bool pump_messages) = 0;
  // Starts the program, named by its full path apart from the command line, hidden and in
  // the working folder, and does not wait. Its standard output and error go to
  // output_file, created anew (an existing file is removed first), and its standard input
  // stays open and silent until it ends; empty: no output file. Null when it could not be
  // started; throws SystemError when the output file cannot be created.
  virtual std::unique_ptr<StartedProcess> Start(TextView program, TextView command_line,
                                                TextView working_folder, TextView output_file) = 0;
  // Every other process of the machine, this program's own left out. Throws SystemError
  // when the list cannot be taken (the default: not supported).
  virtual std::vector<RunningProgram> RunningPrograms();

  // Processes side by side. StartHidden starts the program, named by its full path apart
  // from the command line (so the line reaches it exactly as given), in the working folder,
  // hidden, and does not wait; a number for WaitForAny, 0 when it could not be started.
  // WaitForAny waits until one of the given started processes has ended, handling the
  // thread's window messages meanwhile, and gives its number and exit code (-1: unknown);
  // each is reported once. The defaults run the command to its end when it is started,
  // through RunAndWait, so an implementation without processes of its own runs one at a time.
  struct Ended {
    uint32_t id = 0;
    int32_t exit_code = 0;
  };
  virtual uint32_t StartHidden(TextView application, TextView command_line, TextView working_dir);
  virtual Ended WaitForAny(const std::vector<uint32_t>& ids);
  // How many processors this program may run on (its affinity); at least 1.
  virtual unsigned LogicalProcessors() { return 1; }

 private:
  std::vector<Ended> finished_;
  uint32_t next_id_ = 0;
};

// ---------------------------------------------------------------- shell

enum class VersionQuery { NoInfo, Ok, Error };

struct ShellLinkData {
  Text target;
  Text arguments;
  Text working_directory;
};

class Shell {
 public:
  virtual ~Shell() = default;
  // The current user's desktop folder, empty when unknown.
  virtual Text DesktopFolder() = 0;
  // False when the link could not be written.
  virtual bool WriteShellLink(TextView link_path, const ShellLinkData& link) = 0;
  // What a shell link holds; false when it cannot be read as one (the default: never).
  virtual bool ReadShellLink(TextView link_path, ShellLinkData& link);
  // The shell's folder picker; the chosen folder's file-system path, as the shell gives it.
  virtual bool PickFolder(TextView title, TextView root, Text& path) = 0;
  // The fixed file version (most and least significant 32 bits) of a file.
  virtual VersionQuery FileVersion(TextView path, uint32_t& ms, uint32_t& ls) = 0;
};

// ---------------------------------------------------------------- environment

class Environment {
 public:
  virtual ~Environment() = default;
  // Empty when the variable is unset.
  virtual Text Variable(TextView name) = 0;
  virtual Text Expand(TextView text) = 0;
  // Conversion through the system ANSI code page.
  virtual std::string ToAnsi(TextView text) = 0;
  virtual Text FromAnsi(std::string_view bytes) = 0;
  virtual LocalTime Now() = 0;
  virtual Text ExecutablePath() = 0;
  // Where Windows keeps its own programs, without trailing backslash, as the system gives
  // them rather than from variables the user can set. The system folder of a 32-bit
  // program on 64-bit Windows leads to its 32-bit programs.
  virtual Text WindowsFolder() = 0;
  virtual Text SystemFolder() = 0;
  // The folders greening copies into besides the public documents (below), as the system
  // names them, never as a variable says; no trailing backslash. On 64-bit Windows the
  // 32-bit system folder (SysWOW64) and the 64-bit one as this 32-bit program reaches it past
  // the redirection (Sysnative); both empty on 32-bit Windows.
  virtual Text FontsFolder() = 0;
  virtual Text Wow64SystemFolder() = 0;
  virtual Text NativeSystemFolder() = 0;
  // Milliseconds from a clock that only moves forward, for durations.
  virtual uint64_t TickMilliseconds() = 0;
  // What the header of the log names: the command line the program was started with, the
  // account it runs as (DOMAIN\name) and whether it runs elevated.
  virtual Text CommandLine() = 0;
  virtual Text UserName() = 0;
  virtual bool Elevated() = 0;
  // The machine's shared data folder (ProgramData) as the system names it, not as a
  // variable the user can set says; no trailing backslash. The default reads the variable.
  virtual Text ProgramDataFolder();
  // The public documents folder as the system names it, not from a variable (PUBLIC,
  // ALLUSERSPROFILE) the user can set; no trailing backslash. Throws SystemError when the
  // system does not name it (the default: not supported).
  virtual Text PublicDocumentsFolder();
  // The application-data folder (roaming) of the user the program runs as, as the system
  // names it, not as APPDATA says; no trailing backslash. The default reads the variable.
  virtual Text AppDataFolder();
  // The temporary folder of the user the program runs as (for SYSTEM the Windows one), as
  // the system gives it; no trailing backslash. The default reads TEMP, then TMP.
  virtual Text TempFolder();
  // The SID of the user the program runs as ("S-1-5-21-..."); empty when unknown.
  virtual Text UserSid() { return Text(); }
  virtual uint32_t ProcessId() { return 0; }
};

// ---------------------------------------------------------------- user interface

enum class MessageIcon { Information, Error };

// A question before the program changes something it cannot take back, or before it waits
// for something to end: Yes/No with No the default button, or Retry/Cancel. Confirm is a
// Yes/No that only confirms what the user chose to do (卸载, 全新恢复): a command line that
// gives the command is itself the answer. YesNo and RetryCancel ask about what the program
// found (no trusted record, a running IDE), which there only /yes answers.
enum class Question { YesNo, RetryCancel, Confirm };

// The answer to a question with three: whether to secure the program folder before greening
// (Yes), to go on with it as it is (No), or to change nothing (Cancel, the default).
enum class Answer { Yes, No, Cancel };

struct FileDialogRequest {
  Text filter;  // "name|pattern|name|pattern"
  Text initial_dir;
  Text file_name;
  bool overwrite_prompt = false;
};

class UserInterface {
 public:
  virtual ~UserInterface() = default;
  // Modal, one OK button, titled with the main window's caption.
  virtual void ShowMessage(TextView text, MessageIcon icon) = 0;
  // Modal, titled like a message; true for Yes or Retry. After Retry the caller looks
  // again at once, so an answerer without a user pauses before it says Retry. Without an
  // answerer the answer is No or Cancel.
  virtual bool Ask(TextView text, Question kind);
  // Modal, Yes/No/Cancel with Cancel the default button, titled like a message. Without an
  // answerer (and, unattended, without /securefolder) the answer is Cancel.
  virtual Answer AskYesNoCancel(TextView text);
  virtual bool SaveFileDialog(const FileDialogRequest& request, Text& path) = 0;
  virtual bool OpenFileDialog(const FileDialogRequest& request, Text& path) = 0;
  virtual void SetHourglass(bool on) = 0;
  virtual void EnableMainWindow(bool enabled) = 0;
  virtual void Repaint() = 0;
  virtual void ProcessMessages() = 0;
  // The busy window: shown without being modal, then closed.
  virtual void ShowBusy(TextView text) = 0;
  virtual void HideBusy() = 0;
  // The help window, modal, opening on its first page every time.
  virtual void ShowHelp() = 0;
};

// A user interface without a window: what only a window does (the hourglass, enabling,
// repainting, its message queue, the busy and help windows) is nothing. Messages and file
// dialogs stay each such interface's own.
class WindowlessInterface : public UserInterface {
 public:
  void SetHourglass(bool) override {}
  void EnableMainWindow(bool) override {}
  void Repaint() override {}
  void ProcessMessages() override {}
  void ShowBusy(TextView) override {}
  void HideBusy() override {}
  void ShowHelp() override {}
};

struct Services {
  Registry& registry;
  FileSystem& files;
  Processes& processes;
  Shell& shell;
  Environment& env;
  UserInterface& ui;
};

}  // namespace fl
