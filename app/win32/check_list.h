// The tick lists of the main window: owner-drawn list boxes whose item data is the tick.
#pragma once

#include "system/win32/win32_handles.h"
#include "system/win32/win32_services.h"

namespace fl {

// The check-box part of the current visual style, when one is on; the classic frame
// control is drawn without it.
class CheckBoxTheme {
 public:
  // Opens the style's button parts for the window, or none when styles are off; again
  // after WM_THEMECHANGED.
  void Open(HWND hwnd);
  void Close() { theme_.reset(); }
  bool Themed() const { return theme_.valid(); }
  // The box of one item in the square r, ticked or not, greyed when disabled.
  void DrawBox(HDC dc, const RECT& r, bool ticked, bool enabled) const;

 private:
  static void CloseTheme(void* theme);
  Owned<void*, &CloseTheme> theme_;  // HTHEME
};

// Draws one item of a tick list: the box, then the text, highlighted when selected.
// scale is the window's (96 = 100 %).
void DrawCheckListItem(const DRAWITEMSTRUCT& item, const CheckBoxTheme& theme, int scale);

}  // namespace fl
