// The programs running on the machine, with the paths of their executables.
#include "system/win32/win32_services.h"

#include <tlhelp32.h>

#include "system/win32/win32_handles.h"

namespace fl {

std::vector<RunningProgram> Win32Processes::RunningPrograms() {
  const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) throw LastSystemError();
  std::vector<RunningProgram> programs;
  const DWORD own = GetCurrentProcessId();
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ProcessID == own || entry.th32ProcessID == 0) continue;
    RunningProgram program{entry.th32ProcessID, FromWide(entry.szExeFile)};
    // The snapshot names the file only; the full path needs the process itself, which a
    // 32-bit program may ask of a 64-bit one too.
    const UniqueHandle process(
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
    if (process) {
      std::wstring path(32768, L'\0');
      DWORD size = DWORD(path.size());
      if (QueryFullProcessImageNameW(process.get(), 0, path.data(), &size))
        program.image = FromWide(std::wstring_view(path.data(), size));
    }
    programs.push_back(std::move(program));
  }
  return programs;
}

}  // namespace fl
