#include "app/win32/user_interface.h"

#include "app/layout.h"
#include "app/win32/file_dialogs.h"
#include "app/win32/help_window.h"
#include "app/win32/main_window.h"
#include "system/win32/win32_pump.h"

namespace fl {

HWND Win32UserInterface::Owner() const { return window_->Handle(); }

void Win32UserInterface::ShowMessage(TextView text, MessageIcon icon) {
  UINT flags = MB_OK;
  switch (icon) {
    case MessageIcon::Information:
      flags |= MB_ICONINFORMATION;
      break;
    case MessageIcon::Error:
      flags |= MB_ICONERROR;
      break;
  }
  MessageBoxW(Owner(), ToWide(text).c_str(), ToWide(kMainCaption).c_str(), flags);
}

bool Win32UserInterface::Ask(TextView text, Question kind) {
  // No is the default: Enter or a hurried click destroys nothing.
  const bool yes_no = kind != Question::RetryCancel;
  // A RetryCancel box keeps its first button as default, so Enter there means Retry.
  const UINT flags =
      yes_no ? MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 : MB_RETRYCANCEL | MB_ICONWARNING;
  const int answer =
      MessageBoxW(Owner(), ToWide(text).c_str(), ToWide(kMainCaption).c_str(), flags);
  // No, Cancel and the 0 of a box that could not be shown all become false.
  return answer == (yes_no ? IDYES : IDRETRY);
}

Answer Win32UserInterface::AskYesNoCancel(TextView text) {
  const int answer = MessageBoxW(Owner(), ToWide(text).c_str(), ToWide(kMainCaption).c_str(),
                                 MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON3);
  return answer == IDYES ? Answer::Yes : answer == IDNO ? Answer::No : Answer::Cancel;
}

bool Win32UserInterface::SaveFileDialog(const FileDialogRequest& request, Text& path) {
  return ShowFileDialog(Owner(), request, FileDialogKind::Save, path);
}

bool Win32UserInterface::OpenFileDialog(const FileDialogRequest& request, Text& path) {
  return ShowFileDialog(Owner(), request, FileDialogKind::Open, path);
}

void Win32UserInterface::SetHourglass(bool on) { window_->SetHourglass(on); }

void Win32UserInterface::EnableMainWindow(bool enabled) {
  EnableWindow(Owner(), enabled ? TRUE : FALSE);
}

// RDW_UPDATENOW paints before the call returns, so the window is current even when the caller goes
// on working without pumping messages.
void Win32UserInterface::Repaint() {
  RedrawWindow(Owner(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void Win32UserInterface::ProcessMessages() {
  PumpWait pending;
  pending.timeout_ms = 0;
  PumpMessages(pending);
}

void Win32UserInterface::ShowBusy(TextView text) { busy_.Show(Owner(), text); }

void Win32UserInterface::HideBusy() { busy_.Hide(); }

void Win32UserInterface::ShowHelp() { ShowHelpWindow(Owner()); }

}  // namespace fl
