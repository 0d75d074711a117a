// The feedback the procedures need, shown on the main window: messages, the file dialogs,
// the hourglass, the busy and help windows.
#pragma once

#include "app/win32/busy_window.h"
#include "system/win32/win32_services.h"

namespace fl {

class MainWindow;

class Win32UserInterface : public UserInterface {
 public:
  // The window is made after the form that uses this interface; it is set before use.
  void SetWindow(MainWindow* window) { window_ = window; }
  void ShowMessage(TextView text, MessageIcon icon) override;
  bool Ask(TextView text, Question kind) override;
  Answer AskYesNoCancel(TextView text) override;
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
  HWND Owner() const;

  MainWindow* window_ = nullptr;
  BusySlot busy_;
};

}  // namespace fl
