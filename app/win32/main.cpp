// Program start. Without arguments the main window is the only window made at start;
// closing it ends the program, and nothing is saved at exit. With arguments the program
// runs unattended: no window at all, the texts go to the parent's console, and the exit
// code tells how the run ended.
#include "app/win32/main_window.h"
#include "app/win32/user_interface.h"

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include "app/layout.h"
#include "app/unattended.h"
#include "app/win32/console.h"
#include "system/win32/system_library.h"

namespace {

// The loader calls the exe's TLS callbacks before its entry point, so this runs ahead of
// the C runtime's start-up, every static constructor and wWinMain: no library can be
// loaded by name from the program's folder before the search is restricted.
void NTAPI RestrictLibrariesFirst(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_PROCESS_ATTACH) fl::RestrictLibrarySearch();
}

}  // namespace

// .CRT$XLB sorts ahead of the C runtime's own callbacks (.CRT$XLC and later).
#if defined(_MSC_VER)
#pragma comment(linker, "/INCLUDE:__tls_used")
#pragma comment(linker, "/INCLUDE:_fl_restrict_libraries_first")
#pragma section(".CRT$XLB", read)
extern "C" __declspec(allocate(".CRT$XLB")) const PIMAGE_TLS_CALLBACK fl_restrict_libraries_first =
    RestrictLibrariesFirst;
#else
extern "C" __attribute__((section(".CRT$XLB"), used))
const PIMAGE_TLS_CALLBACK fl_restrict_libraries_first = RestrictLibrariesFirst;
#endif

namespace {

std::vector<fl::Text> Arguments() {
  std::vector<fl::Text> args;
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return args;
  for (int i = 1; i < argc; ++i)
    args.push_back(fl::FromWide(argv[i]));
  LocalFree(argv);
  return args;
}

int Unattended(const std::vector<fl::Text>& args) {
  fl::ParentConsole console;
  fl::UnattendedInterface ui([&console](fl::TextView text) { console.Write(text); });
  const fl::ParsedCommandLine parsed = fl::ParseCommandLine(args, fl::WindowFacts());
  if (!parsed.valid) {
    ui.Say(parsed.error + u"\n未做任何更改。用 fernlight.exe /? 查看用法。");
    return fl::kExitInvalidCommandLine;
  }
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  int code = fl::kExitFatal;
  {
    fl::Win32Registry registry;
    fl::Win32FileSystem files;
    fl::Win32Processes processes;
    fl::Win32Shell shell;
    fl::Win32Environment env;
    fl::Services sv{registry, files, processes, shell, env, ui};
    code = fl::RunUnattended(sv, ui, parsed.line);
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return code;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int show) {
  if (const std::vector<fl::Text> args = Arguments(); !args.empty()) return Unattended(args);
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES |
                                            ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&icc);
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  int exit_code = 0;
  {
    fl::Win32Registry registry;
    fl::Win32FileSystem files;
    fl::Win32Processes processes;
    fl::Win32Shell shell;
    fl::Win32Environment env;
    fl::Win32UserInterface ui;
    fl::TMainForm form(fl::Services{registry, files, processes, shell, env, ui});
    fl::MainWindow window(instance, form);
    ui.SetWindow(&window);

    try {
      window.Create();
      shell.SetOwner(window.Handle());
      form.OnClose = [&window] { PostMessageW(window.Handle(), WM_CLOSE, 0, 0); };
      form.FormCreate();
    } catch (const fl::Error& e) {
      window.ShowError(e.Message());
      return 1;
    } catch (const std::exception& e) {
      window.ShowError(fl::FromUtf8(e.what()));
      return 1;
    }
    window.Show(show);
    try {
      form.FormShow();
    } catch (const fl::Error& e) {
      window.ShowError(e.Message());
    }

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN && window.TakeEnter(msg.hwnd))
        continue;
      if (IsDialogMessageW(window.Handle(), &msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    exit_code = int(msg.wParam);
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return exit_code;
}
