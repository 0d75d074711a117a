/*
 * Draws the items of owner-drawn tick lists, with the check box of the visual style where possible
 * and the classic one otherwise. DrawCheckListItem fetches the text from the list box at each
 * call, takes the tick from the item data and leaves the box to CheckBoxTheme. The uxtheme
 * functions are looked up once and shared by all theme objects.
 */
#include "app/win32/check_list.h"

#include <uxtheme.h>
#include <vssym32.h>

#include <algorithm>
#include <iterator>

#include "system/win32/system_library.h"

namespace fl {
namespace {

// uxtheme.dll is no KnownDLL: taken from the system folder. Without it the boxes are drawn
// the classic way.
struct ThemeFunctions {
  using FlagFn = BOOL(WINAPI*)();
  using OpenFn = HTHEME(WINAPI*)(HWND, LPCWSTR);
  using CloseFn = HRESULT(WINAPI*)(HTHEME);
  using PartSizeFn = HRESULT(WINAPI*)(HTHEME, HDC, int, int, LPCRECT, THEMESIZE, SIZE*);
  using DrawFn = HRESULT(WINAPI*)(HTHEME, HDC, int, int, LPCRECT, LPCRECT);
  FlagFn active = SystemFunction<FlagFn>(L"uxtheme.dll", "IsThemeActive");
  FlagFn app_themed = SystemFunction<FlagFn>(L"uxtheme.dll", "IsAppThemed");
  OpenFn open = SystemFunction<OpenFn>(L"uxtheme.dll", "OpenThemeData");
  CloseFn close = SystemFunction<CloseFn>(L"uxtheme.dll", "CloseThemeData");
  PartSizeFn part_size = SystemFunction<PartSizeFn>(L"uxtheme.dll", "GetThemePartSize");
  DrawFn draw = SystemFunction<DrawFn>(L"uxtheme.dll", "DrawThemeBackground");
  // All or nothing: a theme is opened only with the full set, so CloseTheme and DrawBox call their
  // functions without checking them.
  bool loaded() const { return active && app_themed && open && close && part_size && draw; }
};

const ThemeFunctions& Themes() {
  static const ThemeFunctions functions;
  return functions;
}

}  // namespace

void CheckBoxTheme::Open(HWND hwnd) {
  // The old handle goes first, so that after a style change none of the former style stays, even
  // if no new one can be opened.
  Close();
  const ThemeFunctions& t = Themes();
  if (t.loaded() && t.active() && t.app_themed()) theme_.reset(t.open(hwnd, L"BUTTON"));
}

void CheckBoxTheme::CloseTheme(void* theme) { Themes().close(static_cast<HTHEME>(theme)); }

void CheckBoxTheme::DrawBox(HDC dc, const RECT& r, bool ticked, bool enabled) const {
  if (theme_) {
    const int state = ticked ? (enabled ? CBS_CHECKEDNORMAL : CBS_CHECKEDDISABLED)
                             : (enabled ? CBS_UNCHECKEDNORMAL : CBS_UNCHECKEDDISABLED);
    auto* theme = static_cast<HTHEME>(theme_.get());
    // The part at its own size, centred in the room the item gives it.
    SIZE size{};
    RECT box = r;
    // A part that is too large, or whose size cannot be had, is drawn into the whole of r instead.
    // A 13-pixel box in a room of 16 starts (16 - 13) / 2 = 1 pixel in.
    if (SUCCEEDED(Themes().part_size(theme, dc, BP_CHECKBOX, state, &box, TS_TRUE, &size)) &&
        size.cx <= r.right - r.left && size.cy <= r.bottom - r.top) {
      box.left = r.left + (r.right - r.left - size.cx) / 2;
      box.top = r.top + (r.bottom - r.top - size.cy) / 2;
      box.right = box.left + size.cx;
      box.bottom = box.top + size.cy;
    }
    if (SUCCEEDED(Themes().draw(theme, dc, BP_CHECKBOX, state, &box, nullptr))) return;
  }
  // Reached without a theme, and also when drawing the themed part failed.
  RECT box = r;
  UINT state = DFCS_BUTTONCHECK;
  if (ticked) state |= DFCS_CHECKED;
  if (!enabled) state |= DFCS_INACTIVE;
  DrawFrameControl(dc, &box, DFC_BUTTON, state);
}

void DrawCheckListItem(const DRAWITEMSTRUCT& item, const CheckBoxTheme& theme, int scale) {
  // A list box without items asks with -1; there is no text or tick to fetch then.
  if (item.itemID == UINT(-1)) return;
  HDC dc = item.hDC;
  const RECT r = item.rcItem;
  const bool enabled = IsWindowEnabled(item.hwndItem) != FALSE;
  const bool selected = (item.itemState & ODS_SELECTED) != 0 && enabled;
  FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
  const int box = r.bottom - r.top;
  theme.DrawBox(dc, RECT{r.left, r.top, r.left + box, r.bottom}, item.itemData != 0, enabled);
  RECT text = r;
  text.left += box + MulDiv(2, scale, 96);
  wchar_t buffer[256] = {};
  const LRESULT length = SendMessageW(item.hwndItem, LB_GETTEXTLEN, item.itemID, 0);
  // LB_GETTEXT takes no buffer size, so the length is asked first. A text of 256 characters or
  // more, or an error (negative), leaves the buffer empty and only the box appears.
  if (length >= 0 && length < LRESULT(std::size(buffer)))
    SendMessageW(item.hwndItem, LB_GETTEXT, item.itemID, reinterpret_cast<LPARAM>(buffer));
  SIZE extent{};
  GetTextExtentPoint32W(dc, buffer, int(wcslen(buffer)), &extent);
  // The highlight covers the text with 2 design pixels on either side and ends at the item's right
  // edge at the latest.
  RECT back{text.left, r.top, std::min<LONG>(r.right, text.left + extent.cx + MulDiv(4, scale, 96)),
            r.bottom};
  if (selected) FillRect(dc, &back, GetSysColorBrush(COLOR_HIGHLIGHT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(!enabled   ? COLOR_GRAYTEXT
                               : selected ? COLOR_HIGHLIGHTTEXT
                                          : COLOR_WINDOWTEXT));
  text.left += MulDiv(2, scale, 96);
  DrawTextW(dc, buffer, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
  if ((item.itemState & ODS_FOCUS) != 0 && enabled) DrawFocusRect(dc, &back);
}

}  // namespace fl
