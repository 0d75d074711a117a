// A small window that looks to fl_driver like Fernlight's main window: the same caption,
// a few controls of each kind with the program's IDs and states known in advance. Used to
// prove the driver itself (driver_test.sh).

#include <windows.h>

#include <commctrl.h>

#include "app/control_ids.h"

namespace {

namespace ids = fl::ids;

// Puts up one window of fixed size whose controls have constant texts, ticks and visible or
// enabled states, then pumps messages until it is destroyed. wWinMain must fill g_main before it
// calls Build, because Child makes each control a child of that handle. A click reaches WndProc as
// WM_COMMAND and goes on to OnCommand, which moves the progress bar, sets the list's ticks or
// destroys the window. Destroying it posts the quit message that ends the loop and supplies the
// exit code.
HWND g_main;

HWND Child(const wchar_t* cls, const wchar_t* text, DWORD style, int id, int x, int y, int w,
           int h) {
  // For a child window the menu argument carries the control ID, which GetDlgItem and WM_COMMAND
  // use later.
  return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, g_main,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

void SetItemChecked(HWND list, int i, bool on) {
  // State image 1 is the empty box and 2 the ticked one. The mask confines the change to that
  // image, so selection and focus stay as they are.
  ListView_SetItemState(list, i, INDEXTOSTATEIMAGEMASK(on ? 2 : 1), LVIS_STATEIMAGEMASK);
}

void Build() {
  Child(WC_BUTTONW, L"Delphi文件关联", BS_GROUPBOX, ids::GroupBoxFile, 8, 8, 220, 209);
  HWND list = Child(WC_LISTVIEWW, L"", LVS_REPORT | LVS_NOCOLUMNHEADER | WS_BORDER,
                    ids::CheckListBoxFile, 16, 24, 201, 100);
  // Must come before the rows are ticked, since this style gives the list its check box images.
  ListView_SetExtendedListViewStyle(list, LVS_EX_CHECKBOXES);
  LVCOLUMNW col{};
  col.mask = LVCF_WIDTH;
  col.cx = 180;
  ListView_InsertColumn(list, 0, &col);
  // The middle text mixes Chinese, quotes, spaces and a backslash to try the reader's escaping; it
  // is also the one row left unticked (i != 1).
  const wchar_t* items[] = {L".dpr(BDS.DprFile)", L"单元 \"x\" C:\\a b", L".pas(BDS.PasFile)"};
  for (int i = 0; i < 3; ++i) {
    LVITEMW it{};
    it.mask = LVIF_TEXT;
    it.iItem = i;
    it.pszText = const_cast<LPWSTR>(items[i]);
    ListView_InsertItem(list, &it);
    SetItemChecked(list, i, i != 1);
  }
  // The other kind of check list: an owner-drawn list box whose item data is the tick.
  HWND cb = Child(WC_LISTBOXW, L"", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | WS_BORDER,
                  ids::CheckListBoxFileCB, 16, 130, 201, 60);
  const wchar_t* cb_items[] = {L".c(BDS.CFile)", L".h(BDS.HFile)"};
  for (int i = 0; i < 2; ++i) {
    SendMessageW(cb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(cb_items[i]));
    // LBS_HASSTRINGS keeps the text apart from the item data, so the data is free to be the tick:
    // row 0 gets 0, row 1 gets 1.
    SendMessageW(cb, LB_SETITEMDATA, i, i);
  }
  EnableWindow(cb, FALSE);

  HWND all = Child(WC_BUTTONW, L"全选", BS_AUTOCHECKBOX, ids::CheckBoxAllFile, 168, 6, 48, 17);
  // BM_SETCHECK sends no BN_CLICKED, so OnCommand does not run and list row 1 stays unticked.
  SendMessageW(all, BM_SETCHECK, BST_CHECKED, 0);

  Child(WC_BUTTONW, L"绿化帮助文档", BS_AUTOCHECKBOX, ids::CheckBoxHelp, 240, 20, 129, 17);
  // Child adds WS_VISIBLE to each control, so a hidden one has to be hidden after creation.
  ShowWindow(GetDlgItem(g_main, ids::CheckBoxHelp), SW_HIDE);
  HWND bde = Child(WC_BUTTONW, L"绿化 BDE", BS_AUTOCHECKBOX, ids::CheckBoxBDE, 240, 40, 101, 17);
  SendMessageW(bde, BM_SETCHECK, BST_CHECKED, 0);
  EnableWindow(bde, FALSE);

  Child(WC_EDITW, L"C:\\RAD\\Studio 11\\Extra\\", WS_BORDER | ES_AUTOHSCROLL, ids::EditJDKPath, 240,
        60, 260, 21);
  Child(WC_EDITW, L"张\"三", WS_BORDER | ES_AUTOHSCROLL, ids::EditRegOwner, 240, 90, 73, 21);
  Child(WC_STATICW, L"恢复选项:", 0, ids::Label8, 240, 120, 60, 13);
  Child(WC_STATICW, L"一\r\n二\t三", 0, ids::Label6, 320, 120, 60, 30);

  HWND combo = Child(WC_COMBOBOXW, L"", CBS_DROPDOWNLIST | WS_VSCROLL, ids::ComboBoxType, 240, 160,
                     168, 100);
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"增强方式(支持.Net汉化)"));
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"原版方式(不支持.Net汉化)"));
  SendMessageW(combo, CB_SETCURSEL, 1, 0);

  HWND bar = Child(PROGRESS_CLASSW, L"", PBS_SMOOTH, ids::ProgressBar, 0, 300, 524, 17);
  SendMessageW(bar, PBM_SETRANGE32, 0, 30);
  // Starts at 7, so a later 30 or 1 shows which handler ran to its end.
  SendMessageW(bar, PBM_SETPOS, 7, 0);

  Child(WC_BUTTONW, L"绿化", BS_PUSHBUTTON, ids::ButtonGreen, 8, 260, 75, 25);
  Child(WC_BUTTONW, L"帮助", BS_PUSHBUTTON, ids::ButtonHelp, 361, 260, 75, 25);
  Child(WC_BUTTONW, L"退出", BS_PUSHBUTTON, ids::ButtonExit, 441, 260, 75, 25);
}

void OnCommand(int id) {
  if (id == ids::ButtonGreen) {
    // A slow handler: the driver must not report the click done before it ends.
    Sleep(700);
    SendDlgItemMessageW(g_main, ids::ProgressBar, PBM_SETPOS, 30, 0);
  } else if (id == ids::ButtonHelp) {
    // A handler that waits in a modal box, and what it does after the box closes.
    MessageBoxW(g_main, L"说明", L"Fernlight 1.1", MB_OK | MB_ICONINFORMATION);
    SendDlgItemMessageW(g_main, ids::ProgressBar, PBM_SETPOS, 1, 0);
  } else if (id == ids::CheckBoxAllFile) {
    // An auto check box flips before it notifies its parent, so this reads the new state.
    bool on = IsDlgButtonChecked(g_main, ids::CheckBoxAllFile) == BST_CHECKED;
    HWND list = GetDlgItem(g_main, ids::CheckListBoxFile);
    for (int i = 0; i < ListView_GetItemCount(list); ++i)
      SetItemChecked(list, i, on);
  } else if (id == ids::ButtonExit) {
    DestroyWindow(g_main);
  }
}

LRESULT CALLBACK WndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      // The high word is the notification code; other codes, such as an edit box reporting a
      // change, are dropped here.
      if (HIWORD(wp) == BN_CLICKED) OnCommand(LOWORD(wp));
      return 0;
    case WM_DESTROY:
      // An exit code other than 0 lets a caller see that it is passed on unchanged.
      PostQuitMessage(7);
      return 0;
    default:
      return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE inst, HINSTANCE, PWSTR, int show) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&icc);
  WNDCLASSW wc{};
  wc.lpfnWndProc = WndProc;
  wc.hInstance = inst;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = L"FlTestWindow";
  RegisterClassW(&wc);
  g_main = CreateWindowExW(0, wc.lpszClassName, L"Fernlight 1.1",
                           WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 100, 80, 540,
                           380, nullptr, nullptr, inst, nullptr);
  Build();
  ShowWindow(g_main, show);
  MSG m;
  // GetMessageW gives 0 for the quit message and -1 for an error; both end the loop.
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return static_cast<int>(m.wParam);
}
