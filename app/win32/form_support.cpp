#include "app/win32/form_support.h"

#include <algorithm>
#include <string>

#include "app/layout.h"

namespace fl {

int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

HFONT CreateFormFont(int dpi) {
  const std::wstring face = ToWide(kFontName);
  return CreateFontW(-MulDiv(kFontPoints, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, face.c_str());
}

POINT CentreOn(HWND owner, int width, int height) {
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  RECT base = area;
  if (owner != nullptr && !IsIconic(owner)) GetWindowRect(owner, &base);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (GetMonitorInfoW(MonitorFromRect(&base, MONITOR_DEFAULTTONEAREST), &info)) area = info.rcWork;
  LONG x = base.left + (base.right - base.left - width) / 2;
  LONG y = base.top + (base.bottom - base.top - height) / 2;
  // A window larger than the work area keeps its top left corner visible.
  x = std::max(area.left, std::min<LONG>(x, area.right - width));
  y = std::max(area.top, std::min<LONG>(y, area.bottom - height));
  return POINT{x, y};
}

}  // namespace fl
