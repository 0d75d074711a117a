// The Win32 binding of the main window: creates one child window per layout row, mirrors
// the control objects onto them and turns notifications back into the objects' events.
#pragma once

// First, so that the seam sees the Windows names it needs undefined.
#include "system/win32/win32_services.h"

#include <commctrl.h>

#include <map>
#include <vector>

#include "app/main_form.h"
#include "app/win32/busy_window.h"

namespace fl {

class MainWindow;

// The feedback the procedures need, shown on the main window.
class Win32UserInterface : public UserInterface {
 public:
  // The window is made after the form that uses this interface; it is set before use.
  void SetWindow(MainWindow* window) { window_ = window; }
  void ShowMessage(TextView text, MessageIcon icon) override;
  bool SaveFileDialog(const FileDialogRequest& request, Text& path) override;
  bool OpenFileDialog(const FileDialogRequest& request, Text& path) override;
  void SetHourglass(bool on) override;
  void EnableMainWindow(bool enabled) override;
  void Repaint() override;
  void ProcessMessages() override;
  void ShowBusy(TextView text) override;
  void HideBusy() override;
  void ShowHelp() override;

 private:
  MainWindow* window_ = nullptr;
  BusySlot busy_;
};

class MainWindow {
 public:
  MainWindow(HINSTANCE instance, TMainForm& form);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Creates the hidden application window and the main window with all its controls.
  void Create();
  void Show(int show_command);
  HWND Handle() const { return hwnd_; }
  bool Hourglass() const { return hourglass_; }
  void SetHourglass(bool on);
  // Shows what escaped a handler, titled with the window caption.
  void ShowError(const std::exception& e);

 private:
  static LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK AppProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
  void CreateControls();
  void Push(Control& control);
  void OnCommand(int id, int code, HWND child);
  void ToggleItem(int id, int index);
  void DrawCheckItem(const DRAWITEMSTRUCT& item);
  static LRESULT CALLBACK CheckListProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                        DWORD_PTR data);
  template <typename F>
  void Guarded(F&& f);
  int Scale(int value) const { return MulDiv(value, dpi_, 96); }

  HINSTANCE instance_;
  TMainForm& form_;
  HWND app_ = nullptr;
  HWND hwnd_ = nullptr;
  HFONT font_ = nullptr;
  HFONT bold_font_ = nullptr;
  int dpi_ = 96;
  bool hourglass_ = false;
  int syncing_ = 0;  // >0 while the binding itself writes to a control
  std::map<int, HWND> children_;
};

}  // namespace fl
