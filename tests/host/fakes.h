// In-memory implementations of the seam for host tests. Registry and file names compare
// without case; a key lists its values and subkeys in creation order.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "system/services.h"
#include "tests/support/fake_ui.h"

namespace fl::test {

struct FakeValue {
  Text name;
  uint32_t type = kRegSz;
  Bytes data;
};

struct FakeKey {
  Text name;
  std::vector<FakeValue> values;
  std::vector<std::unique_ptr<FakeKey>> subkeys;
  bool denied = false;     // opening fails, as for a key without access rights
  bool read_only = false;  // opening for writing fails, as for a key one may only read

  FakeValue* FindValue(TextView n);
  FakeKey* FindSubKey(TextView n);
};

class FakeRegistry : public Registry {
 public:
  std::unique_ptr<RegistryKey> Open(RegRoot root, TextView path, RegAccess access) override;
  std::unique_ptr<RegistryKey> Create(RegRoot root, TextView path) override;
  bool DeleteTree(RegRoot root, TextView path) override;

  // Test set-up and inspection.
  FakeKey& Ensure(RegRoot root, TextView path);
  FakeKey* Find(RegRoot root, TextView path);
  bool Exists(RegRoot root, TextView path) { return Find(root, path) != nullptr; }
  void SetString(RegRoot root, TextView path, TextView name, TextView value,
                 uint32_t type = kRegSz);
  void SetDword(RegRoot root, TextView path, TextView name, uint32_t value);
  void SetRaw(RegRoot root, TextView path, TextView name, uint32_t type, Bytes data);
  Text GetString(RegRoot root, TextView path, TextView name);

  std::vector<Text> opened;       // "ROOT\path" of every successful open, in order
  std::vector<Text> undeletable;  // "ROOT\path" of keys that DeleteTree fails to remove

 private:
  FakeKey roots_[3];
};

class FakeFileSystem : public FileSystem {
 public:
  bool FileExists(TextView path) override;
  bool DirectoryExists(TextView path) override;
  Bytes ReadFile(TextView path) override;
  void WriteFile(TextView path, const Bytes& data) override;
  bool CopyFileTo(TextView from, TextView to, bool fail_if_exists) override;
  bool RemoveFile(TextView path) override;
  std::vector<DirEntry> ListDirectory(TextView dir) override;
  bool MakeDirectory(TextView path) override;
  bool RemoveEmptyDirectory(TextView path) override;
  bool RenameFile(TextView from, TextView to) override;
  void CreateFolder(TextView path) override;
  std::unique_ptr<HeldFolders> HoldFolders(TextView root, TextView folder, bool create) override;
  PathSecurity ReadSecurity(TextView path) override;
  bool CreateFolderWithSecurity(TextView path, TextView descriptor) override;
  void WriteFileWithSecurity(TextView path, const Bytes& data, TextView descriptor) override;
  // Keeps the descriptor as given (what a folder passes on is not modelled) and traces it.
  void WriteSecurity(TextView path, TextView descriptor) override;
  bool KeepsAccessRights(TextView) override { return keeps_access_rights; }
  std::unique_ptr<HeldFile> HoldFile(TextView path, TextView descriptor, const Bytes& content,
                                     Bytes& holder) override;

  // The descriptor of an entry; folders and files made without one get default_descriptor.
  void SetSecurity(TextView path, TextView descriptor, bool reparse_point = false);
  Text SecurityOf(TextView path);
  Text default_descriptor = u"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
  // Every WriteSecurity: "path descriptor", in order.
  std::vector<Text> security_writes;
  bool keeps_access_rights = true;
  // False: WriteSecurity succeeds and keeps nothing, as Wine does.
  bool keeps_security_written = true;
  // Paths that a HeldFile holds now.
  std::shared_ptr<std::vector<Text>> held = std::make_shared<std::vector<Text>>();

  // Adds a file and every folder above it.
  void AddFile(TextView path, std::string_view content = "");
  void AddDirectory(TextView path);
  std::string Content(TextView path);
  // Paths where writing fails, as on a write-protected folder (prefix match).
  std::vector<Text> read_only_prefixes;
  // Called after each successful write (copies included) and delete, with the path given.
  std::function<void(TextView path)> on_write;
  std::function<void(TextView path)> on_delete;
  // Called for each folder MakeDirectory makes and RemoveEmptyDirectory removes.
  std::function<void(TextView path)> on_folder_made, on_folder_removed;

  // Links: a folder made a link (a junction) stands for whatever lies elsewhere. Anything
  // written, copied, listed or deleted below one is a breach: done as asked, and noted.
  void MakeLink(TextView path);
  std::vector<Text> breaches;
  // A user swapping a folder for a link, as it can unless the folder is held open: false
  // when HoldFolders holds it now.
  bool SwapForLink(TextView path);
  // Called before each write, copy, delete and folder made or removed, with the path: where
  // a test swaps folders for links at the worst moment.
  std::function<void(TextView path)> before_change;
  // Folders HoldFolders holds now, one entry per hold.
  std::shared_ptr<std::vector<Text>> held_folders = std::make_shared<std::vector<Text>>();

 private:
  struct Entry {
    Text path;  // as given, without trailing backslash
    bool is_dir = false;
    Bytes data;
    Text descriptor;  // empty: default_descriptor
    bool reparse_point = false;
  };
  Entry* FindEntry(TextView path);
  bool Writable(TextView path) const;
  // Notes a breach when a folder above path is a link, and lets before_change act first.
  void Changing(TextView path);
  void NoteBreach(TextView path);
  std::vector<Entry> entries_;  // creation order is the listing order
};

class FakeProcesses : public Processes {
 public:
  RunResult RunAndWait(TextView command_line, TextView working_folder, uint16_t show_mode,
                       bool pump_messages) override;
  std::unique_ptr<StartedProcess> Start(TextView program, TextView command_line,
                                        TextView working_folder, TextView output_file) override;

  // Processes side by side: a started one runs (on_run, "run <cmd>" in the trace, pumping as
  // WaitForAny does) when it
  // is waited for; of several, the one started last ends first.
  uint32_t StartHidden(TextView application, TextView command_line, TextView working_dir) override;
  Ended WaitForAny(const std::vector<uint32_t>& ids) override;
  unsigned LogicalProcessors() override { return processors; }
  // The programs in running, counted in lists. on_list, when set, runs first (a test ends a
  // program there, as the user would between two looks).
  std::vector<RunningProgram> RunningPrograms() override {
    ++lists;
    if (on_list) on_list();
    return running;
  }
  std::vector<RunningProgram> running;
  std::function<void()> on_list;
  int lists = 0;

  // Every call, as a line: "run <cmd>", "start <cmd>", and "end <cmd>" when what Start
  // started is ended.
  std::vector<Text> trace;
  // The working folder of every run and start, in order.
  std::vector<Text> folders;
  // Whether each run handled window messages while it waited.
  std::vector<bool> pumped;
  // Decides what a command does; returns the exit code, or kNotStarted.
  static constexpr int32_t kNotStarted = -1;
  std::function<int32_t(TextView command_line)> on_run;
  // Decides whether a command that Start is given starts, and may write its output file
  // (a throw: the file cannot be created, nothing starts); FakeMachine's plays a caspol
  // that switches off.
  std::function<bool(TextView command_line, TextView output_file)> on_start;
  // Whether what Start started still runs; asked at every poll.
  std::function<bool()> still_running;
  // Whether what Start started can be ended.
  bool ends = true;
  unsigned processors = 1;
  // What StartHidden was given: program, command line and working folder, in order.
  struct StartedCommand {
    Text application, command_line, working_dir;
  };
  std::vector<StartedCommand> starts;
  // The most processes running at once.
  size_t most_running = 0;
  // Commands that cannot be started.
  std::vector<Text> unstartable;

 private:
  std::vector<std::pair<uint32_t, Text>> running_;
  std::map<uint32_t, Text> working_dirs_;
  uint32_t last_id_ = 0;
};

class FakeShell : public Shell {
 public:
  Text DesktopFolder() override { return desktop; }
  bool WriteShellLink(TextView link_path, const ShellLinkData& link) override;
  bool ReadShellLink(TextView link_path, ShellLinkData& link) override {
    const auto it = links.find(Text(link_path));
    if (it == links.end()) return false;
    link = it->second;
    return true;
  }
  bool PickFolder(TextView title, TextView root, Text& path) override;
  VersionQuery FileVersion(TextView path, uint32_t& ms, uint32_t& ls) override;

  Text desktop = u"C:\\Users\\dev\\Desktop";
  std::map<Text, ShellLinkData> links;
  std::vector<Text> link_order;  // every link path written, in order
  // Versions by path (exact); a path not listed has no version information.
  struct Version {
    VersionQuery result = VersionQuery::Ok;
    uint32_t ms = 0, ls = 0;
  };
  std::map<Text, Version> versions;
  // Next answer of the folder picker: empty = cancelled.
  Text picked_folder;
  std::vector<Text> picker_titles;
};

class FakeEnvironment : public Environment {
 public:
  Text Variable(TextView name) override;
  Text Expand(TextView text) override;
  std::string ToAnsi(TextView text) override;
  Text FromAnsi(std::string_view bytes) override;
  LocalTime Now() override { return now; }
  Text ExecutablePath() override { return exe; }
  // The folders as the fake system names them, whatever the variables say.
  Text WindowsFolder() override { return windows_folder; }
  Text SystemFolder() override { return system_folder; }
  Text FontsFolder() override { return fonts; }
  Text PublicDocumentsFolder() override { return public_documents; }
  Text AppDataFolder() override { return app_data; }
  Text Wow64SystemFolder() override { return wow64_system; }
  Text NativeSystemFolder() override { return native_system; }
  uint64_t TickMilliseconds() override { return tick; }
  Text CommandLine() override { return command_line; }
  Text UserName() override { return user; }
  bool Elevated() override { return elevated; }
  Text UserSid() override { return user_sid; }
  uint32_t ProcessId() override { return pid; }

  std::map<Text, Text> vars{{u"WINDIR", u"C:\\Windows"},
                            {u"TEMP", u"C:\\Users\\dev\\AppData\\Local\\Temp"},
                            {u"ProgramData", u"C:\\ProgramData"},
                            {u"ALLUSERSPROFILE", u"C:\\ProgramData"}};
  Text windows_folder = u"C:\\Windows";
  Text system_folder = u"C:\\Windows\\system32";
  Text fonts = u"C:\\Windows\\Fonts";
  Text public_documents = u"C:\\Users\\Public\\Documents";
  Text app_data = u"C:\\Users\\name\\AppData\\Roaming";
  // The machine answers as 64-bit Windows does; a 32-bit greening never asks for the two.
  Text wow64_system = u"C:\\Windows\\SysWOW64";
  Text native_system = u"C:\\Windows\\Sysnative";
  LocalTime now{2026, 12, 22, 9, 5, 7, 0};
  Text exe = u"C:\\RAD\\Studio\\fernlight.exe";
  uint64_t tick = 0;
  Text command_line = u"\"C:\\RAD\\Studio\\fernlight.exe\"";
  Text user = u"LAB\\admin";
  bool elevated = true;
  Text user_sid = u"S-1-5-21-1004336348-1177238915-682003330-1001";
  uint32_t pid = 4242;
};

// The user's temporary folder of the fake machine, and the temporary folder a run makes
// there first (process 4242); the path of a temporary file in it.
inline constexpr char16_t kFakeTemp[] = u"C:\\Users\\dev\\AppData\\Local\\Temp";
inline constexpr char16_t kFakeRunTemp[] =
    u"C:\\Users\\dev\\AppData\\Local\\Temp\\Fernlight-4242-1";
inline Text FakeTempFile(TextView name) { return Text(kFakeRunTemp) + u"\\" + Text(name); }

// All fakes together, and the Services view of them.
// Command lines as the fake machine's folders make them.
inline constexpr char16_t kFakeCmd[] = u"\"C:\\Windows\\system32\\cmd.exe\"";
inline constexpr char16_t kFakeRegedit[] = u"\"C:\\Windows\\regedit.exe\"";
// regedit -s, cmd.exe /D /S /C and cmd.exe /D of a file or command.
Text RegImportLine(TextView file);
Text BatchLine(TextView file);
Text CmdLine(TextView command);

struct FakeMachine {
  FakeMachine();
  // The processes' default start refers to this machine's files.
  FakeMachine(const FakeMachine&) = delete;
  FakeMachine& operator=(const FakeMachine&) = delete;
  FakeRegistry registry;
  FakeFileSystem files;
  FakeProcesses processes;
  FakeShell shell;
  FakeEnvironment env;
  FakeUserInterface ui;
  Services services() { return Services{registry, files, processes, shell, env, ui}; }
};

}  // namespace fl::test
