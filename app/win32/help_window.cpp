#include "app/win32/help_window.h"

#include <commctrl.h>

#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "app/win32/form_support.h"
#include "system/program_version.h"
#include "system/text.h"
#include "system/win32/win32_pump.h"

namespace fl {
namespace {

constexpr wchar_t kClass[] = L"THelpForm";
constexpr char16_t kCaption[] = u"Fernlight帮助";
constexpr int kClientWidth = 584;
constexpr int kClientHeight = 361;
constexpr DWORD kStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_CLIPCHILDREN;
constexpr int kTabId = 100;
constexpr int kFirstMemoId = 101;  // Memo1, Memo2, Memo3
constexpr std::array<const char16_t*, 3> kPageTitles = {u"关于", u"使用说明", u"更新历史"};

// One showing of the help. The window keeps a raw pointer to this object, so it must not outlive
// it; the destructor sees to that.
class HelpWindow {
 public:
  explicit HelpWindow(HWND owner) : owner_(owner) {}
  ~HelpWindow() {
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  }
  HelpWindow(const HelpWindow&) = delete;
  HelpWindow& operator=(const HelpWindow&) = delete;

  // Kept out of the constructor, so that a throw half way still runs the destructor, which
  // destroys the window and with it the controls made so far.
  void Create();
  void RunModal();

 private:
  friend LRESULT CALLBACK fl::ObjectWindowProc<HelpWindow>(HWND, UINT, WPARAM, LPARAM);
  void Detached();
  LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
  void Layout();
  void ShowPage(int index);
  void OnDpiChanged(int dpi, const RECT& suggested);
  int Scale(int value) const { return MulDiv(value, dpi_, 96); }

  HWND owner_;
  HWND hwnd_ = nullptr;
  HWND tab_ = nullptr;
  // The pages in tab order: index i belongs to tab i, to title i and to text resource i.
  std::array<HWND, kPageTitles.size()> memos_{};
  FontHandle font_;
  int dpi_ = 96;
};

void HelpWindow::Create() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  RegisterObjectClass<HelpWindow>(kClass, LoadIconW(instance, MAKEINTRESOURCEW(1)));
  dpi_ = WindowDpi(owner_);
  font_ = CreateFormFont(dpi_);

  // The design size is that of the client area; the frame and caption for this DPI come on top.
  const SIZE size = OuterSize(Scale(kClientWidth), Scale(kClientHeight), kStyle, 0, dpi_);
  const int w = size.cx, h = size.cy;
  const POINT at = CentreOn(owner_, w, h);
  hwnd_ = CreateWindowExW(0, kClass, ToWide(kCaption).c_str(), kStyle, at.x, at.y, w, h, owner_,
                          nullptr, instance, this);
  if (hwnd_ == nullptr) throw LastSystemError();

  tab_ = CreateWindowExW(
      0, WC_TABCONTROLW, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | TCS_HOTTRACK,
      0, 0, 0, 0, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTabId)), instance, nullptr);
  if (tab_ == nullptr) throw LastSystemError();
  SendMessageW(tab_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
  static_assert(std::size(kHelpTextResources) == kPageTitles.size());
  for (size_t i = 0; i < std::size(kHelpTextResources); ++i) {
    // A writable copy, because TCITEMW takes a non-const pointer.
    std::wstring title = ToWide(kPageTitles[i]);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = title.data();
    SendMessageW(tab_, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));

    const std::wstring text = ToWide(LoadHelpText(instance, kHelpTextResources[i]));
    // Created hidden and without size; Layout and ShowPage below see to both. The parent is the
    // window and not the tab control, so the pages' colour messages reach Handle.
    memos_[i] = CreateWindowExW(
        WS_EX_CLIENTEDGE, L"EDIT", text.c_str(),
        WS_CHILD | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0, 0, 0,
        0, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstMemoId + int(i))), instance,
        nullptr);
    if (memos_[i] == nullptr) throw LastSystemError();
    SendMessageW(memos_[i], WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
  }
  // The pages lie over the tab control's display area; the control must not paint there.
  SetWindowPos(tab_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  Layout();
  ShowPage(0);
}

void HelpWindow::Layout() {
  RECT client;
  GetClientRect(hwnd_, &client);
  MoveWindow(tab_, 0, 0, client.right, client.bottom, TRUE);
  RECT page = client;
  // With FALSE the message turns the control's rectangle into the area left below its tabs. All
  // pages get that same area, so changing pages needs no new layout.
  SendMessageW(tab_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&page));
  for (HWND memo : memos_)
    MoveWindow(memo, page.left, page.top, page.right - page.left, page.bottom - page.top, TRUE);
}

// The pages follow the window's new size; the text takes the font of the new DPI.
void HelpWindow::OnDpiChanged(int dpi, const RECT& suggested) {
  dpi_ = dpi;
  // The controls still use the former font, so it is kept until each has the new one.
  const FontHandle old = std::move(font_);
  font_ = CreateFormFont(dpi_);
  SendMessageW(tab_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), TRUE);
  for (HWND memo : memos_)
    SendMessageW(memo, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), TRUE);
  SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  // Needed even if the size stayed the same and no WM_SIZE came: the new font changes the height
  // of the tabs.
  Layout();
}

void HelpWindow::ShowPage(int index) {
  // TCM_SETCURSEL sends no TCN_SELCHANGE, so this does not come back through Handle. When the call
  // comes from that notification, the tab is already the right one.
  if (SendMessageW(tab_, TCM_GETCURSEL, 0, 0) != index) SendMessageW(tab_, TCM_SETCURSEL, index, 0);
  for (size_t i = 0; i < memos_.size(); ++i)
    ShowWindow(memos_[i], int(i) == index ? SW_SHOWNA : SW_HIDE);
}

void HelpWindow::RunModal() {
  // This makes the window modal: the loop may go on dispatching messages for the owner, but the
  // user cannot reach it.
  EnableWindow(owner_, FALSE);
  ShowWindow(hwnd_, SW_SHOW);
  SetFocus(tab_);
  PumpWait wait;
  // Whatever destroys the window clears hwnd_ at WM_NCDESTROY, so each way of closing ends the
  // wait.
  wait.done = [this] { return hwnd_ == nullptr; };
  wait.filter = [this](MSG& msg) {
    // Esc closes the window, as it closes any dialog, whichever page has the focus.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE &&
        (msg.hwnd == hwnd_ || IsChild(hwnd_, msg.hwnd))) {
      SendMessageW(hwnd_, WM_CLOSE, 0, 0);
      return true;
    }
    // Tab goes between the tabs and the page below them; the page's edit box would keep it.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && GetKeyState(VK_CONTROL) >= 0 &&
        IsChild(hwnd_, msg.hwnd)) {
      const int current = int(SendMessageW(tab_, TCM_GETCURSEL, 0, 0));
      SetFocus(GetFocus() == tab_ ? memos_[size_t(current)] : tab_);
      return true;
    }
    // Ctrl+Tab and Ctrl+Shift+Tab turn the pages, as in any tabbed dialog.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && GetKeyState(VK_CONTROL) < 0 &&
        IsChild(hwnd_, msg.hwnd)) {
      const int count = int(memos_.size());
      // Backwards is count - 1 steps forwards, which keeps the sum from going negative: from page
      // 0 of 3, (0 + 2) % 3 = 2, the last page.
      const int step = GetKeyState(VK_SHIFT) < 0 ? count - 1 : 1;
      const int current = int(SendMessageW(tab_, TCM_GETCURSEL, 0, 0));
      // Unlike TCM_SETCURSEL this sends TCN_SELCHANGE, through which Handle shows the page.
      SendMessageW(tab_, TCM_SETCURFOCUS, (current + step) % count, 0);
      return true;
    }
    // Comes last, as it would treat Tab and Esc in its own way.
    return IsDialogMessageW(hwnd_, &msg) != FALSE;
  };
  PumpMessages(wait);
  // The owner may have been destroyed during the wait. Enabling it again changes nothing after
  // WM_CLOSE, but is needed when the window ended in another way.
  if (IsWindow(owner_)) {
    EnableWindow(owner_, TRUE);
    SetActiveWindow(owner_);
  }
}

LRESULT HelpWindow::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SIZE:
      Layout();
      return 0;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lp);
      if (header->hwndFrom == tab_ && header->code == TCN_SELCHANGE) {
        // The notification comes after the change, so the current selection is already the new
        // page.
        ShowPage(int(SendMessageW(tab_, TCM_GETCURSEL, 0, 0)));
        return 0;
      }
      break;
    }
    case WM_CTLCOLORSTATIC: {
      // Read-only edits ask as static controls do; the pages keep the window colour.
      HDC dc = reinterpret_cast<HDC>(wp);
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(dc, GetSysColor(COLOR_WINDOW));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    }
    case WM_DPICHANGED:
      OnDpiChanged(HIWORD(wp), *reinterpret_cast<const RECT*>(lp));
      return 0;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lp);
      // The smallest outer size the user can drag to; 300 x 180 pixels at 144 DPI.
      info->ptMinTrackSize = POINT{Scale(200), Scale(120)};
      return 0;
    }
    case WM_CLOSE:
      // The owner is enabled before this window goes, so that the activation returns to it
      // rather than to another program.
      EnableWindow(owner_, TRUE);
      // hwnd_ is null once this returns, so nothing after it may use the handle.
      DestroyWindow(hwnd_);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, msg, wp, lp);
}

void HelpWindow::Detached() {
  // Wakes the modal loop, which may be waiting while a sent WM_CLOSE ended the window.
  PostMessageW(nullptr, WM_NULL, 0, 0);
}

}  // namespace

Text LoadHelpText(HMODULE module, const wchar_t* name) {
  HRSRC found = FindResourceW(module, name, RT_RCDATA);
  if (found == nullptr) return Text();
  HGLOBAL loaded = LoadResource(module, found);
  const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (data == nullptr) return Text();
  std::string_view bytes(static_cast<const char*>(data), SizeofResource(module, found));
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  // The history names the version the program is.
  Text text =
      JoinLinesCrLf(SplitLines(ReplaceAllNoCase(FromUtf8(bytes), kVersionMark, kFernlightVersion)));
  if (text.ends_with(u"\r\n")) text.resize(text.size() - 2);
  return text;
}

// Returns when the window is gone. An error from Create passes to the caller before the owner has
// been disabled.
void ShowHelpWindow(HWND owner) {
  HelpWindow window(owner);
  window.Create();
  window.RunModal();
}

}  // namespace fl
