// The seam implemented against Windows. Every class here is a thin layer over the Win32
// calls; behaviour that is not the system's own is noted where it is decided.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "system/services.h"
#include "system/win32/win32_handles.h"

namespace fl {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");

// Core text <-> wide text; both are UTF-16, so this copies code units unchanged.
std::wstring ToWide(TextView text);
Text FromWide(std::wstring_view text);
Text FromWide(const wchar_t* text);  // null gives empty text

// True when the text holds a NUL, where the system would take it to end: such a name is
// refused rather than handed over cut short.
inline bool HasNul(TextView text) { return text.find(u'\0') != TextView::npos; }

// A SystemError for a Windows error code (or HRESULT), with the system's text for it.
SystemError SystemErrorFromCode(DWORD code);
// The same for GetLastError(), read before anything else can change it.
SystemError LastSystemError();

// Up to count bytes from the file's position on; fewer when the file ends first.
Bytes ReadUpTo(HANDLE file, size_t count);
// All of data from the file's position on, or a SystemError.
void WriteAll(HANDLE file, const Bytes& data);

HKEY RootKey(RegRoot root);

// ---------------------------------------------------------------- registry

class Win32RegistryKey : public RegistryKey {
 public:
  // name: the key's full name ("HKEY_CURRENT_USER\\..."), which its errors carry.
  Win32RegistryKey(HKEY key, Text name) : key_(key), name_(std::move(name)) {}

  Text ReadString(TextView name) override;
  uint32_t ReadInteger(TextView name) override;
  bool QueryValue(TextView name, uint32_t& type, uint32_t& size) override;
  Bytes ReadBytes(TextView name, uint32_t size) override;
  std::vector<Text> ValueNames() override;
  std::vector<Text> SubKeyNames() override;
  bool HasSubKeys() override;
  std::vector<RegValue> ReadValues() override;
  void WriteString(TextView name, TextView text) override;
  void WriteValue(TextView name, uint32_t type, const Bytes& data) override;
  bool DeleteValue(TextView name) override;

 private:
  SystemError Failed(DWORD code) const;

  RegKeyHandle key_;
  Text name_;
};

class Win32Registry : public Registry {
 public:
  std::unique_ptr<RegistryKey> Open(RegRoot root, TextView path, RegAccess access) override;
  std::unique_ptr<RegistryKey> Create(RegRoot root, TextView path) override;
  bool DeleteTree(RegRoot root, TextView path) override;
};

// ---------------------------------------------------------------- files

class Win32FileSystem : public FileSystem {
 public:
  bool FileExists(TextView path) override;
  bool DirectoryExists(TextView path) override;
  Bytes ReadFile(TextView path) override;
  Bytes ReadFilePart(TextView path, uint64_t offset, size_t size) override;
  void WriteFile(TextView path, const Bytes& data) override;
  bool CopyFileTo(TextView from, TextView to, bool fail_if_exists) override;
  bool RemoveFile(TextView path) override;
  std::vector<DirEntry> ListDirectory(TextView dir) override;
  bool MakeDirectory(TextView path) override;
  bool RemoveEmptyDirectory(TextView path) override;
  bool RenameFile(TextView from, TextView to) override;
  void CreateFolder(TextView path) override;
  std::unique_ptr<HeldFolders> HoldFolders(TextView root, TextView folder, bool create) override;
  void AppendFile(TextView path, const Bytes& data) override;
  bool FileSize(TextView path, uint64_t& size) override;
  PathSecurity ReadSecurity(TextView path) override;
  bool CreateFolderWithSecurity(TextView path, TextView descriptor) override;
  void WriteFileWithSecurity(TextView path, const Bytes& data, TextView descriptor) override;
  void WriteSecurity(TextView path, TextView descriptor) override;
  bool KeepsAccessRights(TextView path) override;
  std::unique_ptr<HeldFile> HoldFile(TextView path, TextView descriptor, const Bytes& content,
                                     Bytes& holder) override;
};

// What WriteFile does, the new file made with these attributes (null: what the folder
// passes on).
void WriteFileReplacing(TextView path, const Bytes& data, SECURITY_ATTRIBUTES* attributes);

// ---------------------------------------------------------------- processes

// How one program is started (see Launch).
struct LaunchOptions {
  enum class Wait { None, Blocking, Pumping };
  Text program;         // by its full path, started as named: nothing is searched for
  Text command_line;    // exactly as the program receives it
  Text working_folder;  // empty: the caller's
  // "NAME=value" entries set over the caller's variables (names without regard to case);
  // empty: the caller's environment as it is.
  std::vector<Text> environment;
  Wait wait = Wait::None;  // Pumping: the thread's messages run through PumpMessages
  // The start-up block's show mode. A hidden program gets a console without a window,
  // any other a console of its own.
  uint16_t show = SW_HIDE;
  // A new file (CREATE_NEW) for the program's standard output and error; its standard
  // input is then a pipe that stays silent while Launched::input is held.
  Text output_file;
  // The job the program is put into before it runs its first instruction; null for none.
  HANDLE job = nullptr;
};

struct Launched {
  UniqueHandle process;        // invalid when the program did not start
  UniqueHandle input;          // with output_file: the writing end of the program's input
  DWORD error = 0;             // why it did not start
  bool output_failed = false;  // the output file could not be created
};

// Starts one program: the only place a process is created. With a wait, the process has
// ended when this returns.
Launched Launch(const LaunchOptions& options);

// A job whose processes are all ended when its last handle is closed, also when this
// program is killed; invalid (GetLastError tells why) when it cannot be made.
UniqueHandle MakeKillOnCloseJob();

// The exit code of an ended process; -1 (as unsigned) when it cannot be read.
uint32_t ProcessExitCode(HANDLE process);

class Win32Processes : public Processes {
 public:
  RunResult RunAndWait(TextView command_line, TextView working_folder, uint16_t show_mode,
                       bool pump_messages) override;
  std::unique_ptr<StartedProcess> Start(TextView program, TextView command_line,
                                        TextView working_folder, TextView output_file) override;
  std::vector<RunningProgram> RunningPrograms() override;
  uint32_t StartHidden(TextView application, TextView command_line, TextView working_dir) override;
  Ended WaitForAny(const std::vector<uint32_t>& ids) override;
  unsigned LogicalProcessors() override;

 private:
  // Launches with this object's job, made at the first start: every child and every
  // process a child starts is ended when this object goes or the program dies.
  Launched LaunchInJob(LaunchOptions options);

  UniqueHandle job_;
  // The processes StartHidden started that WaitForAny has not reported yet.
  std::map<uint32_t, UniqueHandle> started_;
  uint32_t next_id_ = 0;
};

// The program a command line names first: the quoted text, or the text up to the first
// blank. Empty when it is not a full path (drive and backslash, or a UNC path), which is
// then never searched for.
Text ProgramOfCommandLine(TextView command_line);

// ---------------------------------------------------------------- shell

// COM must be initialised on the calling thread.
class Win32Shell : public Shell {
 public:
  // The owner window of the folder picker (an HWND; null for none).
  void SetOwner(void* hwnd) { owner_ = static_cast<HWND>(hwnd); }

  Text DesktopFolder() override;
  // Throws SystemError (carrying the HRESULT) when the shell-link object or one of its
  // interfaces cannot be had; false when the link was not saved.
  bool WriteShellLink(TextView link_path, const ShellLinkData& link) override;
  bool ReadShellLink(TextView link_path, ShellLinkData& link) override;
  bool PickFolder(TextView title, TextView root, Text& path) override;
  VersionQuery FileVersion(TextView path, uint32_t& ms, uint32_t& ls) override;

 private:
  HWND owner_ = nullptr;
};

// ---------------------------------------------------------------- environment

class Win32Environment : public Environment {
 public:
  Text Variable(TextView name) override;
  Text Expand(TextView text) override;
  std::string ToAnsi(TextView text) override;
  Text FromAnsi(std::string_view bytes) override;
  LocalTime Now() override;
  Text ExecutablePath() override;
  Text WindowsFolder() override;
  Text SystemFolder() override;
  Text FontsFolder() override;
  Text Wow64SystemFolder() override;
  Text NativeSystemFolder() override;
  uint64_t TickMilliseconds() override;
  Text CommandLine() override;
  Text UserName() override;
  bool Elevated() override;
  Text ProgramDataFolder() override;
  Text PublicDocumentsFolder() override;
  Text AppDataFolder() override;
  Text TempFolder() override;
  Text UserSid() override;
  uint32_t ProcessId() override;
};

// The descriptor's owner and DACL in the string form the protected folder's check reads:
// every SID written out, every mask in hex, so that no alias depends on the machine.
Text DescriptorText(PSECURITY_DESCRIPTOR descriptor);

}  // namespace fl
