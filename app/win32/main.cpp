// Program start: the main window is the only window made at start; closing it ends the
// program. No command-line arguments are read and nothing is saved at exit.
#include "app/win32/main_window.h"
#include "app/win32/user_interface.h"

#include <commctrl.h>
#include <objbase.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int show) {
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
      if (IsDialogMessageW(window.Handle(), &msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    exit_code = int(msg.wParam);
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return exit_code;
}
