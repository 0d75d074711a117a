#include "app/win32/main_window.h"

#include <commctrl.h>
#include <commdlg.h>
#include <windowsx.h>

#include <algorithm>
#include <iterator>

#include <vector>

#include "app/layout.h"
#include "app/win32/help_window.h"
#include "system/win32/win32_services.h"

namespace fl {
namespace {

constexpr wchar_t kMainClass[] = L"TMainForm";
constexpr wchar_t kAppClass[] = L"TApplication";

std::wstring Wide(TextView text) { return ToWide(text); }

Text WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  std::wstring buffer(size_t(length) + 1, L'\0');
  const int got = GetWindowTextW(hwnd, buffer.data(), length + 1);
  buffer.resize(size_t(got < 0 ? 0 : got));
  return FromWide(buffer);
}

// "name|pattern|name|pattern" -> the NUL-separated, double-NUL-ended form of the dialogs.
std::wstring DialogFilter(TextView filter) {
  std::wstring out = Wide(filter);
  for (wchar_t& c : out)
    if (c == L'|') c = L'\0';
  out.push_back(L'\0');
  out.push_back(L'\0');
  return out;
}

bool FileDialog(HWND owner, const FileDialogRequest& request, Text& path, bool save) {
  std::wstring filter = DialogFilter(request.filter);
  std::wstring initial = Wide(request.initial_dir);
  std::vector<wchar_t> buffer(32768, L'\0');
  const std::wstring name = Wide(request.file_name);
  if (name.size() < buffer.size()) std::copy(name.begin(), name.end(), buffer.begin());
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = DWORD(buffer.size());
  ofn.lpstrInitialDir = initial.empty() ? nullptr : initial.c_str();
  ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING;
  if (save) {
    ofn.Flags |= OFN_HIDEREADONLY | OFN_NOTESTFILECREATE;
    if (request.overwrite_prompt) ofn.Flags |= OFN_OVERWRITEPROMPT;
  }
  const BOOL ok = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
  path = ok ? FromWide(buffer.data()) : Text();
  return ok != FALSE;
}

struct ClassSpec {
  const wchar_t* name;
  DWORD style;
  DWORD ex_style;
};

ClassSpec SpecFor(ControlKind kind) {
  switch (kind) {
    case ControlKind::Button:
      return {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0};
    case ControlKind::CheckBox:
      return {L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, 0};
    case ControlKind::CheckList:
      // Owner-drawn: each item's data is its tick (0 or 1).
      return {L"LISTBOX",
              LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL |
                  WS_TABSTOP,
              WS_EX_CLIENTEDGE};
    case ControlKind::Edit:
      return {L"EDIT", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE};
    case ControlKind::ComboBox:
      return {L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0};
    case ControlKind::Label:
      return {L"STATIC", SS_LEFT | SS_NOPREFIX, 0};
    case ControlKind::GroupBox:
      return {L"BUTTON", BS_GROUPBOX, 0};
    case ControlKind::ProgressBar:
      return {PROGRESS_CLASSW, PBS_SMOOTH, 0};
  }
  return {L"STATIC", 0, 0};
}

MainWindow* FromHandle(HWND hwnd) {
  return reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

}  // namespace

// ---------------------------------------------------------------- user interface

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
  MessageBoxW(window_->Handle(), Wide(text).c_str(), Wide(kMainCaption).c_str(), flags);
}

bool Win32UserInterface::SaveFileDialog(const FileDialogRequest& request, Text& path) {
  return FileDialog(window_->Handle(), request, path, true);
}

bool Win32UserInterface::OpenFileDialog(const FileDialogRequest& request, Text& path) {
  return FileDialog(window_->Handle(), request, path, false);
}

void Win32UserInterface::SetHourglass(bool on) { window_->SetHourglass(on); }

void Win32UserInterface::EnableMainWindow(bool enabled) {
  EnableWindow(window_->Handle(), enabled ? TRUE : FALSE);
}

void Win32UserInterface::Repaint() {
  RedrawWindow(window_->Handle(), nullptr, nullptr,
               RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void Win32UserInterface::ProcessMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(int(msg.wParam));  // leave it for the main loop
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void Win32UserInterface::ShowBusy(TextView text) { busy_.Show(window_->Handle(), text); }

void Win32UserInterface::HideBusy() { busy_.Hide(); }

void Win32UserInterface::ShowHelp() { ShowHelpWindow(window_->Handle()); }

// ---------------------------------------------------------------- window

MainWindow::MainWindow(HINSTANCE instance, TMainForm& form) : instance_(instance), form_(form) {}

MainWindow::~MainWindow() {
  for (Control* c : form_.AllControls())
    c->OnStateChanged = nullptr;
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  if (app_ != nullptr) DestroyWindow(app_);
  if (font_ != nullptr) DeleteObject(font_);
  if (bold_font_ != nullptr) DeleteObject(bold_font_);
}

void MainWindow::Create() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = MainProc;
  wc.hInstance = instance_;
  wc.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(1));
  wc.hIconSm = wc.hIcon;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = kMainClass;
  RegisterClassExW(&wc);
  wc.lpfnWndProc = AppProc;
  wc.lpszClassName = kAppClass;
  RegisterClassExW(&wc);

  HDC screen = GetDC(nullptr);
  dpi_ = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  if (dpi_ <= 0) dpi_ = 96;

  const std::wstring face = Wide(kFontName);
  const int height = -MulDiv(kFontPoints, dpi_, 72);
  font_ = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                      DEFAULT_PITCH | FF_DONTCARE, face.c_str());
  bold_font_ = CreateFontW(height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_DONTCARE, face.c_str());

  // The taskbar shows this window's title; the main window is owned by it, so it gets no
  // button of its own.
  const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  app_ = CreateWindowExW(0, kAppClass, Wide(kAppTitle).c_str(),
                         WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, cx / 2, cy / 2, 0, 0,
                         nullptr, nullptr, instance_, this);
  SetWindowLongPtrW(app_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT r{0, 0, Scale(kClientWidth), Scale(kClientHeight)};
  AdjustWindowRectEx(&r, style, FALSE, 0);
  const int w = r.right - r.left, h = r.bottom - r.top;
  hwnd_ = CreateWindowExW(0, kMainClass, Wide(kMainCaption).c_str(), style, (cx - w) / 2,
                          (cy - h) / 2, w, h, app_, nullptr, instance_, this);
  if (hwnd_ == nullptr) throw LastSystemError();
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  CreateControls();
}

void MainWindow::CreateControls() {
  for (const LayoutRow& row : MainLayout()) {
    Control* control = form_.FindControl(row.id);
    if (control == nullptr) continue;
    const ClassSpec cls = SpecFor(row.kind);
    int left = 0, top = 0;
    AbsolutePlace(row, left, top);
    int height = row.height;
    if (row.kind == ControlKind::ComboBox) height += 200;  // room for the drop-down list
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS | cls.style;
    if (control->Visible()) style |= WS_VISIBLE;
    if (!control->Enabled()) style |= WS_DISABLED;
    HWND child =
        CreateWindowExW(cls.ex_style, cls.name, Wide(control->Caption()).c_str(), style,
                        Scale(left), Scale(top), Scale(row.width), Scale(height), hwnd_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(row.id)), instance_, nullptr);
    if (child == nullptr) throw LastSystemError();
    SendMessageW(child, WM_SETFONT,
                 reinterpret_cast<WPARAM>((row.style & kStyleBold) ? bold_font_ : font_), FALSE);
    children_[row.id] = child;
    if (row.kind == ControlKind::CheckList)
      SetWindowSubclass(child, CheckListProc, 0, reinterpret_cast<DWORD_PTR>(this));
    if (row.kind == ControlKind::ProgressBar) SendMessageW(child, PBM_SETSTEP, 1, 0);
    control->OnStateChanged = [this](Control& c) { Push(c); };
    Push(*control);
  }
}

// Model -> window. The syncing counter keeps the notifications this causes from being
// taken for the user's input.
void MainWindow::Push(Control& control) {
  auto it = children_.find(control.Id());
  if (it == children_.end()) return;
  HWND h = it->second;
  ++syncing_;
  if (bool(IsWindowEnabled(h)) != control.Enabled()) EnableWindow(h, control.Enabled());
  const bool shown = (GetWindowLongW(h, GWL_STYLE) & WS_VISIBLE) != 0;
  if (shown != control.Visible()) ShowWindow(h, control.Visible() ? SW_SHOWNA : SW_HIDE);
  switch (control.Kind()) {
    case ControlKind::CheckBox: {
      auto& box = static_cast<TCheckBox&>(control);
      if (WindowText(h) != box.Caption()) SetWindowTextW(h, Wide(box.Caption()).c_str());
      SendMessageW(h, BM_SETCHECK, box.Checked() ? BST_CHECKED : BST_UNCHECKED, 0);
      break;
    }
    case ControlKind::Edit: {
      auto& edit = static_cast<TEdit&>(control);
      if (WindowText(h) != edit.GetText()) SetWindowTextW(h, Wide(edit.GetText()).c_str());
      break;
    }
    case ControlKind::CheckList: {
      auto& list = static_cast<TCheckListBox&>(control);
      if (size_t(SendMessageW(h, LB_GETCOUNT, 0, 0)) != list.Count()) {
        SendMessageW(h, LB_RESETCONTENT, 0, 0);
        for (size_t i = 0; i < list.Count(); ++i)
          SendMessageW(h, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(list.Item(i)).c_str()));
      }
      for (size_t i = 0; i < list.Count(); ++i) {
        const LRESULT tick = list.ItemChecked(i) ? 1 : 0;
        if (SendMessageW(h, LB_GETITEMDATA, i, 0) == tick) continue;
        SendMessageW(h, LB_SETITEMDATA, i, tick);
        RECT r;
        if (SendMessageW(h, LB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r)) != LB_ERR)
          InvalidateRect(h, &r, FALSE);
      }
      InvalidateRect(h, nullptr, FALSE);  // the enabled state changes how items look
      break;
    }
    case ControlKind::ComboBox: {
      auto& combo = static_cast<TComboBox&>(control);
      if (size_t(SendMessageW(h, CB_GETCOUNT, 0, 0)) != combo.Count()) {
        SendMessageW(h, CB_RESETCONTENT, 0, 0);
        for (size_t i = 0; i < combo.Count(); ++i)
          SendMessageW(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(combo.Item(i)).c_str()));
      }
      SendMessageW(h, CB_SETCURSEL, WPARAM(combo.ItemIndex()), 0);
      break;
    }
    case ControlKind::ProgressBar: {
      auto& bar = static_cast<TProgressBar&>(control);
      SendMessageW(h, PBM_SETRANGE32, 0, bar.Max());
      SendMessageW(h, PBM_SETPOS, WPARAM(bar.Position()), 0);
      break;
    }
    default:
      if (WindowText(h) != control.Caption()) SetWindowTextW(h, Wide(control.Caption()).c_str());
      break;
  }
  --syncing_;
}

void MainWindow::Show(int show_command) {
  ShowWindow(app_, SW_SHOWNOACTIVATE);
  ShowWindow(hwnd_, show_command);
  UpdateWindow(hwnd_);
}

void MainWindow::SetHourglass(bool on) {
  hourglass_ = on;
  SetCursor(LoadCursorW(nullptr, on ? IDC_WAIT : IDC_ARROW));
}

void MainWindow::ShowError(const std::exception& e) {
  Text text;
  if (auto* se = dynamic_cast<const SystemError*>(&e))
    text = se->Message();
  else
    text = FromUtf8(e.what());
  MessageBoxW(hwnd_, Wide(text).c_str(), Wide(kMainCaption).c_str(), MB_OK | MB_ICONERROR);
}

// What escapes a handler is shown, never let through the system's frames.
template <typename F>
void MainWindow::Guarded(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    ShowError(e);
  } catch (...) {
    ShowError(std::runtime_error("Unknown error"));
  }
}

// Window -> model.
void MainWindow::OnCommand(int id, int code, HWND child) {
  if (syncing_ > 0 || child == nullptr) return;
  Control* control = form_.FindControl(id);
  if (control == nullptr) return;
  switch (control->Kind()) {
    case ControlKind::Button:
      if (code == BN_CLICKED) Guarded([&] { static_cast<TButton*>(control)->Click(); });
      break;
    case ControlKind::CheckBox:
      if (code == BN_CLICKED) {
        const bool checked = SendMessageW(child, BM_GETCHECK, 0, 0) == BST_CHECKED;
        Guarded([&] { static_cast<TCheckBox*>(control)->SetChecked(checked); });
      }
      break;
    case ControlKind::Edit:
      if (code == EN_CHANGE) {
        const Text text = WindowText(child);
        Guarded([&] { static_cast<TEdit*>(control)->SetText(text); });
      }
      break;
    case ControlKind::ComboBox:
      if (code == CBN_SELCHANGE) {
        const int index = int(SendMessageW(child, CB_GETCURSEL, 0, 0));
        Guarded([&] { static_cast<TComboBox*>(control)->SetItemIndex(index); });
      }
      break;
    default:
      break;
  }
}

// A click on an item's box or a space on the current item flips its tick.
void MainWindow::ToggleItem(int id, int index) {
  Control* control = form_.FindControl(id);
  if (control == nullptr || control->Kind() != ControlKind::CheckList || !control->Enabled())
    return;
  auto* list = static_cast<TCheckListBox*>(control);
  if (index < 0 || size_t(index) >= list->Count()) return;
  Guarded([&] { list->SetItemChecked(size_t(index), !list->ItemChecked(size_t(index))); });
}

void MainWindow::DrawCheckItem(const DRAWITEMSTRUCT& item) {
  if (item.itemID == UINT(-1)) return;
  HDC dc = item.hDC;
  RECT r = item.rcItem;
  const bool enabled = IsWindowEnabled(item.hwndItem) != FALSE;
  const bool selected = (item.itemState & ODS_SELECTED) != 0 && enabled;
  FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
  const int box = r.bottom - r.top;
  RECT check{r.left + 1, r.top + 1, r.left + box - 1, r.bottom - 1};
  UINT state = DFCS_BUTTONCHECK | DFCS_FLAT;
  if (item.itemData != 0) state |= DFCS_CHECKED;
  if (!enabled) state |= DFCS_INACTIVE;
  DrawFrameControl(dc, &check, DFC_BUTTON, state);
  RECT text = r;
  text.left += box + Scale(2);
  wchar_t buffer[256] = {};
  const LRESULT length = SendMessageW(item.hwndItem, LB_GETTEXTLEN, item.itemID, 0);
  if (length >= 0 && length < LRESULT(std::size(buffer)))
    SendMessageW(item.hwndItem, LB_GETTEXT, item.itemID, reinterpret_cast<LPARAM>(buffer));
  SIZE extent{};
  GetTextExtentPoint32W(dc, buffer, int(wcslen(buffer)), &extent);
  RECT back{text.left, r.top, std::min<LONG>(r.right, text.left + extent.cx + Scale(4)), r.bottom};
  if (selected) FillRect(dc, &back, GetSysColorBrush(COLOR_HIGHLIGHT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(!enabled   ? COLOR_GRAYTEXT
                               : selected ? COLOR_HIGHLIGHTTEXT
                                          : COLOR_WINDOWTEXT));
  text.left += Scale(2);
  DrawTextW(dc, buffer, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
  if ((item.itemState & ODS_FOCUS) != 0 && enabled) DrawFocusRect(dc, &back);
}

LRESULT CALLBACK MainWindow::CheckListProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                           DWORD_PTR data) {
  auto* self = reinterpret_cast<MainWindow*>(data);
  const int id = GetDlgCtrlID(hwnd);
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const LRESULT hit = SendMessageW(hwnd, LB_ITEMFROMPOINT, 0, lp);
      const int index = LOWORD(hit);
      const bool outside = HIWORD(hit) != 0;
      const LRESULT result = DefSubclassProc(hwnd, msg, wp, lp);
      const int box = self->Scale(kListItemHeight);
      if (!outside && (GET_X_LPARAM(lp) < box || msg == WM_LBUTTONDBLCLK))
        self->ToggleItem(id, index);
      return result;
    }
    case WM_KEYDOWN:
      if (wp == VK_SPACE) {
        self->ToggleItem(id, int(SendMessageW(hwnd, LB_GETCURSEL, 0, 0)));
        return 0;
      }
      break;
    case WM_CHAR:
      if (wp == L' ') return 0;
      break;
    default:
      break;
  }
  return DefSubclassProc(hwnd, msg, wp, lp);
}

LRESULT MainWindow::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      OnCommand(LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp));
      return 0;
    case WM_MEASUREITEM: {
      auto& measure = *reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
      const LayoutRow* row = FindLayoutRow(int(measure.CtlID));
      if (row != nullptr && row->kind == ControlKind::CheckList) {
        measure.itemHeight = UINT(Scale(kListItemHeight));
        return TRUE;
      }
      break;
    }
    case WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
      if (item.CtlType == ODT_LISTBOX) {
        SelectObject(item.hDC, font_);
        DrawCheckItem(item);
        return TRUE;
      }
      break;
    }
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wp);
      const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lp));
      const LayoutRow* row = FindLayoutRow(id);
      SetBkMode(dc, TRANSPARENT);
      if (row != nullptr && (row->style & kStyleBlueText)) SetTextColor(dc, RGB(0, 0, 255));
      if (row != nullptr && (row->style & kStyleRedText)) SetTextColor(dc, RGB(232, 0, 0));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_SETCURSOR:
      if (hourglass_) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_SYSCOMMAND:
      // Minimising goes through the application window, which owns the taskbar button.
      if ((wp & 0xFFF0) == SC_MINIMIZE) {
        ShowWindow(app_, SW_MINIMIZE);
        return 0;
      }
      break;
    case WM_CLOSE:
      DestroyWindow(hwnd_);
      return 0;
    case WM_DESTROY:
      Guarded([&] { form_.FormDestroy(); });
      hwnd_ = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, msg, wp, lp);
}

LRESULT CALLBACK MainWindow::MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  MainWindow* self = FromHandle(hwnd);
  if (self == nullptr || self->hwnd_ != hwnd) return DefWindowProcW(hwnd, msg, wp, lp);
  return self->Handle(msg, wp, lp);
}

LRESULT CALLBACK MainWindow::AppProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  MainWindow* self = FromHandle(hwnd);
  if (self != nullptr && self->app_ == hwnd) {
    switch (msg) {
      case WM_ACTIVATE:
        // Clicking the taskbar button brings the main window forward.
        if (LOWORD(wp) != WA_INACTIVE && self->hwnd_ != nullptr && !IsIconic(hwnd)) {
          SetActiveWindow(self->hwnd_);
          return 0;
        }
        break;
      case WM_SYSCOMMAND:
        if ((wp & 0xFFF0) == SC_RESTORE) {
          ShowWindow(hwnd, SW_RESTORE);
          if (self->hwnd_ != nullptr) SetActiveWindow(self->hwnd_);
          return 0;
        }
        break;
      case WM_CLOSE:
        if (self->hwnd_ != nullptr) PostMessageW(self->hwnd_, WM_CLOSE, 0, 0);
        return 0;
      default:
        break;
    }
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace fl
