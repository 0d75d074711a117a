// Program start: the main window is the only window made at start; closing it ends the
// program. Nothing is saved at exit. One argument is known, /capture: it writes the
// registry image of the installed IDE the program stands in, with messages only, and no
// window; any other command line starts the window as usual.
#include "app/win32/main_window.h"
#include "app/win32/user_interface.h"

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include "app/layout.h"
#include "capture/capture.h"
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

// Messages without a main window, for the capture.
class MessageOnlyInterface : public fl::UserInterface {
 public:
  void ShowMessage(fl::TextView text, fl::MessageIcon icon) override {
    const UINT kind = icon == fl::MessageIcon::Error ? MB_ICONERROR : MB_ICONINFORMATION;
    MessageBoxW(nullptr, fl::ToWide(text).c_str(), fl::ToWide(fl::kMainCaption).c_str(),
                MB_OK | MB_SETFOREGROUND | kind);
  }
  bool SaveFileDialog(const fl::FileDialogRequest&, fl::Text&) override { return false; }
  bool OpenFileDialog(const fl::FileDialogRequest&, fl::Text&) override { return false; }
  void SetHourglass(bool) override {}
  void EnableMainWindow(bool) override {}
  void Repaint() override {}
  void ProcessMessages() override {}
  void ShowBusy(fl::TextView) override {}
  void HideBusy() override {}
  void ShowHelp() override {}
};

bool CaptureRequested() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return false;
  const bool capture =
      argc == 2 && (_wcsicmp(argv[1], L"/capture") == 0 || _wcsicmp(argv[1], L"-capture") == 0);
  LocalFree(argv);
  return capture;
}

int Capture() {
  fl::Win32Registry registry;
  fl::Win32FileSystem files;
  fl::Win32Processes processes;
  fl::Win32Shell shell;
  fl::Win32Environment env;
  MessageOnlyInterface ui;
  fl::Services sv{registry, files, processes, shell, env, ui};
  try {
    return fl::CaptureInstalledImage(sv).written ? 0 : 1;
  } catch (const fl::SystemError& e) {
    ui.ShowMessage(u"捕获注册表映像失败：\n" + e.Message(), fl::MessageIcon::Error);
  } catch (const std::exception& e) {
    ui.ShowMessage(u"捕获注册表映像失败：\n" + fl::FromUtf8(e.what()), fl::MessageIcon::Error);
  }
  return 2;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int show) {
  if (CaptureRequested()) return Capture();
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
    } catch (const std::exception& e) {
      window.ShowError(e);
      return 1;
    }
    window.Show(show);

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
