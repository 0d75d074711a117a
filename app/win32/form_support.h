// What the program's windows share: the DPI of a window or monitor, the form font at a
// scale, window sizes for a DPI, placement inside a work area, and the window procedure
// that hands messages to a window object.
#pragma once

#include "system/win32/win32_handles.h"
#include "system/win32/win32_services.h"

namespace fl {

// The system DPI, which every window has on Windows without per-monitor DPI.
int ScreenDpi();
// The DPI of a monitor or a window where the system tells them apart, the system DPI
// otherwise.
int MonitorDpi(HMONITOR monitor);
int WindowDpi(HWND hwnd);
// The work area of a monitor (the screen when it cannot be had).
RECT WorkArea(HMONITOR monitor);
// The outer size of a window with that client size, style and DPI.
SIZE OuterSize(int client_width, int client_height, DWORD style, DWORD ex_style, int dpi);
// Tahoma 8 pt at the given scale (96 = 100 %).
FontHandle CreateFormFont(int scale, bool bold = false);
// The top left corner that centres a window of the given outer size on the owner, moved
// where needed to lie inside the owner's monitor work area.
POINT CentreOn(HWND owner, int width, int height);
// The top left corner nearest to (x, y) at which the window lies inside the area; a window
// larger than the area keeps its top left corner visible.
POINT KeepInside(const RECT& area, LONG x, LONG y, int width, int height);

// The window procedure of a window object T, passed as the create parameter: from
// WM_NCCREATE on, T::Handle gets the messages; at WM_NCDESTROY the object lets go of the
// handle and T::Detached runs.
template <typename T>
LRESULT CALLBACK ObjectWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<T*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(hwnd, msg, wp, lp);
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
    self->Detached();
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
  return self->Handle(msg, wp, lp);
}

// Registers a window class of T once per process; throws when the system refuses.
template <typename T>
void RegisterObjectClass(const wchar_t* name, HICON icon = nullptr) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  if (GetClassInfoExW(instance, name, &wc)) return;
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = ObjectWindowProc<T>;
  wc.hInstance = instance;
  wc.hIcon = icon;
  wc.hIconSm = icon;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = name;
  if (!RegisterClassExW(&wc)) throw LastSystemError();
}

}  // namespace fl
