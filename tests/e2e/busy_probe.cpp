// busy_probe: the busy window as the user interface shows and hides it, over a stand-in for
// the main window, under Wine.
//
//   busy_probe.exe check            run the checks; "ok"/"FAIL" lines, exit code 1 on a fault
//   busy_probe.exe hold RECT DONE   show it over the stand-in, write the stand-in's screen
//                                   rectangle ("left top width height") to RECT and keep
//                                   animating until the file DONE exists (for a screenshot)

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/win32/busy_window.h"
#include "system/win32/win32_services.h"
#include "wide_text.h"

namespace {

using fl::BusySlot;
using fl::BusyWindow;

constexpr char16_t kAndroidText[] = u"正在检测Android环境......";
constexpr char16_t kDefaultText[] = u"正在处理数据，请稍后......";

// Set to 1 by the first failed check and never reset; it is also the exit code of the check mode.
int g_failed = 0;

// Prints one line per check and carries on after a failure, so one run reports every fault it can
// reach.
void Check(const std::string& what, bool ok, const std::string& detail = {}) {
  std::printf("%s  %s%s%s\n", ok ? "ok  " : "FAIL", what.c_str(), detail.empty() ? "" : ": ",
              detail.c_str());
  if (!ok) g_failed = 1;
}

std::wstring TextOf(HWND h) {
  // One extra character leaves room for the terminator that GetWindowTextW writes; the second
  // resize cuts the string to the count returned, which excludes it.
  std::wstring s(size_t(GetWindowTextLengthW(h)) + 1, L'\0');
  s.resize(size_t(GetWindowTextW(h, s.data(), int(s.size()))));
  return s;
}

std::wstring ClassOf(HWND h) {
  wchar_t buf[128] = {};
  GetClassNameW(h, buf, 128);
  return buf;
}

// Handles this thread's messages for about ms milliseconds; the busy window can only animate while
// this runs. The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to
// 0x10 is 32 ms.
void Pump(DWORD ms) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(5);
  }
}

// EnumWindows passes the top-level windows of all processes, so the process id is compared as well
// as the class; another probe running at the same time is not counted. TRUE keeps the enumeration
// going.
BOOL CALLBACK CountProc(HWND h, LPARAM lp) {
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  if (pid == GetCurrentProcessId() && ClassOf(h) == L"TProcessForm") ++*reinterpret_cast<int*>(lp);
  return TRUE;
}

// Busy windows of this process, shown or not.
int BusyWindows() {
  int n = 0;
  EnumWindows(CountProc, reinterpret_cast<LPARAM>(&n));
  return n;
}

int Dpi() {
  HDC screen = GetDC(nullptr);
  int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}
// MulDiv rounds to the nearest pixel: at 120 DPI, 136 becomes 170 and 41 becomes 51 (from 51.25).
int Scaled(int v) { return MulDiv(v, Dpi(), 96); }

// A stand-in for the main window: an ordinary captioned top-level window.
HWND MakeOwner(int x, int y, int w, int h) {
  // A class can be registered only once per process, and CheckError makes a second owner.
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = L"BusyProbeOwner";
    RegisterClassW(&wc);
    registered = true;
  }
  HWND owner = CreateWindowExW(0, L"BusyProbeOwner", L"Fernlight 1.1",
                               WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, x, y, w, h,
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ShowWindow(owner, SW_SHOW);
  UpdateWindow(owner);
  SetForegroundWindow(owner);
  // Later checks compare GetActiveWindow with the owner, so it has to be active before a busy
  // window is shown.
  SetActiveWindow(owner);
  Pump(100);
  return owner;
}

// The indicator's pixels, frame by frame, as DrawFrame paints them.
std::vector<COLORREF> FramePixels(int frame, int size) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen's DC, not from dc: a new memory DC holds a monochrome bitmap, and a
  // bitmap compatible with it would lose the colours.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, size, size);
  HGDIOBJ old = SelectObject(dc, bitmap);
  BusyWindow::DrawFrame(dc, 0, 0, size, frame);
  std::vector<COLORREF> pixels;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      pixels.push_back(GetPixel(dc, x, y));
  // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return pixels;
}

void CheckFrames() {
  const int size = Scaled(32);
  std::vector<std::vector<COLORREF>> frames;
  for (int i = 0; i < BusyWindow::kFrames; ++i)
    frames.push_back(FramePixels(i, size));
  bool distinct = true, drawn = true;
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  for (int i = 0; i < BusyWindow::kFrames; ++i) {
    // Compares each pair of frames once; 12 frames make 66 pairs.
    for (int j = 0; j < i; ++j)
      distinct = distinct && frames[i] != frames[j];
    // Counts the pixels that are not background. At 96 DPI the square is 32 x 32, so more than 32
    // of its 1024 pixels must be marked.
    int marked = 0;
    for (COLORREF c : frames[i])
      marked += c != face;
    drawn = drawn && marked > size;  // more than a stray line of pixels
  }
  Check("each of the 12 frames shows the indicator on the button face", drawn);
  Check("the 12 frames differ from one another", distinct);
  Check("the animation loops: frame 12 is frame 0",
        FramePixels(BusyWindow::kFrames, size) == frames[0]);
}

// What one Android check does with the window: main window disabled, busy window shown,
// messages processed between the checks, and the guarded clean-up at the end.
void CheckShown(HWND owner) {
  BusySlot slot;
  slot.Hide();
  Check("HideBusy with nothing shown leaves no window", BusyWindows() == 0 && !slot.Window());

  EnableWindow(owner, FALSE);
  slot.Show(owner, kAndroidText);
  const BusyWindow* busy = slot.Window();
  HWND h = busy ? busy->Handle() : nullptr;
  Check("ShowBusy shows one window", h && IsWindowVisible(h) && BusyWindows() == 1);
  // Everything below needs the handle, and the failure is already recorded.
  if (!h) return;
  Check("class and hidden caption", ClassOf(h) == L"TProcessForm" && TextOf(h) == L"Processing",
        Utf8(ClassOf(h)) + " \"" + Utf8(TextOf(h)) + "\"");
  Check("owned by the main window", GetWindow(h, GW_OWNER) == owner);
  const LONG style = GetWindowLongW(h, GWL_STYLE), ex = GetWindowLongW(h, GWL_EXSTYLE);
  // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so testing for any of its bits also rules
  // out a plain thin border.
  Check("borderless popup: no title bar, no sizing or edge",
        (style & WS_POPUP) && !(style & (WS_CAPTION | WS_THICKFRAME | WS_DLGFRAME)) &&
            !(ex & (WS_EX_CLIENTEDGE | WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME)));
  RECT wr{}, cr{}, orect{};
  GetWindowRect(h, &wr);
  GetClientRect(h, &cr);
  GetWindowRect(owner, &orect);
  char buf[160];
  std::snprintf(buf, sizeof buf, "client %ldx%ld, window %ldx%ld", cr.right, cr.bottom,
                wr.right - wr.left, wr.bottom - wr.top);
  // Equal client and window sizes prove that there is no non-client area; the black frame checked
  // further down is therefore painted inside the client area.
  Check("client 400 x 100 at the screen's DPI, the whole window",
        cr.right == Scaled(400) && cr.bottom == Scaled(100) && wr.right - wr.left == cr.right &&
            wr.bottom - wr.top == cr.bottom,
        buf);
  // Adding both edges gives twice the centre and avoids halving. An owner from 200 to 740 and a
  // popup from 270 to 670 both give 940, so dx is 0. A difference of 1 is the half pixel left over
  // when the two sizes differ by an odd number.
  const long dx = (wr.left + wr.right) - (orect.left + orect.right);
  const long dy = (wr.top + wr.bottom) - (orect.top + orect.bottom);
  std::snprintf(buf, sizeof buf, "centre off by (%ld, %ld)/2", dx, dy);
  Check("centred on the main window", std::labs(dx) <= 1 && std::labs(dy) <= 1, buf);
  Check("shown without taking the activation", GetActiveWindow() == owner);

  HWND label = GetDlgItem(h, BusyWindow::kLabelId);
  Check("LabelInfo shows the given text", label && TextOf(label) == fl::ToWide(kAndroidText),
        label ? Utf8(TextOf(label)) : "");
  if (label) {
    RECT lr{};
    GetWindowRect(label, &lr);
    // The RECT is passed as two points, so both corners change from screen to client coordinates
    // of the busy window.
    MapWindowPoints(nullptr, h, reinterpret_cast<POINT*>(&lr), 2);
    std::snprintf(buf, sizeof buf, "at (%ld, %ld)", lr.left, lr.top);
    Check("LabelInfo at (136, 41)", lr.left == Scaled(136) && lr.top == Scaled(41), buf);
    HDC dc = GetDC(label);
    // A DC from GetDC starts with the system font; the text has to be measured in the font the
    // label really uses.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
    const std::wstring text = TextOf(label);
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &extent);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    std::snprintf(buf, sizeof buf, "text %ldx%ld, label %ldx%ld", extent.cx, extent.cy,
                  lr.right - lr.left, lr.bottom - lr.top);
    // The last condition keeps the label off the right-hand column of pixels, which belongs to the
    // black frame.
    Check("the text fits its label",
          extent.cx <= lr.right - lr.left && extent.cy <= lr.bottom - lr.top &&
              lr.right <= cr.right - 1,
          buf);
  }

  // The frame and the animation as they reach the window's pixels.
  Pump(60);
  HDC dc = GetDC(h);
  const COLORREF black = RGB(0, 0, 0), face = GetSysColor(COLOR_BTNFACE);
  // Samples two opposite corners and the middle of the top and left edges. The right and bottom of
  // a client rectangle are exclusive, hence the -1.
  bool frame = GetPixel(dc, 0, 0) == black && GetPixel(dc, cr.right - 1, cr.bottom - 1) == black &&
               GetPixel(dc, cr.right / 2, 0) == black && GetPixel(dc, 0, cr.bottom / 2) == black;
  Check("one-pixel black frame around a button-face panel",
        frame && GetPixel(dc, 1, 1) == face && GetPixel(dc, cr.right - 2, cr.bottom / 2) == face);
  // Reads the 32 x 32 design square at (98, 32), scaled, from the live window. It uses dc by
  // reference, so it may only be called before the ReleaseDC below.
  auto image = [&] {
    std::vector<COLORREF> px;
    for (int y = Scaled(32); y < Scaled(64); ++y)
      for (int x = Scaled(98); x < Scaled(130); ++x)
        px.push_back(GetPixel(dc, x, y));
    return px;
  };
  const unsigned before = busy->Ticks();
  const std::vector<COLORREF> first = image();
  // At 50 ms a frame this is about half of the 12-frame loop, so the second picture should not be
  // the first one come round again.
  Pump(300);
  const std::vector<COLORREF> later = image();
  const unsigned after = busy->Ticks();
  ReleaseDC(h, dc);
  std::snprintf(buf, sizeof buf, "%u frames in 300 ms", after - before);
  // 50 ms a frame would give six; a slow machine under Wine may lose a few ticks.
  Check("the animation advances while messages are processed", after - before >= 3, buf);
  Check("the window's picture changes with the frames", first != later);

  // Moved to a monitor of 1.5 times the DPI: the window takes its design size in the new
  // pixels at the place the system suggests, and its label follows.
  {
    // From 96 DPI this gives 144: a window of 600 x 150 with the label at (204, 62), 61.5 being
    // rounded up. Scaled cannot be used here, because it follows the screen's DPI, which has not
    // changed.
    const int dpi = Dpi() * 3 / 2;
    RECT suggested{wr.left + 10, wr.top + 20, wr.left + 10 + MulDiv(400, dpi, 96),
                   wr.top + 20 + MulDiv(100, dpi, 96)};
    // Sent within one thread, the message calls the window procedure directly, so the local
    // rectangle stays valid throughout and the result can be measured at once.
    SendMessageW(h, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    RECT nr{}, lr{};
    GetWindowRect(h, &nr);
    GetWindowRect(GetDlgItem(h, BusyWindow::kLabelId), &lr);
    MapWindowPoints(nullptr, h, reinterpret_cast<POINT*>(&lr), 2);
    std::snprintf(buf, sizeof buf, "window %ld,%ld %ldx%ld, label at (%ld, %ld)", nr.left, nr.top,
                  nr.right - nr.left, nr.bottom - nr.top, lr.left, lr.top);
    Check("WM_DPICHANGED: 400 x 100 and LabelInfo at (136, 41) in the new DPI's pixels",
          EqualRect(&nr, &suggested) && lr.left == MulDiv(136, dpi, 96) &&
              lr.top == MulDiv(41, dpi, 96),
          buf);
  }

  // A second ShowBusy while shown changes the text, not the window.
  slot.Show(owner, kDefaultText);
  Check("ShowBusy again keeps the one window",
        slot.Window() && slot.Window()->Handle() == h && BusyWindows() == 1 &&
            TextOf(GetDlgItem(h, BusyWindow::kLabelId)) == fl::ToWide(kDefaultText));

  // The busy window did not take the activation, so it can go before the owner is enabled again
  // without the activation passing to another window.
  slot.Hide();
  EnableWindow(owner, TRUE);
  Check("HideBusy closes and frees the window", !IsWindow(h) && BusyWindows() == 0);
  Check("the main window is active again", GetActiveWindow() == owner);
  slot.Hide();
  Check("HideBusy twice is harmless", BusyWindows() == 0);
}

// A check that fails while the window is shown: the clean-up guard hides it on the way out.
void CheckError(HWND owner) {
  BusySlot slot;
  // Declared outside the try block so that the handle can still be tested after the unwinding.
  HWND shown = nullptr;
  try {
    // The destructor runs while the exception unwinds, before the handler is entered, so the
    // checks after the catch already see its effect. The slot is declared outside the try block
    // and outlives the guard that refers to it.
    struct Cleanup {
      BusySlot& slot;
      HWND owner;
      ~Cleanup() {
        slot.Hide();
        EnableWindow(owner, TRUE);
      }
    } cleanup{slot, owner};
    EnableWindow(owner, FALSE);
    slot.Show(owner, kAndroidText);
    shown = slot.Window() ? slot.Window()->Handle() : nullptr;
    Pump(100);
    throw std::runtime_error("read error");
  } catch (const std::runtime_error&) {
  }
  Check("after an error in the check: the window was shown, then gone",
        shown && !IsWindow(shown) && BusyWindows() == 0 && IsWindowEnabled(owner));

  // The main window's end takes the busy window with it; the slot must not hold on to it.
  HWND other = MakeOwner(100, 100, 500, 400);
  slot.Show(other, kAndroidText);
  // The handle is copied now, because after the owner is destroyed it is the only thing left to
  // test.
  HWND orphan = slot.Window() ? slot.Window()->Handle() : nullptr;
  // Windows destroys owned windows together with their owner, before this call returns; the slot
  // is not told by this code.
  DestroyWindow(other);
  Check("the busy window ends with its owner", orphan && !IsWindow(orphan) && BusyWindows() == 0);
  // Hides through a slot whose window has already been destroyed from outside; the next Show must
  // then create a new one.
  slot.Hide();
  slot.Show(owner, kAndroidText);
  Check("ShowBusy after that makes a new window",
        slot.Window() && IsWindowVisible(slot.Window()->Handle()) && BusyWindows() == 1);
  slot.Hide();
}

// Creates the window directly, without a slot or a text, to see the label's initial caption. It
// must be gone when the scope ends, since CheckShown runs next and begins by expecting no busy
// window.
void CheckDefault(HWND owner) {
  BusyWindow window(owner);
  HWND label = GetDlgItem(window.Handle(), BusyWindow::kLabelId);
  Check("LabelInfo's default text", label && TextOf(label) == fl::ToWide(kDefaultText),
        label ? Utf8(TextOf(label)) : "");
}

// A directory counts as existing too, and any failure to read the attributes counts as absent.
bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

int Hold(const std::wstring& rect_file, const std::wstring& done_file) {
  HWND owner = MakeOwner(200, 120, 540, 665);
  EnableWindow(owner, FALSE);
  BusySlot slot;
  slot.Show(owner, kAndroidText);
  // Gives the window time to appear and paint before the rectangle file is written, as that file
  // tells the caller where to take the picture.
  Pump(200);
  RECT r{};
  GetWindowRect(owner, &r);
  const std::string line = std::to_string(r.left) + " " + std::to_string(r.top) + " " +
                           std::to_string(r.right - r.left) + " " +
                           std::to_string(r.bottom - r.top) + "\n";
  // Share mode 0 keeps others from opening the file until it is closed, so a reader does not get a
  // half-written line. An older file of that name is replaced.
  HANDLE f = CreateFileW(rect_file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(f, line.data(), DWORD(line.size()), &written, nullptr);
  CloseHandle(f);
  const DWORD start = GetTickCount();
  // Looks for the file about every 100 ms, with Pump keeping the animation alive in between. After
  // 60 seconds it gives up, so a caller that has died does not leave the probe running; the exit
  // code is 0 either way.
  while (!Exists(done_file) && GetTickCount() - start < 60000)
    Pump(100);
  slot.Hide();
  EnableWindow(owner, TRUE);
  DestroyWindow(owner);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  // With a wrong number of arguments, hold falls through to the usage text and exit code 2, which
  // keeps a bad call apart from a failed check (1).
  if (mode == L"hold" && argc == 4) return Hold(argv[2], argv[3]);
  if (mode != L"check") {
    std::fprintf(stderr, "usage: busy_probe check | hold RECTFILE DONEFILE\n");
    return 2;
  }
  HWND owner = MakeOwner(200, 120, 540, 665);
  CheckFrames();
  CheckDefault(owner);
  CheckShown(owner);
  CheckError(owner);
  DestroyWindow(owner);
  std::printf("%s\n", g_failed ? "FAILED" : "PASSED");
  std::fflush(stdout);
  return g_failed;
}
