// What the program's secondary windows share with the main window: the screen's DPI, the
// form font and the placement centred on the main window.
#pragma once

// First, so that the seam sees the Windows names it needs undefined.
#include "system/win32/win32_services.h"

namespace fl {

int ScreenDpi();
// Tahoma 8 pt at the given DPI; the caller deletes it.
HFONT CreateFormFont(int dpi);
// The top left corner that centres a window of the given outer size on the owner, moved
// where needed to lie inside the owner's monitor work area.
POINT CentreOn(HWND owner, int width, int height);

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

}  // namespace fl
