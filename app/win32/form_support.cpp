/*
 * Measures and places windows in real pixels. The DPI functions ask the newest system function
 * first and fall back on ScreenDpi, which itself ends at 96. CentreOn takes the owner's rectangle,
 * finds its monitor's WorkArea and lets KeepInside correct the result.
 */
#include "app/win32/form_support.h"

#include <algorithm>
#include <string>

#include "app/layout.h"
#include "system/win32/system_library.h"

namespace fl {
namespace {

// Functions of newer Windows are looked up (SystemFunction), so that the program still
// starts where they are missing (per-monitor DPI came with Windows 8.1 and 10).
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
using AdjustForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

}  // namespace

int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

int MonitorDpi(HMONITOR monitor) {
  static const auto get = SystemFunction<GetDpiForMonitorFn>(L"shcore.dll", "GetDpiForMonitor");
  UINT x = 0, y = 0;
  constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI
  if (get != nullptr && monitor != nullptr && SUCCEEDED(get(monitor, kEffectiveDpi, &x, &y)) &&
      y > 0)
    return int(y);
  return ScreenDpi();
}

int WindowDpi(HWND hwnd) {
  static const auto get = SystemFunction<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
  // 0 stands for a missing function, no window or a failed call, and leads to the system DPI.
  const UINT dpi = get != nullptr && hwnd != nullptr ? get(hwnd) : 0;
  return dpi > 0 ? int(dpi) : ScreenDpi();
}

RECT WorkArea(HMONITOR monitor) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (monitor != nullptr && GetMonitorInfoW(monitor, &info)) return info.rcWork;
  return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

SIZE OuterSize(int client_width, int client_height, DWORD style, DWORD ex_style, int dpi) {
  static const auto adjust =
      SystemFunction<AdjustForDpiFn>(L"user32.dll", "AdjustWindowRectExForDpi");
  RECT r{0, 0, client_width, client_height};
  // Where the DPI cannot be passed, the frame is measured at the DPI the older function assumes.
  if (adjust == nullptr || !adjust(&r, style, FALSE, ex_style, UINT(dpi)))
    AdjustWindowRectEx(&r, style, FALSE, ex_style);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

FontHandle CreateFormFont(int scale, bool bold) {
  const std::wstring face = ToWide(kFontName);
  // A negative height asks for the character height rather than the cell height: 8 points at 96
  // DPI give 8 * 96 / 72, rounded to 11 pixels.
  return FontHandle(CreateFontW(-MulDiv(kFontPoints, scale, 72), 0, 0, 0,
                                bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                DEFAULT_PITCH | FF_DONTCARE, face.c_str()));
}

POINT KeepInside(const RECT& area, LONG x, LONG y, int width, int height) {
  // The left and top limits are applied last, so they win: a width of 1000 in an area from 0 to
  // 800 gives at most -200, then 0.
  x = std::max(area.left, std::min<LONG>(x, area.right - width));
  y = std::max(area.top, std::min<LONG>(y, area.bottom - height));
  return POINT{x, y};
}

POINT CentreOn(HWND owner, int width, int height) {
  RECT base{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // A minimised owner has no useful rectangle on the screen, so the primary screen stands in for
  // it.
  if (owner != nullptr && !IsIconic(owner)) GetWindowRect(owner, &base);
  const RECT area = WorkArea(MonitorFromRect(&base, MONITOR_DEFAULTTONEAREST));
  return KeepInside(area, base.left + (base.right - base.left - width) / 2,
                    base.top + (base.bottom - base.top - height) / 2, width, height);
}

}  // namespace fl
