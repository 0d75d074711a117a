#include "app/win32/main_window.h"

#include <commctrl.h>
#include <windowsx.h>

#include <string>
#include <utility>

#include "app/layout.h"
#include "system/protected_folder.h"

namespace fl {
namespace {

constexpr wchar_t kMainClass[] = L"TMainForm";
constexpr wchar_t kAppClass[] = L"TApplication";
// Has neither a sizing border nor a maximise box, so the user cannot resize the window. Frame
// passes the same style to OuterSize, so the estimate made before creation matches the window that
// is then created.
constexpr DWORD kMainStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

std::wstring Wide(TextView text) { return ToWide(text); }

// The buffer has one place more than the reported length, for the terminator. The length can be
// larger than the real text, so the result is cut to the count actually copied; an empty window
// text gives 0 and an empty result.
Text WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  std::wstring buffer(size_t(length) + 1, L'\0');
  const int got = GetWindowTextW(hwnd, buffer.data(), length + 1);
  buffer.resize(size_t(got < 0 ? 0 : got));
  return FromWide(buffer);
}

struct WindowClassOf {
  const wchar_t* name;
  DWORD style;
  DWORD ex_style;
};

// These are only the parts that differ by kind; CreateControls adds the child, visible and
// disabled styles. Kinds without WS_TABSTOP are passed over by the Tab key.
WindowClassOf WindowClassFor(ControlKind kind) {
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
      // SS_NOPREFIX shows an ampersand in the caption as it is instead of underlining the next
      // letter.
      return {L"STATIC", SS_LEFT | SS_NOPREFIX, 0};
    case ControlKind::GroupBox:
      return {L"BUTTON", BS_GROUPBOX, 0};
    case ControlKind::ProgressBar:
      return {PROGRESS_CLASSW, PBS_SMOOTH, 0};
  }
  return {L"STATIC", 0, 0};
}

// The extra 200 are layout units, added before scaling: a combo box row of height 20 asks for
// Scale(220). The closed field keeps its own height; only the drop-down part uses the rest.
int RowHeight(const LayoutRow& row) {
  // A drop-down list's height includes its list.
  return row.kind == ControlKind::ComboBox ? row.height + 200 : row.height;
}

// Gives a list box or combo box the control's items when it holds another number of them;
// count, reset and add are its messages for that.
void PushItems(HWND h, const ListControl& list, UINT count, UINT reset, UINT add) {
  // Leaving an equal count alone matters because a reset also drops the selection, the scroll
  // position and the item data that holds the ticks.
  if (size_t(SendMessageW(h, count, 0, 0)) == list.Count()) return;
  SendMessageW(h, reset, 0, 0);
  for (size_t i = 0; i < list.Count(); ++i)
    SendMessageW(h, add, 0, reinterpret_cast<LPARAM>(Wide(list.Item(i)).c_str()));
}

}  // namespace

// ---------------------------------------------------------------- application window

ApplicationWindow::~ApplicationWindow() {
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

// Makes a window of no size at the middle of the screen, at 960,540 on a 1920 by 1080 screen. It
// stays hidden until MainWindow::Show, and serves as owner of the main window and as its taskbar
// button.
void ApplicationWindow::Create(HINSTANCE instance) {
  const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  if (CreateWindowExW(0, kAppClass, Wide(kAppTitle).c_str(),
                      WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, cx / 2, cy / 2, 0, 0,
                      nullptr, nullptr, instance, this) == nullptr)
    throw LastSystemError();
}

LRESULT ApplicationWindow::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  HWND main = main_.Handle();
  switch (msg) {
    case WM_ACTIVATE:
      // Clicking the taskbar button brings the main window forward.
      if (LOWORD(wp) != WA_INACTIVE && main != nullptr && !IsIconic(hwnd_)) {
        SetActiveWindow(main);
        return 0;
      }
      break;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of the command internally, so they are masked off before
      // comparing.
      if ((wp & 0xFFF0) == SC_RESTORE) {
        ShowWindow(hwnd_, SW_RESTORE);
        if (main != nullptr) SetActiveWindow(main);
        return 0;
      }
      break;
    case WM_CLOSE:
      // Closing from the taskbar takes the same path as closing the main window. Returning 0 keeps
      // the default handling from destroying this window first, which would take the owned main
      // window with it.
      if (main != nullptr) PostMessageW(main, WM_CLOSE, 0, 0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, msg, wp, lp);
}

// ---------------------------------------------------------------- main window

MainWindow::MainWindow(HINSTANCE instance, TMainForm& form) : instance_(instance), form_(form) {}

MainWindow::~MainWindow() {
  // The callbacks capture this window, while the form outlives it in wWinMain. They are cleared
  // before DestroyWindow, so changes made by FormDestroy during that call no longer come back to
  // Push.
  for (Control* c : form_.AllControls())
    c->OnStateChanged = nullptr;
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

void MainWindow::Create() {
  HICON icon = LoadIconW(instance_, MAKEINTRESOURCEW(1));
  RegisterObjectClass<MainWindow>(kMainClass, icon);
  RegisterObjectClass<ApplicationWindow>(kAppClass, icon);
  // Must exist before the main window is created, since its handle is passed there as the owner.
  app_.Create(instance_);

  // Centred in the work area of the primary monitor, at its DPI or as much of it as fits.
  HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  const RECT work = WorkArea(monitor);
  // Set before ScaleFor, which reads dpi_ both directly and through Frame.
  dpi_ = MonitorDpi(monitor);
  scale_ = ScaleFor(work);
  SIZE size = WindowSize();
  if (CreateWindowExW(0, kMainClass, Wide(kMainCaption).c_str(), kMainStyle, work.left, work.top,
                      size.cx, size.cy, app_.Handle(), nullptr, instance_, this) == nullptr)
    throw LastSystemError();
  // Again with the frame the system really draws.
  scale_ = ScaleFor(work);
  font_ = CreateFormFont(scale_);
  theme_.Open(hwnd_);
  CreateControls();
  size = WindowSize();
  PlaceInside(work, work.left + (work.right - work.left - size.cx) / 2,
              work.top + (work.bottom - work.top - size.cy) / 2);
}

// What border and caption add to the client area: measured once the window exists.
SIZE MainWindow::Frame() const {
  // A client rectangle starts at 0,0, so its right and bottom are its size. An outer size of 816
  // by 639 around a client area of 800 by 600 gives a frame of 16 by 39.
  RECT client{}, outer{};
  if (hwnd_ != nullptr && GetClientRect(hwnd_, &client) && GetWindowRect(hwnd_, &outer))
    return SIZE{outer.right - outer.left - client.right, outer.bottom - outer.top - client.bottom};
  return OuterSize(0, 0, kMainStyle, 0, dpi_);
}

int MainWindow::ScaleFor(const RECT& work_area) const {
  const SIZE frame = Frame();
  return FitScale(dpi_, frame.cx, frame.cy, work_area.right - work_area.left,
                  work_area.bottom - work_area.top);
}

// Only the client area is scaled; the frame is already in pixels.
SIZE MainWindow::WindowSize() const {
  const SIZE frame = Frame();
  return SIZE{Scale(kClientWidth) + frame.cx, Scale(kClientHeight) + frame.cy};
}

// The size comes from the current scale_, so callers set that first. KeepInside may move the
// wanted corner to fit the work area.
void MainWindow::PlaceInside(const RECT& work, LONG x, LONG y) {
  const SIZE size = WindowSize();
  const POINT at = KeepInside(work, x, y, size.cx, size.cy);
  SetWindowPos(hwnd_, nullptr, at.x, at.y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Created in the order of the layout table, which is therefore the tab order.
void MainWindow::CreateControls() {
  for (const LayoutRow& row : MainLayout()) {
    Control* control = form_.FindControl(row.id);
    // A row without a control gets no entry in children_, and ApplyScale and Push skip it for that
    // reason.
    if (control == nullptr) continue;
    const WindowClassOf cls = WindowClassFor(row.kind);
    int left = 0, top = 0;
    AbsolutePlace(row, left, top);
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS | cls.style;
    if (control->Visible()) style |= WS_VISIBLE;
    if (!control->Enabled()) style |= WS_DISABLED;
    // For a child window the menu parameter carries the control id, by which WM_COMMAND,
    // WM_MEASUREITEM and the colour message find the control or its layout row again.
    HWND child =
        CreateWindowExW(cls.ex_style, cls.name, Wide(control->Caption()).c_str(), style,
                        Scale(left), Scale(top), Scale(row.width), Scale(RowHeight(row)), hwnd_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(row.id)), instance_, nullptr);
    if (child == nullptr) throw LastSystemError();
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    // Stored before the first Push below, which looks the window up here and would otherwise do
    // nothing.
    children_[row.id] = child;
    if (row.kind == ControlKind::CheckList)
      SetWindowSubclass(child, CheckListProc, 0, reinterpret_cast<DWORD_PTR>(this));
    if (row.kind == ControlKind::ProgressBar) SendMessageW(child, PBM_SETSTEP, 1, 0);
    // Hooked up before the first push, which brings over what creation could not set, such as list
    // items, ticks and the progress position.
    control->OnStateChanged = [this](Control& c) { Push(c); };
    Push(*control);
  }
}

void MainWindow::ApplyScale(int scale) {
  scale_ = scale;
  // The old font goes once no control uses it any more.
  const FontHandle old = std::move(font_);
  font_ = CreateFormFont(scale_);
  for (const LayoutRow& row : MainLayout()) {
    auto it = children_.find(row.id);
    if (it == children_.end()) continue;
    int left = 0, top = 0;
    AbsolutePlace(row, left, top);
    SendMessageW(it->second, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    // An owner-drawn list with fixed item height asks for it through WM_MEASUREITEM only while it
    // is created, so a later scale has to be set by message.
    if (row.kind == ControlKind::CheckList)
      SendMessageW(it->second, LB_SETITEMHEIGHT, 0, Scale(kListItemHeight));
    SetWindowPos(it->second, nullptr, Scale(left), Scale(top), Scale(row.width),
                 Scale(RowHeight(row)), SWP_NOZORDER | SWP_NOACTIVATE);
  }
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// The suggested rectangle places the window on its new monitor; the size is the window's
// own at the new DPI, fitted to that monitor's work area.
void MainWindow::OnDpiChanged(int dpi, const RECT& suggested) {
  // Taken from the suggested rectangle, because the window itself may still lie mostly on the old
  // monitor.
  const RECT work = WorkArea(MonitorFromRect(&suggested, MONITOR_DEFAULTTONEAREST));
  dpi_ = dpi;
  ApplyScale(ScaleFor(work));
  PlaceInside(work, suggested.left, suggested.top);
}

// Model -> window. The syncing counter keeps the notifications this causes from being
// taken for the user's input.
void MainWindow::Push(Control& control) {
  auto it = children_.find(control.Id());
  if (it == children_.end()) return;
  HWND h = it->second;
  // A counter rather than a flag, so that a push nested in another does not end the outer one's
  // protection early. Setting an edit's text, for one, sends EN_CHANGE before the call returns.
  ++syncing_;
  if (bool(IsWindowEnabled(h)) != control.Enabled()) EnableWindow(h, control.Enabled());
  // Reads the window's own style bit. IsWindowVisible would also depend on the main window, which
  // is still hidden while the controls are created.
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
      // Equal text is not written again: while the user types, doing so would throw the caret back
      // to the start.
      if (WindowText(h) != edit.GetText()) SetWindowTextW(h, Wide(edit.GetText()).c_str());
      break;
    }
    case ControlKind::CheckList: {
      auto& list = static_cast<TCheckListBox&>(control);
      PushItems(h, list, LB_GETCOUNT, LB_RESETCONTENT, LB_ADDSTRING);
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
      PushItems(h, combo, CB_GETCOUNT, CB_RESETCONTENT, CB_ADDSTRING);
      // An index of -1 clears the selection.
      SendMessageW(h, CB_SETCURSEL, WPARAM(combo.ItemIndex()), 0);
      break;
    }
    case ControlKind::ProgressBar: {
      auto& bar = static_cast<TProgressBar&>(control);
      // The range goes first because the bar limits a position to its current range: 150 sent
      // while the maximum is still 100 would end up as 100.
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
  focus_ = children_[ids::ButtonGreen];
  // Shown without activation, so that the main window shown next can take it.
  ShowWindow(app_.Handle(), SW_SHOWNOACTIVATE);
  ShowWindow(hwnd_, show_command);
  if (!IsIconic(hwnd_)) SetFocus(focus_);
  UpdateWindow(hwnd_);
}

void MainWindow::SetHourglass(bool on) {
  hourglass_ = on;
  // Changes the pointer at once; WM_SETCURSOR, which reads hourglass_, comes only when the mouse
  // moves.
  SetCursor(LoadCursorW(nullptr, on ? IDC_WAIT : IDC_ARROW));
}

void MainWindow::ShowError(TextView text) {
  MessageBoxW(hwnd_, Wide(text).c_str(), Wide(kMainCaption).c_str(), MB_OK | MB_ICONERROR);
}

// Called by the message loop for the Enter key; true means the key is used up and reaches neither
// the dialog handling nor the control. The climb ends at a direct child of the main window, or at
// null for a target that is not inside one, which leaves the key alone.
bool MainWindow::TakeEnter(HWND target) {
  HWND control = target;
  while (control != nullptr && GetParent(control) != hwnd_)
    control = GetParent(control);
  if (control == nullptr) return false;
  wchar_t cls[16] = {};
  GetClassNameW(control, cls, int(std::size(cls)));
  // With the list dropped down, Enter goes on to the combo box, which closes the list with the
  // choice made.
  if (_wcsicmp(cls, L"ComboBox") == 0 && SendMessageW(control, CB_GETDROPPEDSTATE, 0, 0) != 0)
    return false;
  // Check boxes and group boxes share the class name Button, so the type bits decide: only a push
  // button that has the focus and is enabled is clicked. Elsewhere Enter is swallowed without
  // effect.
  const LONG_PTR type = GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK;
  if (_wcsicmp(cls, L"Button") == 0 && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) &&
      control == GetFocus() && IsWindowEnabled(control))
    SendMessageW(control, BM_CLICK, 0, 0);
  return true;
}

// What escapes a handler is shown, never let through the system's frames.
template <typename F>
void MainWindow::Guarded(F&& f) {
  try {
    f();
  } catch (const Error& e) {
    ShowError(e.Message());
  } catch (const std::exception& e) {
    // A fault of the program itself: its own words are all there is.
    ShowError(FromUtf8(e.what()));
  } catch (...) {
    ShowError(u"Unknown error");
  }
}

// Window -> model.
void MainWindow::OnCommand(int id, int code, HWND child) {
  // A null child means that the command came from a menu or an accelerator, not from a control.
  if (syncing_ > 0 || child == nullptr) return;
  Control* control = form_.FindControl(id);
  if (control == nullptr) return;
  switch (control->Kind()) {
    case ControlKind::Button:
      if (code == BN_CLICKED) Guarded([&] { static_cast<TButton*>(control)->Click(); });
      break;
    case ControlKind::CheckBox:
      if (code == BN_CLICKED) {
        // An automatic check box has already flipped itself when the click is reported, so its
        // state is copied rather than inverted.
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
  // LB_GETCURSEL gives -1 when no item is current, which is turned away here along with indexes
  // past the end.
  if (index < 0 || size_t(index) >= list->Count()) return;
  // Only the model is changed here; the list's item data, from which the tick is drawn, follows
  // through Push.
  Guarded([&] { list->SetItemChecked(size_t(index), !list->ItemChecked(size_t(index))); });
}

LRESULT CALLBACK MainWindow::CheckListProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                           DWORD_PTR data) {
  auto* self = reinterpret_cast<MainWindow*>(data);
  const int id = GetDlgCtrlID(hwnd);
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // The low word is the index of the nearest item, and the high word is not 0 when the point
      // lies outside. It is read before the default handling of the click.
      const LRESULT hit = SendMessageW(hwnd, LB_ITEMFROMPOINT, 0, lp);
      const int index = LOWORD(hit);
      const bool outside = HIWORD(hit) != 0;
      const LRESULT result = DefSubclassProc(hwnd, msg, wp, lp);
      // The tick box is taken to be as wide as an item is high. If that is 20 pixels, a click at x
      // 12 flips the tick and one at x 60 only selects, while a double-click flips it anywhere on
      // the item.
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
      // The key press has already flipped the tick; its character would otherwise start the list
      // box's search by typed text.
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
        SelectObject(item.hDC, font_.get());
        DrawCheckListItem(item, theme_, scale_);
        return TRUE;
      }
      break;
    }
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wp);
      const LayoutRow* row = FindLayoutRow(GetDlgCtrlID(reinterpret_cast<HWND>(lp)));
      SetBkMode(dc, TRANSPARENT);
      if (row != nullptr && (row->style & kStyleRedText)) SetTextColor(dc, RGB(232, 0, 0));
      // A system colour brush belongs to the system and must not be deleted. It matches the
      // window's face colour, which shows through behind the transparent text.
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_DPICHANGED:
      OnDpiChanged(HIWORD(wp), *reinterpret_cast<const RECT*>(lp));
      return 0;
    case WM_THEMECHANGED:
      theme_.Open(hwnd_);
      break;
    case WM_ACTIVATE:
      // The focus leaves with the activation and comes back to the same control.
      if (LOWORD(wp) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(hwnd_, focus)) focus_ = focus;
        return 0;
      }
      // A high word other than 0 means the window is minimised, and then no focus is set.
      if (HIWORD(wp) == 0) {
        // The remembered control may have been disabled or hidden in the meantime; the first tab
        // stop then takes its place. Returning 0 matters, since the default handling would put the
        // focus on the main window itself.
        if (focus_ == nullptr || !IsWindowEnabled(focus_) || !IsWindowVisible(focus_))
          focus_ = GetNextDlgTabItem(hwnd_, nullptr, FALSE);
        if (focus_ != nullptr) SetFocus(focus_);
        return 0;
      }
      break;
    case WM_SETCURSOR:
      // Child controls pass this message to their parent first, so returning TRUE keeps the wait
      // cursor over them too.
      if (hourglass_) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_SYSCOMMAND:
      // Minimising goes through the application window, which owns the taskbar button.
      if ((wp & 0xFFF0) == SC_MINIMIZE) {
        ShowWindow(app_.Handle(), SW_MINIMIZE);
        return 0;
      }
      break;
    case WM_CLOSE:
      DestroyWindow(hwnd_);
      return 0;
    case WM_DESTROY:
      // The child windows still exist at this point, as the parent gets WM_DESTROY before them.
      // Guarded keeps an exception from skipping PostQuitMessage, without which the message loop
      // would not end.
      Guarded([&] { form_.FormDestroy(); });
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, msg, wp, lp);
}

// Once children_ is empty, Push returns early, so later changes in the model do not touch handles
// of destroyed windows.
void MainWindow::Detached() {
  theme_.Close();
  children_.clear();
}

}  // namespace fl
