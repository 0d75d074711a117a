/*
 * Runs a small borderless popup whose indicator is driven by a timer. The constructor builds the
 * window, label and timer and paints at once; each tick then raises ticks_ and invalidates the
 * indicator, and WM_PAINT draws the frame that ticks_ selects. Both messages are handled only
 * while the creating thread dispatches messages, so the constructor and SetText force their own
 * repaint. BusySlot holds the object and makes a new one when its window is gone.
 */
#include "app/win32/busy_window.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "app/win32/form_support.h"

namespace fl {
namespace {

constexpr wchar_t kClass[] = L"TProcessForm";
constexpr wchar_t kCaption[] = L"Processing";
constexpr char16_t kDefaultText[] = u"正在处理数据，请稍后......";
// Design pixels at 96 DPI, turned into real ones by Scale: at 144 DPI the window is 600 x 150.
constexpr int kClientWidth = 400;
constexpr int kClientHeight = 100;
constexpr int kImageLeft = 98, kImageTop = 32, kImageSize = 32;
constexpr int kLabelLeft = 136, kLabelTop = 41;
constexpr UINT_PTR kTimer = 1;

// Blends channel by channel in whole numbers: weight_of_a equal to total gives a, 0 gives b, and
// total must not be 0. With red 0 and 196 at weight 4 of 5 the result is 196 / 5 = 39.
COLORREF Mix(COLORREF a, COLORREF b, int weight_of_a, int total) {
  auto part = [&](int ca, int cb) {
    return (ca * weight_of_a + cb * (total - weight_of_a)) / total;
  };
  return RGB(part(GetRValue(a), GetRValue(b)), part(GetGValue(a), GetGValue(b)),
             part(GetBValue(a), GetBValue(b)));
}

}  // namespace

void BusyWindow::DrawFrame(HDC dc, int x, int y, int size, int frame) {
  const RECT all{x, y, x + size, y + size};
  // The dots leave gaps, which would otherwise show whatever the surface held before.
  FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
  constexpr COLORREF kHead = RGB(0, 84, 166);
  constexpr COLORREF kIdle = RGB(196, 200, 206);
  constexpr int kTail = 4;  // dots behind the bright one that still fade out
  const double centre = size / 2.0;
  const double ring = size * 0.36;
  const double dot = std::max(1.5, size * 0.085);
  HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
  for (int i = 0; i < kFrames; ++i) {
    // Steps from the bright dot back to dot i, 0 to 11. The remainder is negative when i is past
    // frame, so a full turn is added: frame 2 and dot 11 give -9, then 3, which is still in the
    // tail.
    const int behind = ((frame - i) % kFrames + kFrames) % kFrames;
    const COLORREF colour =
        behind <= kTail ? Mix(kHead, kIdle, kTail + 1 - behind, kTail + 1) : kIdle;
    // Clockwise from twelve o'clock.
    const double angle = 2 * std::numbers::pi * i / kFrames;
    const double cx = x + centre + ring * std::sin(angle);
    const double cy = y + centre - ring * std::cos(angle);
    const BrushHandle brush(CreateSolidBrush(colour));
    HGDIOBJ old_brush = SelectObject(dc, brush.get());
    // Ellipse leaves out the right and bottom edge of its rectangle, hence the + 1 on those two.
    Ellipse(dc, int(std::lround(cx - dot)), int(std::lround(cy - dot)),
            int(std::lround(cx + dot)) + 1, int(std::lround(cy + dot)) + 1);
    // GDI cannot delete a brush that is still selected, so the old one goes back before brush
    // leaves scope.
    SelectObject(dc, old_brush);
  }
  SelectObject(dc, old_pen);
}

BusyWindow::BusyWindow(HWND owner) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  RegisterObjectClass<BusyWindow>(kClass);
  // Set before anything is measured: the font and each Scale call below depend on it.
  dpi_ = WindowDpi(owner);
  font_ = CreateFormFont(dpi_);

  // Borderless, so the window rectangle is the client rectangle.
  const int w = Scale(kClientWidth), h = Scale(kClientHeight);
  const POINT at = CentreOn(owner, w, h);
  // ObjectWindowProc takes this from the create parameter and sets hwnd_ at WM_NCCREATE, so Handle
  // already gets messages before the call returns.
  hwnd_ = CreateWindowExW(0, kClass, kCaption, WS_POPUP | WS_CLIPCHILDREN, at.x, at.y, w, h, owner,
                          nullptr, instance, this);
  if (hwnd_ == nullptr) throw LastSystemError();
  const std::wstring text = ToWide(kDefaultText);
  label_ = CreateWindowExW(
      0, L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0, hwnd_,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kLabelId)), instance, nullptr);
  PlaceLabel();
  SetTimer(hwnd_, kTimer, kFrameMs, nullptr);
  // The procedure keeps the main window disabled and active; the busy window only shows.
  ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

BusyWindow::~BusyWindow() {
  // The handle is null when the window went earlier, for instance together with its owner.
  if (hwnd_ != nullptr) {
    KillTimer(hwnd_, kTimer);
    DestroyWindow(hwnd_);
  }
}

// Serves creation and DPI changes alike, as both font and rectangle follow dpi_. At 96 DPI the
// label is 400 - 136 - 8 = 256 pixels wide.
void BusyWindow::PlaceLabel() {
  const int w = Scale(kClientWidth);
  SendMessageW(label_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
  MoveWindow(label_, Scale(kLabelLeft), Scale(kLabelTop), w - Scale(kLabelLeft) - Scale(8),
             Scale(16), TRUE);
}

// At a new DPI the window keeps its design size in the new pixels, at the place suggested.
void BusyWindow::OnDpiChanged(int dpi, const RECT& suggested) {
  dpi_ = dpi;
  // Keeps the former font alive until PlaceLabel has given the label the new one.
  const FontHandle old = std::move(font_);
  font_ = CreateFormFont(dpi_);
  PlaceLabel();
  SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, Scale(kClientWidth),
               Scale(kClientHeight), SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void BusyWindow::SetText(TextView text) {
  SetWindowTextW(label_, ToWide(text).c_str());
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

RECT BusyWindow::ImageRect() const {
  const int left = Scale(kImageLeft), top = Scale(kImageTop), size = Scale(kImageSize);
  return RECT{left, top, left + size, top + size};
}

void BusyWindow::Paint(HDC dc) {
  RECT client;
  GetClientRect(hwnd_, &client);
  // The frame: button-face fill with a one-pixel black outline around the whole window.
  HGDIOBJ old_pen = SelectObject(dc, GetStockObject(BLACK_PEN));
  HGDIOBJ old_brush = SelectObject(dc, GetSysColorBrush(COLOR_BTNFACE));
  Rectangle(dc, client.left, client.top, client.right, client.bottom);
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);

  // Drawn off screen, so that a frame never shows half painted.
  const RECT image = ImageRect();
  const int size = image.right - image.left;
  const MemoryDc memory(CreateCompatibleDC(dc));
  const BitmapHandle bitmap(CreateCompatibleBitmap(dc, size, size));
  HGDIOBJ old_bitmap = SelectObject(memory.get(), bitmap.get());
  // Twelve frames of 50 ms make a turn of 600 ms; tick 25 shows frame 1.
  DrawFrame(memory.get(), 0, 0, size, int(ticks_ % kFrames));
  BitBlt(dc, image.left, image.top, size, size, memory.get(), 0, 0, SRCCOPY);
  // bitmap is destroyed before memory, so it must be out of the DC by then.
  SelectObject(memory.get(), old_bitmap);
}

LRESULT BusyWindow::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      Paint(dc);
      EndPaint(hwnd_, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers every pixel
    case WM_TIMER:
      if (wp == kTimer) {
        ++ticks_;
        // BeginPaint clips to the invalid area, so Paint may draw the whole panel while only the
        // indicator changes on screen.
        const RECT image = ImageRect();
        InvalidateRect(hwnd_, &image, FALSE);
        return 0;
      }
      break;
    case WM_CTLCOLORSTATIC:
      SetBkMode(reinterpret_cast<HDC>(wp), TRANSPARENT);
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_DPICHANGED:
      OnDpiChanged(HIWORD(wp), *reinterpret_cast<const RECT*>(lp));
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, msg, wp, lp);
}

// Nothing waits for this window to end, but ObjectWindowProc calls Detached on its object at
// WM_NCDESTROY.
void BusyWindow::Detached() {}

void BusySlot::Show(HWND owner, TextView text) {
  // A null handle means that the window was destroyed behind the object's back. When a live window
  // is kept, owner has no effect.
  if (window_ == nullptr || window_->Handle() == nullptr)
    window_ = std::make_unique<BusyWindow>(owner);
  window_->SetText(text);
}

}  // namespace fl
