// The Win32 binding of the main window: creates one child window per layout row, mirrors
// the control objects onto them and turns notifications back into the objects' events.
// The window is laid out at the DPI of its monitor, or smaller where it would not fit the
// monitor's work area, and again when the DPI changes.
#pragma once

#include <map>

#include "app/main_form.h"
#include "app/win32/check_list.h"
#include "app/win32/form_support.h"
#include "app/win32/user_interface.h"

namespace fl {

class MainWindow;

// The hidden window that owns the task-bar button (TApplication), so that the main window
// has none of its own.
class ApplicationWindow {
 public:
  explicit ApplicationWindow(MainWindow& main) : main_(main) {}
  ~ApplicationWindow();
  ApplicationWindow(const ApplicationWindow&) = delete;
  ApplicationWindow& operator=(const ApplicationWindow&) = delete;

  void Create(HINSTANCE instance);
  HWND Handle() const { return hwnd_; }

 private:
  friend LRESULT CALLBACK fl::ObjectWindowProc<ApplicationWindow>(HWND, UINT, WPARAM, LPARAM);
  LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
  void Detached() {}

  MainWindow& main_;
  HWND hwnd_ = nullptr;
};

class MainWindow {
 public:
  MainWindow(HINSTANCE instance, TMainForm& form);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Creates the hidden application window and the main window with all its controls.
  void Create();
  // Shows the window with the keyboard focus on ButtonGreen.
  void Show(int show_command);
  HWND Handle() const { return hwnd_; }
  void SetHourglass(bool on);
  // Shows what escaped a handler, titled with the window caption.
  void ShowError(TextView text);
  // A key press of Enter for target, taken before the dialog keys are: a push button with
  // the focus is clicked; anywhere else in the window Enter does nothing (no button is the
  // window's default). False when the window's controls do not handle it (an open
  // drop-down list closes with it).
  bool TakeEnter(HWND target);

 private:
  friend LRESULT CALLBACK fl::ObjectWindowProc<MainWindow>(HWND, UINT, WPARAM, LPARAM);
  friend class ApplicationWindow;
  LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
  void Detached();
  void CreateControls();
  // Fonts, places and list item heights at a scale (96 = 100 %).
  void ApplyScale(int scale);
  SIZE Frame() const;
  // The scale at which the window fits the work area at dpi_.
  int ScaleFor(const RECT& work_area) const;
  // The outer size that gives the layout's client area at the current scale.
  SIZE WindowSize() const;
  // Sizes the window to WindowSize and moves it as near (x, y) as lies inside the area.
  void PlaceInside(const RECT& work, LONG x, LONG y);
  void OnDpiChanged(int dpi, const RECT& suggested);
  void Push(Control& control);
  void OnCommand(int id, int code, HWND child);
  void ToggleItem(int id, int index);
  static LRESULT CALLBACK CheckListProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                        DWORD_PTR data);
  template <typename F>
  void Guarded(F&& f);
  int Scale(int value) const { return MulDiv(value, scale_, 96); }

  HINSTANCE instance_;
  TMainForm& form_;
  ApplicationWindow app_{*this};
  HWND hwnd_ = nullptr;
  FontHandle font_;
  CheckBoxTheme theme_;
  int dpi_ = 96;    // of the window's monitor
  int scale_ = 96;  // the controls' scale: dpi_, or less where the window would not fit
  bool hourglass_ = false;
  int syncing_ = 0;       // >0 while the binding itself writes to a control
  HWND focus_ = nullptr;  // the control that had the focus when the window was deactivated
  std::map<int, HWND> children_;
};

}  // namespace fl
