#include <algorithm>
#include <stdexcept>

#include "system/win32/win32_handles.h"
#include "system/win32/win32_pump.h"
#include "system/win32/win32_services.h"

namespace fl {

namespace {

using EnvironmentStrings = Owned<LPWCH, &FreeEnvironmentStringsW>;

RunResult NotStarted(DWORD error) { return RunResult{false, 0, error}; }

// True for a drive with a separator, or for a path that begins with two backslashes. "C:\a.exe"
// and "C:/a.exe" pass; "C:a.exe" and "\a.exe" do not, because both depend on a current folder or
// drive.
bool IsFullPath(TextView path) {
  const bool drive = path.size() >= 3 && path[1] == u':' && (path[2] == u'\\' || path[2] == u'/') &&
                     ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
  return drive || StartsWith(path, u"\\\\");
}

// The name of a "NAME=value" entry; the entries for the drives' folders begin with "=".
TextView EntryName(TextView entry) { return entry.substr(0, entry.find(u'=', 1)); }

// The caller's environment with the given entries set over it, as CreateProcessW takes it.
std::wstring EnvironmentBlock(const std::vector<Text>& changes) {
  std::vector<Text> entries;
  // The block is a run of NUL-ended strings closed by an empty one, so each step skips a string
  // and its NUL. If the system gives no block, the result holds the changes alone.
  if (const EnvironmentStrings block(GetEnvironmentStringsW()); block) {
    for (const wchar_t* at = block.get(); *at != L'\0'; at += wcslen(at) + 1)
      entries.push_back(FromWide(at));
  }
  for (const Text& change : changes) {
    // Names are compared without case, as Windows treats them: a change "path=x" replaces an
    // existing "Path=..." in place instead of adding a second entry. A name repeated among the
    // changes ends with its last value.
    const auto same = std::find_if(entries.begin(), entries.end(), [&](const Text& entry) {
      return EqualsNoCase(EntryName(entry), EntryName(change));
    });
    if (same == entries.end())
      entries.push_back(change);
    else
      *same = change;
  }
  std::wstring out;
  for (const Text& entry : entries) {
    out += ToWide(entry);
    out += L'\0';
  }
  // One more NUL after the last entry's own marks the end of the block.
  out += L'\0';
  return out;
}

// The inheritable ends the child gets as its standard handles: the output file for output
// and error, and a pipe for input whose writing end stays with the caller.
struct StandardHandles {
  UniqueHandle output, input_read, input_write;
};

// Returns ERROR_SUCCESS or the first error. The caller tells the cases apart by handles.output:
// empty means the output file could not be made, set means that the pipe failed after the file was
// created.
DWORD OpenStandardHandles(const Text& output_file, StandardHandles& handles) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  // Readable while the child writes, so that a caller can watch the output grow.
  handles.output.reset(CreateFileW(ToWide(output_file).c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                                   CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handles.output) return GetLastError();
  if (!CreatePipe(handles.input_read.put(), handles.input_write.put(), &inherit, 0))
    return GetLastError();
  // CreatePipe made both ends inheritable. The writing end is taken back, since a copy of it in a
  // child would keep the pipe open after the caller closed its own, and the reader would never see
  // the end of its input.
  if (!SetHandleInformation(handles.input_write.get(), HANDLE_FLAG_INHERIT, 0))
    return GetLastError();
  return ERROR_SUCCESS;
}

// Limits what the child inherits to the given handles.
class InheritedHandles {
 public:
  DWORD Init(HANDLE* handles, size_t count) {
    SIZE_T size = 0;
    // This first call is expected to fail; it only reports how many bytes a list with one
    // attribute needs.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    buffer_.assign(size, 0);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return GetLastError();
    // Set only once the list is initialised, so the destructor never deletes a list that was not
    // set up.
    list_ = list;
    if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                   count * sizeof(HANDLE), nullptr, nullptr))
      return GetLastError();
    return ERROR_SUCCESS;
  }
  ~InheritedHandles() {
    if (list_) DeleteProcThreadAttributeList(list_);
  }
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  // Storage for the list; list_ points into it, so it must not be resized while the list is in
  // use.
  std::vector<unsigned char> buffer_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

class Win32StartedProcess : public StartedProcess {
 public:
  explicit Win32StartedProcess(Launched launched)
      : process_(std::move(launched.process)), input_(std::move(launched.input)) {}
  bool Running(uint32_t wait_ms) override {
    const HANDLE process = process_.get();
    return PumpUntilSignalled({&process, 1}, wait_ms) != 0;
  }
  bool End() override {
    // One that ended meanwhile cannot be ended again, and is gone all the same.
    if (!TerminateProcess(process_.get(), 1))
      return WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0;
    return WaitForSingleObject(process_.get(), 10000) == WAIT_OBJECT_0;
  }

 private:
  UniqueHandle process_;
  UniqueHandle input_;  // held open: the program reads no end of its input while it runs
};

}  // namespace

// The start-up block the system documents for a 32-bit process.
static_assert(sizeof(void*) != 4 || sizeof(STARTUPINFOW) == 68);

// Takes the program from the front of a command line: up to the closing quote if it starts with
// one, else up to the first space or tab. "C:\My Tools\a.exe" in quotes gives the whole path
// without them. An unclosed quote or a path that is not full, such as tool.exe, gives an empty
// text, which Launch then turns down with ERROR_BAD_PATHNAME.
Text ProgramOfCommandLine(TextView command_line) {
  TextView program;
  if (StartsWith(command_line, u"\"")) {
    const size_t end = command_line.find(u'"', 1);
    if (end == TextView::npos) return Text();
    program = command_line.substr(1, end - 1);
  } else {
    program = command_line.substr(0, command_line.find_first_of(u" \t"));
  }
  return IsFullPath(program) ? Text(program) : Text();
}

// Meant for a process that has ended; for a running one the system reports STILL_ACTIVE. If the
// code cannot be read the result is 0xFFFFFFFF, which WaitForAny hands on as -1.
uint32_t ProcessExitCode(HANDLE process) {
  DWORD code = 0;
  return GetExitCodeProcess(process, &code) ? code : static_cast<DWORD>(-1);
}

UniqueHandle MakeKillOnCloseJob() {
  UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
  if (!job) return job;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                               sizeof limits)) {
    // Closing the job may change the last error, and LaunchInJob reads it after this returns, so
    // it is saved and put back.
    const DWORD error = GetLastError();
    job.reset();
    SetLastError(error);
  }
  return job;
}

Launched Launch(const LaunchOptions& o) {
  Launched out;
  bool nul = HasNul(o.command_line) || HasNul(o.working_folder) || HasNul(o.program) ||
             HasNul(o.output_file);
  for (const Text& entry : o.environment)
    nul = nul || HasNul(entry) || EntryName(entry).empty() || entry.find(u'=', 1) == Text::npos;
  if (o.command_line.size() > Processes::kMaxCommandLine) {
    out.error = ERROR_FILENAME_EXCED_RANGE;
  } else if (nul) {
    out.error = ERROR_INVALID_PARAMETER;
  } else if (!IsFullPath(o.program)) {
    out.error = ERROR_BAD_PATHNAME;
  }
  if (out.error != ERROR_SUCCESS) return out;

  // CreateProcessW may write into the command line, so it gets a copy.
  const std::wstring application = ToWide(o.program);
  std::wstring line = ToWide(o.command_line);
  const std::wstring folder = ToWide(o.working_folder);
  std::wstring environment =
      o.environment.empty() ? std::wstring() : EnvironmentBlock(o.environment);

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup.StartupInfo;
  startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
  startup.StartupInfo.wShowWindow = o.show;
  DWORD flags = (o.show == SW_HIDE ? CREATE_NO_WINDOW : CREATE_NEW_CONSOLE) | NORMAL_PRIORITY_CLASS;
  if (!environment.empty()) flags |= CREATE_UNICODE_ENVIRONMENT;
  // Suspended until it is in the job, so nothing it starts escapes the job.
  if (o.job != nullptr) flags |= CREATE_SUSPENDED;

  StandardHandles standard;
  InheritedHandles inherited;
  const bool redirect = !o.output_file.empty();
  // A program that does not run leaves no output file behind.
  const auto not_started = [&](DWORD error) {
    out.error = error;
    out.process.reset();
    out.input.reset();
    if (redirect) {
      standard.output.reset();
      DeleteFileW(ToWide(o.output_file).c_str());
    }
    return std::move(out);
  };
  if (redirect) {
    out.error = OpenStandardHandles(o.output_file, standard);
    out.output_failed = !standard.output;
    if (out.output_failed) return out;
    HANDLE handles[] = {standard.output.get(), standard.input_read.get()};
    if (out.error == ERROR_SUCCESS) out.error = inherited.Init(handles, 2);
    if (out.error != ERROR_SUCCESS) return not_started(out.error);
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = standard.input_read.get();
    startup.StartupInfo.hStdOutput = standard.output.get();
    startup.StartupInfo.hStdError = standard.output.get();
    startup.lpAttributeList = inherited.get();
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }

  PROCESS_INFORMATION info{};
  if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, redirect ? TRUE : FALSE,
                      flags, environment.empty() ? nullptr : environment.data(),
                      folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo, &info))
    return not_started(GetLastError());
  out.process.reset(info.hProcess);
  const UniqueHandle thread(info.hThread);
  if (o.job != nullptr) {
    // A process that cannot be bound to this program does not run at all, and one whose
    // thread cannot be resumed would never end: neither is waited for.
    DWORD error = ERROR_SUCCESS;
    if (!AssignProcessToJobObject(o.job, out.process.get()) ||
        ResumeThread(thread.get()) == static_cast<DWORD>(-1))
      error = GetLastError();
    if (error != ERROR_SUCCESS) {
      TerminateProcess(out.process.get(), error);
      WaitForSingleObject(out.process.get(), 10000);
      return not_started(error);
    }
  }
  if (redirect) out.input = std::move(standard.input_write);
  if (o.wait == LaunchOptions::Wait::Blocking) {
    WaitForSingleObject(out.process.get(), INFINITE);
  } else if (o.wait == LaunchOptions::Wait::Pumping) {
    const HANDLE process = out.process.get();
    PumpUntilSignalled({&process, 1});
  }
  return out;
}

Launched Win32Processes::LaunchInJob(LaunchOptions options) {
  // Made at the first launch and shared by later ones. After a failure job_ stays empty, so the
  // next launch tries again.
  if (!job_) job_ = MakeKillOnCloseJob();
  if (!job_) {
    Launched none;
    none.error = GetLastError();
    return none;
  }
  options.job = job_.get();
  return Launch(options);
}

RunResult Win32Processes::RunAndWait(TextView command_line, TextView working_folder,
                                     uint16_t show_mode, bool pump_messages) {
  LaunchOptions options;
  options.program = ProgramOfCommandLine(command_line);
  options.command_line = Text(command_line);
  options.working_folder = Text(working_folder);
  options.show = show_mode;
  options.wait = pump_messages ? LaunchOptions::Wait::Pumping : LaunchOptions::Wait::Blocking;
  const Launched launched = LaunchInJob(std::move(options));
  if (!launched.process) return NotStarted(launched.error);
  return RunResult{true, ProcessExitCode(launched.process.get()), 0};
}

std::unique_ptr<StartedProcess> Win32Processes::Start(TextView program, TextView command_line,
                                                      TextView working_folder,
                                                      TextView output_file) {
  LaunchOptions options;
  options.program = Text(program);
  options.command_line = Text(command_line);
  options.working_folder = Text(working_folder);
  options.output_file = Text(output_file);
  // The output is opened with CREATE_NEW, which would fail on a file left from an earlier run.
  if (!output_file.empty()) DeleteFileW(ToWide(output_file).c_str());
  Launched launched = LaunchInJob(std::move(options));
  // The two failures differ for the caller: an output file that cannot be made throws, while a
  // program that does not start gives null.
  if (launched.output_failed) throw SystemErrorFromCode(launched.error);
  if (!launched.process) return nullptr;
  return std::make_unique<Win32StartedProcess>(std::move(launched));
}

uint32_t Win32Processes::StartHidden(TextView application, TextView command_line,
                                     TextView working_dir) {
  LaunchOptions options;
  options.program = Text(application);
  options.command_line = Text(command_line);
  options.working_folder = Text(working_dir);
  Launched launched = LaunchInJob(std::move(options));
  if (!launched.process) return 0;
  // The map keeps the handle open until WaitForAny collects the exit code. A failed start returned
  // 0 above and used up no id.
  started_[++next_id_] = std::move(launched.process);
  return next_id_;
}

// Waits until one of the given processes ends and returns its id and exit code. Ids not in
// started_ are skipped, so which runs parallel to handles and turns the index of the ended handle
// back into an id.
Processes::Ended Win32Processes::WaitForAny(const std::vector<uint32_t>& ids) {
  std::vector<HANDLE> handles;
  std::vector<uint32_t> which;
  for (uint32_t id : ids) {
    const auto it = started_.find(id);
    if (it == started_.end()) continue;
    handles.push_back(it->second.get());
    which.push_back(id);
  }
  // At most 63 handles pass, as MAXIMUM_WAIT_OBJECTS is 64 and a wait that also watches for
  // messages takes one fewer.
  if (handles.empty() || handles.size() >= MAXIMUM_WAIT_OBJECTS)
    throw std::logic_error("WaitForAny: no started process among the ids, or too many");
  const int ended = PumpUntilSignalled(handles);
  if (ended < 0) throw std::logic_error("WaitForAny: the wait ended without a process");
  const uint32_t id = which[size_t(ended)];
  const auto it = started_.find(id);
  const uint32_t code = ProcessExitCode(it->second.get());
  // An ended process is forgotten and its handle closed, so each id can be collected once; a later
  // call skips it.
  started_.erase(it);
  return {id, static_cast<int32_t>(code)};
}

// The processors this process may run on: a program started with an affinity (start
// /affinity, a job, taskset under Wine) gets no more commands at once than it has processors.
unsigned Win32Processes::LogicalProcessors() {
  DWORD_PTR process = 0, system = 0;
  unsigned count = 0;
  // Each step clears the lowest set bit, so the loop runs once per processor: mask 1011 becomes
  // 1010, 1000, 0 and counts 3.
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
    for (; process != 0; process &= process - 1)
      ++count;
  // Reached when the mask cannot be read or is zero; the machine's processor count stands in, and
  // the result is at least 1.
  if (count == 0) {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    count = static_cast<unsigned>(info.dwNumberOfProcessors);
  }
  return count == 0 ? 1u : count;
}

}  // namespace fl
