// The busy window (TProcessForm): a borderless, framed panel with an activity indicator and
// one line of text, shown over the main window while a procedure searches.
#pragma once

#include <memory>

#include "app/win32/form_support.h"
#include "system/win32/win32_services.h"

namespace fl {

class BusyWindow {
 public:
  static constexpr int kFrames = 12;
  static constexpr UINT kFrameMs = 50;
  static constexpr int kLabelId = 1;  // LabelInfo

  // Created centred on the owner and shown without taking the activation; the label holds
  // its default text until SetText.
  explicit BusyWindow(HWND owner);
  ~BusyWindow();
  BusyWindow(const BusyWindow&) = delete;
  BusyWindow& operator=(const BusyWindow&) = delete;

  void SetText(TextView text);
  HWND Handle() const { return hwnd_; }
  // Frames shown so far, counted from 0 without wrapping.
  unsigned Ticks() const { return ticks_; }

  // One frame of the indicator, size x size pixels with its top left at (x, y): a ring of
  // dots, the bright one moving a step per frame with a fading tail behind it.
  static void DrawFrame(HDC dc, int x, int y, int size, int frame);

 private:
  friend LRESULT CALLBACK fl::ObjectWindowProc<BusyWindow>(HWND, UINT, WPARAM, LPARAM);
  void Detached();
  LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
  void Paint(HDC dc);
  void PlaceLabel();
  void OnDpiChanged(int dpi, const RECT& suggested);
  RECT ImageRect() const;
  int Scale(int value) const { return MulDiv(value, dpi_, 96); }

  HWND hwnd_ = nullptr;
  HWND label_ = nullptr;
  FontHandle font_;
  int dpi_ = 96;
  unsigned ticks_ = 0;
};

// What the user interface keeps between ShowBusy and HideBusy: at most one busy window.
class BusySlot {
 public:
  // Shows the window over the owner (or keeps the one shown) with the given text.
  void Show(HWND owner, TextView text);
  // Closes and frees the window; nothing happens when none is shown.
  void Hide() { window_.reset(); }
  const BusyWindow* Window() const { return window_.get(); }

 private:
  std::unique_ptr<BusyWindow> window_;
};

}  // namespace fl
