// fl_driver: works Fernlight's main window from another process, for the e2e bench.
//
//   fl_driver.exe COMMAND [ARGS] [COMMAND [ARGS]] ...
//
//   start EXE CWD    start EXE with the working folder CWD and wait for its main window
//   run EXE CWD ARGS start EXE with the arguments ARGS and the working folder CWD, without
//                    waiting for a main window (for a start that shows messages only)
//   attach           take over the main window of a program that is already running
//                    (started by an earlier run of the driver, which leaves it running)
//   timeout MS       time-out of the waits that follow (default 30000)
//   dump FILE        write the state of every control, one line each (UTF-8, see DumpControl)
//   click NAME|ID    click a control; returns once its handler has run, or as soon as a
//                    dialog or another window over the main window shows (the handler
//                    then still runs); refused while the control or the main window is
//                    disabled
//   rect FILE        write the main window's screen rectangle: "left top width height"
//   close            send WM_CLOSE to the main window and wait for the program to end
//   wait-exit        wait for the program to end (after clicking ButtonExit)
//   kill             end the program at once by its process id, as a user's task manager
//                    does, and wait until it has ended
//   answers MS FILE  send WM_NULL to the main window and wait up to MS milliseconds for
//                    its answer; write "answered" or "no answer" to FILE
//   window CAPTION FILE
//                    wait for a visible top-level window of the program with that caption
//                    and write its state and its children's (see DumpWindow)
//   select-tab CAPTION INDEX
//                    click tab INDEX of the tab control in that window, as the mouse does
//   resize-window CAPTION WIDTH HEIGHT
//                    give that window a new outer size
//   close-window CAPTION
//                    send WM_CLOSE to that window, wait until it is gone and until a click
//                    that opened it has returned
//   message FILE     wait for a message box of the program and write "caption=... icon=
//                    information|error|warning|question|unknown|none" and its text, one
//                    line each
//   press BUTTON     press a button (by its text, e.g. OK, or its ID) of the program's open
//                    dialog, wait until the dialog is gone and, when a click opened it and
//                    then ends, until that click has returned
//   file-dialog PATH type PATH into the file name box of the program's open file dialog and
//                    confirm it
//   type NAME|ID TEXT
//                    put TEXT into an edit box, which tells the window as typing does
//   select-combo NAME|ID INDEX
//                    choose item INDEX of a drop-down list, notifying the window as a
//                    user's choice does
//   work-area FILE   write the work area of the main window's monitor: "left top right
//                    bottom"
//   places FILE      write every control's screen rectangle, one line each:
//                    "NAME visible=0|1 left top right bottom"
//   dpi-changed DPI LEFT TOP WIDTH HEIGHT
//                    send WM_DPICHANGED as Windows does when the window moves to a monitor
//                    of that DPI, with the suggested window rectangle
//   window-dpi-changed CAPTION DPI LEFT TOP WIDTH HEIGHT
//                    the same for that window of the program
//   compare-ticks FILE
//                    compare, pixel by pixel on the screen, the box of CheckBoxAllFile with
//                    the tick of the first item of CheckListBoxFile (both ticked); write
//                    "differ=N of M"
//   focus FILE       write the name of the control that has the keyboard focus ("-" for
//                    none or another window)
//   dialog-item ID FILE
//                    write whether the open dialog has a control of that ID and shows it:
//                    "shown", "hidden" or "missing"
//   key enter|tab    press and release the key through the system's input queue, as the
//                    keyboard does (tab: returns once the focus has moved)
//   window-key CAPTION tab|escape
//                    press the key in that window of the program (tab: returns once the
//                    focus has moved; escape: once the window is gone and a click that
//                    opened it has returned)
//   window-focus CAPTION FILE
//                    write the control ID of the focused child of that window ("-": none)
//   buttons FILE     write the buttons of the program's open dialog by ID, the default one
//                    marked "*": "6 7*" for Yes and No with No the default
//   tab-walk FILE    press Tab as the keyboard does until the focus is back where it began
//                    (at most 100 times) and write the focused control after each press,
//                    one name a line
//
// Commands run in order; the first failure stops the run, ends the started program and
// gives exit code 1. Progress goes to standard output.

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "control_names.h"
#include "system/program_version.h"
#include "wide_text.h"

#ifndef ERROR_ELEVATION_REQUIRED
#define ERROR_ELEVATION_REQUIRED 740L
#endif

namespace {

constexpr wchar_t kMainCaption[] = L"Fernlight " FL_VERSION_TEXT;
constexpr DWORD kPoll = 50;

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& what) { throw Failure(what); }

[[noreturn]] void FailLastError(const std::string& what) {
  Fail(what + " (error " + std::to_string(GetLastError()) + ")");
}

// Text is the last field of a dump line and runs to its last quote, so quotes and
// backslashes stay as they are; only control characters are escaped.
std::string Escape(std::wstring_view w) {
  std::string out;
  for (char c : Utf8(w)) {
    auto u = static_cast<unsigned char>(c);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

std::wstring ClassOf(HWND h) {
  wchar_t buf[128] = {};
  GetClassNameW(h, buf, 128);
  return buf;
}

// WM_GETTEXT is marshalled between processes, so a plain SendMessage is enough.
std::wstring TextOf(HWND h) {
  auto len = SendMessageW(h, WM_GETTEXTLENGTH, 0, 0);
  std::wstring s(static_cast<size_t>(len) + 1, L'\0');
  auto got = SendMessageW(h, WM_GETTEXT, s.size(), reinterpret_cast<LPARAM>(s.data()));
  s.resize(static_cast<size_t>(got));
  return s;
}

void WriteFileUtf8(const std::wstring& path, const std::string& bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) FailLastError("cannot create " + Utf8(path));
  DWORD written = 0;
  BOOL ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(f);
  if (!ok || written != bytes.size()) FailLastError("cannot write " + Utf8(path));
}

// A block of memory inside the program, for messages whose parameters are pointers that
// Windows does not marshal (list-view items).
class RemoteBuffer {
 public:
  RemoteBuffer(HANDLE process, size_t size) : process_(process) {
    mem_ = VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!mem_) FailLastError("VirtualAllocEx");
  }
  ~RemoteBuffer() { VirtualFreeEx(process_, mem_, 0, MEM_RELEASE); }
  RemoteBuffer(const RemoteBuffer&) = delete;
  RemoteBuffer& operator=(const RemoteBuffer&) = delete;

  char* at(size_t offset) const { return static_cast<char*>(mem_) + offset; }
  void Write(size_t offset, const void* data, size_t size) const {
    if (!WriteProcessMemory(process_, at(offset), data, size, nullptr)) {
      FailLastError("WriteProcessMemory");
    }
  }
  void Read(size_t offset, void* data, size_t size) const {
    if (!ReadProcessMemory(process_, at(offset), data, size, nullptr)) {
      FailLastError("ReadProcessMemory");
    }
  }

 private:
  HANDLE process_;
  void* mem_;
};

class Driver {
 public:
  ~Driver() {
    // A click still blocked in a dialog ends with the process.
    if (send_thread_) CloseHandle(send_thread_);
    if (process_) CloseHandle(process_);
  }

  void SetTimeout(DWORD ms) { timeout_ = ms; }

  void Start(const std::wstring& exe, const std::wstring& cwd, const std::wstring& args = {},
             bool main_window = true) {
    if (process_) Fail("a program is already started");
    std::wstring cmdline = L"\"" + exe + L"\"";
    if (!args.empty()) cmdline += L" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (CreateProcessW(exe.c_str(), cmdline.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       cwd.c_str(), &si, &pi)) {
      CloseHandle(pi.hThread);
      process_ = pi.hProcess;
      pid_ = pi.dwProcessId;
    } else if (GetLastError() == ERROR_ELEVATION_REQUIRED) {
      // The program asks for administrator rights; on Windows only the shell can elevate.
      SHELLEXECUTEINFOW sei{};
      sei.cbSize = sizeof sei;
      sei.fMask = SEE_MASK_NOCLOSEPROCESS;
      sei.lpVerb = L"runas";
      sei.lpFile = exe.c_str();
      sei.lpDirectory = cwd.c_str();
      if (!args.empty()) sei.lpParameters = args.c_str();
      sei.nShow = SW_SHOWNORMAL;
      if (!ShellExecuteExW(&sei) || !sei.hProcess) FailLastError("cannot start " + Utf8(exe));
      process_ = sei.hProcess;
      pid_ = GetProcessId(sei.hProcess);
    } else {
      FailLastError("cannot start " + Utf8(exe));
    }
    std::printf("started %s (pid %lu)\n", Utf8(exe).c_str(), pid_);
    if (main_window) WaitForMainWindow();
  }

  void Attach() {
    if (process_) Fail("a program is already started");
    DWORD waited = 0;
    HWND h;
    while (!(h = FindMainWindow(0))) {
      Sleep(kPoll);
      waited += kPoll;
      if (waited > timeout_) Fail("no visible window \"Fernlight " FL_VERSION_TEXT "\"");
    }
    GetWindowThreadProcessId(h, &pid_);
    process_ = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE |
                               PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE,
                           FALSE, pid_);
    if (!process_) FailLastError("cannot open process " + std::to_string(pid_));
    std::printf("attached to pid %lu\n", pid_);
    WaitForMainWindow();
  }

  void Dump(const std::wstring& path) {
    RequireWindow();
    FinishPendingClickIfDone();
    std::string out;
    for (const auto& c : fl::e2e::kControls)
      out += DumpControl(c.id, c.name);
    WriteFileUtf8(path, out);
    std::printf("dumped %zu controls to %s\n", std::size(fl::e2e::kControls), Utf8(path).c_str());
  }

  void Click(const std::wstring& target) {
    RequireWindow();
    FinishPendingClickIfDone();
    // A user cannot click into a window held disabled, nor what is greyed or hidden;
    // neither may a test.
    if (!IsWindowEnabled(main_)) Fail("the main window is disabled");
    if (send_thread_) Fail("the previous click is still running");
    int id = ControlId(target);
    HWND h = GetDlgItem(main_, id);
    if (!h) Fail("no control " + Utf8(target));
    if (!IsWindowEnabled(h)) Fail("control " + Utf8(target) + " is disabled");
    if (!IsWindowVisible(h)) Fail("control " + Utf8(target) + " is hidden");

    // The click is sent from a helper thread: a handler that opens a modal dialog does
    // not return until the dialog closes, and the dialog is for the next command.
    send_ = {h, BM_CLICK, 0, 0};
    send_thread_ = CreateThread(nullptr, 0, &Driver::SendThread, &send_, 0, nullptr);
    if (!send_thread_) FailLastError("CreateThread");
    DWORD waited = 0;
    for (;;) {
      if (WaitForSingleObject(send_thread_, kPoll) == WAIT_OBJECT_0) {
        CloseHandle(send_thread_);
        send_thread_ = nullptr;
        std::printf("clicked %s\n", Utf8(target).c_str());
        return;
      }
      if (HWND d = FindDialog()) {
        std::printf("clicked %s; dialog \"%s\" open\n", Utf8(target).c_str(),
                    Utf8(TextOf(d)).c_str());
        return;
      }
      // Any other window the handler shows over the main window (a modal form).
      if (HWND w = FindOwnedWindow()) {
        std::printf("clicked %s; window \"%s\" open\n", Utf8(target).c_str(),
                    Utf8(TextOf(w)).c_str());
        return;
      }
      if (WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) {
        std::printf("clicked %s; the program ended\n", Utf8(target).c_str());
        return;
      }
      waited += kPoll;
      if (waited > timeout_) Fail("click on " + Utf8(target) + " did not finish");
    }
  }

  void Rect(const std::wstring& path) {
    RequireWindow();
    RECT r{};
    if (!GetWindowRect(main_, &r)) FailLastError("GetWindowRect");
    std::string line = std::to_string(r.left) + " " + std::to_string(r.top) + " " +
                       std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top) +
                       "\n";
    WriteFileUtf8(path, line);
    std::printf("window rectangle %s", line.c_str());
  }

  void Close() {
    RequireWindow();
    PostMessageW(main_, WM_CLOSE, 0, 0);
    WaitExit();
  }

  void WaitExit() {
    if (!process_) Fail("no program started");
    if (WaitForSingleObject(process_, timeout_) != WAIT_OBJECT_0) {
      Fail("the program did not end");
    }
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    std::printf("the program ended with exit code %lu\n", code);
    main_ = nullptr;
  }

  void Kill() {
    if (!process_) Fail("no program started");
    if (!TerminateProcess(process_, 1)) FailLastError("TerminateProcess");
    if (WaitForSingleObject(process_, timeout_) != WAIT_OBJECT_0) Fail("the program did not end");
    std::printf("killed pid %lu\n", pid_);
    main_ = nullptr;
  }

  // Whether the window's thread handles messages: a thread busy elsewhere answers late.
  void Answers(DWORD limit_ms, const std::wstring& path) {
    RequireWindow();
    DWORD_PTR result = 0;
    const DWORD start = GetTickCount();
    const bool answered =
        SendMessageTimeoutW(main_, WM_NULL, 0, 0, SMTO_NORMAL, limit_ms, &result) != 0;
    const DWORD took = GetTickCount() - start;
    WriteFileUtf8(path, answered ? "answered\n" : "no answer\n");
    std::printf("WM_NULL %s after %lu ms\n", answered ? "answered" : "not answered", took);
  }

  void Window(const std::wstring& caption, const std::wstring& path) {
    HWND h = WaitForWindow(caption);
    std::string out = DumpWindow(h);
    WriteFileUtf8(path, out);
    std::printf("dumped window \"%s\" to %s\n", Utf8(caption).c_str(), Utf8(path).c_str());
  }

  void SelectTab(const std::wstring& caption, int index) {
    HWND h = WaitForWindow(caption);
    HWND tab = FindChildOfClass(h, WC_TABCONTROLW);
    if (!tab) Fail("no tab control in \"" + Utf8(caption) + "\"");
    if (!IsWindowEnabled(tab) || !IsWindowVisible(tab)) Fail("the tab control cannot be used");
    RemoteBuffer buf(process_, sizeof(RECT));
    if (!SendMessageW(tab, TCM_GETITEMRECT, index, reinterpret_cast<LPARAM>(buf.at(0)))) {
      Fail("no tab " + std::to_string(index));
    }
    RECT r{};
    buf.Read(0, &r, sizeof r);
    // Sent, not posted: the selection and the page switch are done when the call returns.
    LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageW(tab, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(tab, WM_LBUTTONUP, 0, at);
    std::printf("selected tab %d of \"%s\" (now %d)\n", index, Utf8(caption).c_str(),
                static_cast<int>(SendMessageW(tab, TCM_GETCURSEL, 0, 0)));
  }

  void ResizeWindow(const std::wstring& caption, int width, int height) {
    HWND h = WaitForWindow(caption);
    DWORD_PTR result = 0;
    // SetWindowPos of another process's window returns before that window has laid out.
    SetWindowPos(h, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageTimeoutW(h, WM_NULL, 0, 0, SMTO_NORMAL, timeout_, &result);
    RECT r{};
    GetWindowRect(h, &r);
    std::printf("resized \"%s\" to %ldx%ld\n", Utf8(caption).c_str(), r.right - r.left,
                r.bottom - r.top);
  }

  // Which system icon a message box shows. Icon handles are the program's own, so the
  // picture on the screen is compared with each icon drawn on the box's background.
  // The icon a message box shows, read from the screen; the box may still be painting, so
  // the screen is read again until an icon matches or the deadline passes.
  static std::string IconShown(HWND icon_control) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(GetParent(icon_control), WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result);
    const DWORD start = GetTickCount();
    std::string found = IconOnScreen(icon_control);
    while (found == "unknown" && GetTickCount() - start < 10000) {
      Sleep(kPoll);
      found = IconOnScreen(icon_control);
    }
    return found;
  }

  static std::string IconOnScreen(HWND icon_control) {
    RECT r{};
    GetWindowRect(icon_control, &r);
    const int w = GetSystemMetrics(SM_CXICON), h = GetSystemMetrics(SM_CYICON);

    HDC screen = GetDC(nullptr);
    HDC shot = CreateCompatibleDC(screen), trial = CreateCompatibleDC(screen);
    HBITMAP shot_bmp = CreateCompatibleBitmap(screen, w, h);
    HBITMAP trial_bmp = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old_shot = SelectObject(shot, shot_bmp), old_trial = SelectObject(trial, trial_bmp);
    BitBlt(shot, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    std::string found = "unknown";
    const std::pair<LPCWSTR, const char*> candidates[] = {{IDI_INFORMATION, "information"},
                                                          {IDI_ERROR, "error"},
                                                          {IDI_WARNING, "warning"},
                                                          {IDI_QUESTION, "question"}};
    // An icon's corner pixel is transparent: it shows the background.
    HBRUSH background = CreateSolidBrush(GetPixel(shot, 0, 0));
    const RECT all{0, 0, w, h};
    for (const auto& [id, name] : candidates) {
      FillRect(trial, &all, background);
      DrawIconEx(trial, 0, 0, LoadIconW(nullptr, id), w, h, 0, nullptr, DI_NORMAL);
      int changed = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          COLORREF a = GetPixel(shot, x, y), b = GetPixel(trial, x, y);
          int d = std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
                  std::abs(GetBValue(a) - GetBValue(b));
          if (d > 12) ++changed;
        }
      if (changed == 0) {
        found = name;
        break;
      }
    }
    DeleteObject(background);
    SelectObject(shot, old_shot);
    SelectObject(trial, old_trial);
    DeleteObject(shot_bmp);
    DeleteObject(trial_bmp);
    DeleteDC(shot);
    DeleteDC(trial);
    ReleaseDC(nullptr, screen);
    return found;
  }

  // The open dialog of the program (a message box or a file dialog).
  HWND WaitForDialog() const {
    DWORD waited = 0;
    for (;;) {
      if (HWND d = FindDialog()) return d;
      // An ended program shows no dialog any more.
      if (process_ && WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) Fail("the program ended");
      waited += kPoll;
      if (waited > timeout_) Fail("no dialog of the program is open");
      Sleep(kPoll);
    }
  }

  void Message(const std::wstring& path) {
    HWND d = WaitForDialog();
    // The icon is told apart by the system's shared icons, which every process sees alike.
    std::string icon = "none";
    std::vector<std::wstring> texts;
    for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      if (ClassOf(c) != L"Static") continue;
      if ((GetWindowLongW(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        icon = IconShown(c);
      } else if (!TextOf(c).empty()) {
        texts.push_back(TextOf(c));
      }
    }
    std::string out = "caption=\"" + Escape(TextOf(d)) + "\" icon=" + icon + "\n";
    for (const auto& t : texts)
      out += "text=\"" + Escape(t) + "\"\n";
    WriteFileUtf8(path, out);
    std::printf("message box \"%s\" (%s)\n", Utf8(TextOf(d)).c_str(), icon.c_str());
  }

  void Buttons(const std::wstring& path) {
    HWND d = WaitForDialog();
    std::string out;
    for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      if (ClassOf(c) != L"Button" || !IsWindowVisible(c)) continue;
      const LONG type = GetWindowLongW(c, GWL_STYLE) & BS_TYPEMASK;
      if (!out.empty()) out += " ";
      out += std::to_string(GetDlgCtrlID(c)) + (type == BS_DEFPUSHBUTTON ? "*" : "");
    }
    WriteFileUtf8(path, out + "\n");
    std::printf("dialog buttons %s\n", out.c_str());
  }

  void Press(const std::wstring& button) {
    HWND d = WaitForDialog();
    HWND target = nullptr;
    const int id = static_cast<int>(std::wcstol(button.c_str(), nullptr, 10));
    for (HWND c = GetWindow(d, GW_CHILD); c && !target; c = GetWindow(c, GW_HWNDNEXT)) {
      if (ClassOf(c) != L"Button") continue;
      std::wstring text = TextOf(c);
      std::wstring plain;
      for (wchar_t ch : text)
        if (ch != L'&') plain += ch;
      if (plain == button || (id != 0 && GetDlgCtrlID(c) == id)) target = c;
    }
    if (!target) Fail("no button \"" + Utf8(button) + "\" in the dialog");
    PostMessageW(target, BM_CLICK, 0, 0);
    DWORD waited = 0;
    while (IsWindow(d) && IsWindowVisible(d)) {
      Sleep(kPoll);
      waited += kPoll;
      if (waited > timeout_) Fail("the dialog did not close");
    }
    // The click that opened the dialog may run on (and open the next one) or end.
    waited = 0;
    while (send_thread_ && WaitForSingleObject(send_thread_, kPoll) != WAIT_OBJECT_0) {
      if (FindDialog() || FindOwnedWindow()) break;
      waited += kPoll;
      if (waited > timeout_) Fail("the click did not return after the dialog closed");
    }
    if (send_thread_ && WaitForSingleObject(send_thread_, 0) == WAIT_OBJECT_0) {
      CloseHandle(send_thread_);
      send_thread_ = nullptr;
    }
    std::printf("pressed %s\n", Utf8(button).c_str());
  }

  static BOOL CALLBACK FirstEditProc(HWND c, LPARAM lp) {
    if (ClassOf(c) != L"Edit" || !IsWindowVisible(c)) return TRUE;
    *reinterpret_cast<HWND*>(lp) = c;
    return FALSE;
  }

  struct ByIdArgs {
    int id;
    HWND found;
  };
  static BOOL CALLBACK ByIdProc(HWND h, LPARAM lp) {
    auto* a = reinterpret_cast<ByIdArgs*>(lp);
    if (GetDlgCtrlID(h) != a->id) return TRUE;
    a->found = h;
    return FALSE;
  }

  void Type(const std::wstring& target, const std::wstring& text) {
    RequireWindow();
    FinishPendingClickIfDone();
    if (!IsWindowEnabled(main_)) Fail("the main window is disabled");
    ByIdArgs a{ControlId(target), nullptr};
    EnumChildWindows(main_, &Driver::ByIdProc, reinterpret_cast<LPARAM>(&a));
    if (!a.found || !IsWindowEnabled(a.found) || !IsWindowVisible(a.found))
      Fail("cannot type into " + Utf8(target));
    // A single-line edit box sends EN_CHANGE for WM_SETTEXT, as for typing.
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(a.found, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                             SMTO_NORMAL, timeout_, &result))
      Fail("the window does not answer");
    std::printf("typed into %s\n", Utf8(target).c_str());
  }

  void SelectCombo(const std::wstring& target, int index) {
    RequireWindow();
    FinishPendingClickIfDone();
    if (!IsWindowEnabled(main_)) Fail("the main window is disabled");
    const int id = ControlId(target);
    HWND h = GetDlgItem(main_, id);
    if (!h || !IsWindowEnabled(h) || !IsWindowVisible(h)) Fail("cannot use " + Utf8(target));
    if (SendMessageW(h, CB_SETCURSEL, index, 0) == CB_ERR) Fail("no item " + std::to_string(index));
    SendMessageW(main_, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(h));
    std::printf("chose item %d of %s\n", index, Utf8(target).c_str());
  }

  void FileDialog(const std::wstring& file) {
    HWND d = WaitForDialog();
    // The file name box is an edit, alone or inside a combo box; the first one found is it.
    HWND edit = nullptr;
    EnumChildWindows(d, &Driver::FirstEditProc, reinterpret_cast<LPARAM>(&edit));
    if (!edit) Fail("no file name box in the dialog");
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file.c_str()));
    HWND ok = GetDlgItem(d, IDOK);
    if (!ok) Fail("no OK button in the file dialog");
    PostMessageW(ok, BM_CLICK, 0, 0);
    DWORD waited = 0;
    while (IsWindow(d) && IsWindowVisible(d)) {
      Sleep(kPoll);
      waited += kPoll;
      if (waited > timeout_) Fail("the file dialog did not close");
    }
    std::printf("file dialog answered with %s\n", Utf8(file).c_str());
  }

  void CloseWindow(const std::wstring& caption) {
    HWND h = WaitForWindow(caption);
    PostMessageW(h, WM_CLOSE, 0, 0);
    DWORD waited = 0;
    while (IsWindow(h)) {
      Sleep(kPoll);
      waited += kPoll;
      if (waited > timeout_) Fail("window \"" + Utf8(caption) + "\" did not close");
    }
    if (send_thread_) {
      if (WaitForSingleObject(send_thread_, timeout_) != WAIT_OBJECT_0) {
        Fail("the click that opened \"" + Utf8(caption) + "\" did not return");
      }
      CloseHandle(send_thread_);
      send_thread_ = nullptr;
    }
    if (main_) Sync();
    std::printf("closed window \"%s\"\n", Utf8(caption).c_str());
  }

  void DialogItem(int id, const std::wstring& path) {
    HWND d = WaitForDialog();
    // A file dialog lays itself out after it shows; let it finish.
    DWORD_PTR result = 0;
    SendMessageTimeoutW(d, WM_NULL, 0, 0, SMTO_NORMAL, timeout_, &result);
    HWND item = GetDlgItem(d, id);
    const char* state = !item ? "missing" : IsWindowVisible(item) ? "shown" : "hidden";
    WriteFileUtf8(path, std::string(state) + "\n");
    std::printf("dialog item %d %s\n", id, state);
  }

  void WorkArea(const std::wstring& path) {
    RequireWindow();
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(MonitorFromWindow(main_, MONITOR_DEFAULTTONEAREST), &info)) {
      FailLastError("GetMonitorInfo");
    }
    const RECT& r = info.rcWork;
    std::string line = std::to_string(r.left) + " " + std::to_string(r.top) + " " +
                       std::to_string(r.right) + " " + std::to_string(r.bottom) + "\n";
    WriteFileUtf8(path, line);
    std::printf("work area %s", line.c_str());
  }

  void Places(const std::wstring& path) {
    RequireWindow();
    std::string out;
    for (const auto& c : fl::e2e::kControls) {
      HWND h = GetDlgItem(main_, c.id);
      if (!h) continue;
      RECT r{};
      GetWindowRect(h, &r);
      out += std::string(c.name) + " visible=" + (IsWindowVisible(h) ? "1 " : "0 ") +
             std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) +
             " " + std::to_string(r.bottom) + "\n";
    }
    WriteFileUtf8(path, out);
    std::printf("wrote the controls' places to %s\n", Utf8(path).c_str());
  }

  void DpiChanged(HWND target, int dpi, const RECT& suggested) {
    // The rectangle is a pointer into the receiver's memory, as the system passes it.
    RemoteBuffer buf(process_, sizeof(RECT));
    buf.Write(0, &suggested, sizeof suggested);
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(target, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                             reinterpret_cast<LPARAM>(buf.at(0)), SMTO_NORMAL, timeout_, &result)) {
      Fail("WM_DPICHANGED was not answered");
    }
    std::printf("sent WM_DPICHANGED for %d DPI\n", dpi);
  }

  void DpiChanged(int dpi, const RECT& suggested) {
    RequireWindow();
    DpiChanged(main_, dpi, suggested);
    Sync();
  }

  void WindowDpiChanged(const std::wstring& caption, int dpi, const RECT& suggested) {
    DpiChanged(WaitForWindow(caption), dpi, suggested);
  }

  // The screen's pixels of a size x size square at (x, y).
  static std::vector<COLORREF> ScreenSquare(int x, int y, int size) {
    HDC screen = GetDC(nullptr);
    HDC copy = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, size, size);
    HGDIOBJ old = SelectObject(copy, bitmap);
    BitBlt(copy, 0, 0, size, size, screen, x, y, SRCCOPY);
    std::vector<COLORREF> px;
    for (int j = 0; j < size; ++j)
      for (int i = 0; i < size; ++i)
        px.push_back(GetPixel(copy, i, j));
    SelectObject(copy, old);
    DeleteObject(bitmap);
    DeleteDC(copy);
    ReleaseDC(nullptr, screen);
    return px;
  }

  void CompareTicks(const std::wstring& path) {
    RequireWindow();
    Sync();
    HWND box = GetDlgItem(main_, ControlId(L"CheckBoxAllFile"));
    HWND list = GetDlgItem(main_, ControlId(L"CheckListBoxFile"));
    if (!box || !list) Fail("no CheckBoxAllFile or CheckListBoxFile");
    // Let both finish painting.
    RedrawWindow(main_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Sync();
    const int size = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
    RemoteBuffer buf(process_, sizeof(RECT));
    if (SendMessageW(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(buf.at(0))) == LB_ERR) {
      Fail("no first item");
    }
    RECT item{};
    buf.Read(0, &item, sizeof item);
    POINT at{item.left, item.top};
    ClientToScreen(list, &at);
    // A check box draws its box at its left edge, centred in its height.
    RECT br{};
    GetWindowRect(box, &br);
    const auto read = [&] {
      return std::pair{ScreenSquare(br.left, br.top + (br.bottom - br.top - size) / 2, size),
                       ScreenSquare(at.x, at.y, size)};
    };
    // The screen may lag the paint: read until two readings a poll apart agree.
    auto shown = read();
    for (const DWORD start = GetTickCount(); GetTickCount() - start < 10000;) {
      Sleep(kPoll);
      auto again = read();
      if (again == shown) break;
      shown = std::move(again);
    }
    const auto& [a, b] = shown;
    int differ = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      const int d = std::abs(GetRValue(a[i]) - GetRValue(b[i])) +
                    std::abs(GetGValue(a[i]) - GetGValue(b[i])) +
                    std::abs(GetBValue(a[i]) - GetBValue(b[i]));
      if (d > 24) ++differ;
    }
    const std::string line =
        "differ=" + std::to_string(differ) + " of " + std::to_string(a.size()) + "\n";
    WriteFileUtf8(path, line);
    std::printf("ticks compared: %s", line.c_str());
  }

  HWND FocusedControl() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(main_, nullptr), &info)) return nullptr;
    return info.hwndFocus && IsChild(main_, info.hwndFocus) ? info.hwndFocus : nullptr;
  }

  std::string FocusName() const {
    HWND h = FocusedControl();
    // The edit inside a drop-down list stands for the list.
    while (h && GetParent(h) != main_)
      h = GetParent(h);
    if (!h) return "-";
    const int id = GetDlgCtrlID(h);
    for (const auto& c : fl::e2e::kControls) {
      if (c.id == id) return c.name;
    }
    return std::to_string(id);
  }

  void Focus(const std::wstring& path) {
    RequireWindow();
    Sync();
    const std::string name = FocusName();
    WriteFileUtf8(path, name + "\n");
    std::printf("focus on %s\n", name.c_str());
  }

  // One press and release of a key through the system's input queue, as a keyboard gives it.
  void PressKey(WORD vk) {
    SetForegroundWindow(main_);
    INPUT keys[2] = {};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = vk;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    if (SendInput(2, keys, sizeof(INPUT)) != 2) FailLastError("SendInput");
  }

  void Key(const std::wstring& name) {
    RequireWindow();
    if (name == L"tab") {
      PressTab();
    } else if (name == L"enter") {
      PressKey(VK_RETURN);
    } else {
      Fail("unknown key " + Utf8(name));
    }
    std::printf("pressed the key %s\n", Utf8(name).c_str());
  }

  // Tab, then wait until the focus has moved (or the time-out has passed).
  void PressTab() {
    const HWND before = FocusedControl();
    PressKey(VK_TAB);
    DWORD waited = 0;
    while (FocusedControl() == before && waited < timeout_) {
      Sleep(kPoll);
      waited += kPoll;
    }
    Sync();
  }

  void TabWalk(const std::wstring& path) {
    RequireWindow();
    Sync();
    const HWND start = FocusedControl();
    if (!start) Fail("no control of the main window has the focus");
    std::string out;
    for (int i = 0; i < 100; ++i) {
      PressTab();
      out += FocusName() + "\n";
      if (FocusedControl() == start) break;
    }
    WriteFileUtf8(path, out);
    std::printf("walked the tab order into %s\n", Utf8(path).c_str());
  }

  HWND FocusIn(HWND top) const {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(top, nullptr), &info)) return nullptr;
    return info.hwndFocus && IsChild(top, info.hwndFocus) ? info.hwndFocus : nullptr;
  }

  void WindowFocus(const std::wstring& caption, const std::wstring& path) {
    HWND h = WaitForWindow(caption);
    DWORD_PTR result = 0;
    SendMessageTimeoutW(h, WM_NULL, 0, 0, SMTO_NORMAL, timeout_, &result);
    HWND f = FocusIn(h);
    const std::string id = f ? std::to_string(GetDlgCtrlID(f)) : "-";
    WriteFileUtf8(path, id + "\n");
    std::printf("focus in \"%s\" on %s\n", Utf8(caption).c_str(), id.c_str());
  }

  void WindowKey(const std::wstring& caption, const std::wstring& key) {
    HWND h = WaitForWindow(caption);
    const HWND before = FocusIn(h);
    SetForegroundWindow(h);
    INPUT keys[2] = {};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    if (key == L"tab") {
      keys[0].ki.wVk = keys[1].ki.wVk = VK_TAB;
    } else if (key == L"escape") {
      keys[0].ki.wVk = keys[1].ki.wVk = VK_ESCAPE;
    } else {
      Fail("unknown key " + Utf8(key));
    }
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    if (SendInput(2, keys, sizeof(INPUT)) != 2) FailLastError("SendInput");
    DWORD waited = 0;
    if (key == L"tab") {
      while (FocusIn(h) == before && waited < timeout_) {
        Sleep(kPoll);
        waited += kPoll;
      }
    } else {
      while (IsWindow(h)) {
        Sleep(kPoll);
        waited += kPoll;
        if (waited > timeout_) Fail("window \"" + Utf8(caption) + "\" did not close");
      }
      if (send_thread_) {
        if (WaitForSingleObject(send_thread_, timeout_) != WAIT_OBJECT_0) {
          Fail("the click that opened \"" + Utf8(caption) + "\" did not return");
        }
        CloseHandle(send_thread_);
        send_thread_ = nullptr;
      }
    }
    std::printf("pressed %s in \"%s\"\n", Utf8(key).c_str(), Utf8(caption).c_str());
  }

  // After a failure the started program must not outlive the driver.
  void Abort() {
    if (process_ && WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) {
      TerminateProcess(process_, 99);
      WaitForSingleObject(process_, 5000);
    }
  }

 private:
  struct Send {
    HWND hwnd;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
  };

  static DWORD WINAPI SendThread(void* p) {
    auto* s = static_cast<Send*>(p);
    SendMessageW(s->hwnd, s->msg, s->wp, s->lp);
    return 0;
  }

  void WaitForMainWindow() {
    DWORD waited = 0;
    while (!(main_ = FindMainWindow(pid_))) {
      if (WaitForSingleObject(process_, kPoll) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        Fail("the program ended before its window showed (exit code " + std::to_string(code) + ")");
      }
      waited += kPoll;
      if (waited > timeout_)
        Fail("no visible window \"Fernlight " FL_VERSION_TEXT "\" of the program");
    }
    // Once the thread answers a sent message it sits in its message loop, so start-up is
    // over and the controls hold their first state.
    Sync();
    std::printf("main window %p\n", static_cast<void*>(main_));
  }

  void RequireWindow() const {
    if (!main_) Fail("no main window (start the program first)");
  }

  void FinishPendingClickIfDone() {
    if (send_thread_ && WaitForSingleObject(send_thread_, 0) == WAIT_OBJECT_0) {
      CloseHandle(send_thread_);
      send_thread_ = nullptr;
    }
  }

  void Sync() const {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(main_, WM_NULL, 0, 0, SMTO_NORMAL, timeout_, &result)) {
      Fail("the main window does not answer");
    }
  }

  struct FindArgs {
    DWORD pid;
    HWND skip;
    bool dialogs;
    HWND found;
    const wchar_t* caption = kMainCaption;
  };

  static BOOL CALLBACK FindProc(HWND h, LPARAM lp) {
    auto* a = reinterpret_cast<FindArgs*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if ((a->pid && pid != a->pid) || h == a->skip || !IsWindowVisible(h)) return TRUE;
    // A message box carries the main window's caption too; it is never the window sought.
    const bool dialog = ClassOf(h) == L"#32770";
    bool match = a->dialogs ? dialog : !dialog && TextOf(h) == a->caption;
    if (!match) return TRUE;
    a->found = h;
    return FALSE;
  }

  // pid 0 takes the window of any process.
  static HWND FindMainWindow(DWORD pid) {
    FindArgs a{pid, nullptr, false, nullptr};
    EnumWindows(&Driver::FindProc, reinterpret_cast<LPARAM>(&a));
    return a.found;
  }

  HWND WaitForWindow(const std::wstring& caption) const {
    if (!process_) Fail("no program started");
    DWORD waited = 0;
    for (;;) {
      FindArgs a{pid_, nullptr, false, nullptr, caption.c_str()};
      EnumWindows(&Driver::FindProc, reinterpret_cast<LPARAM>(&a));
      if (a.found) return a.found;
      if (WaitForSingleObject(process_, kPoll) == WAIT_OBJECT_0) Fail("the program ended");
      waited += kPoll;
      if (waited > timeout_) Fail("no visible window \"" + Utf8(caption) + "\" of the program");
    }
  }

  struct OwnedArgs {
    DWORD pid;
    HWND owner;
    HWND found;
  };

  static BOOL CALLBACK OwnedProc(HWND h, LPARAM lp) {
    auto* a = reinterpret_cast<OwnedArgs*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if (pid != a->pid || !IsWindowVisible(h) || GetWindow(h, GW_OWNER) != a->owner) return TRUE;
    // A dialog that became visible since FindDialog looked is found by it at the next look.
    if (ClassOf(h) == L"#32770") return TRUE;
    a->found = h;
    return FALSE;
  }

  HWND FindOwnedWindow() const {
    OwnedArgs a{pid_, main_, nullptr};
    EnumWindows(&Driver::OwnedProc, reinterpret_cast<LPARAM>(&a));
    return a.found;
  }

  static HWND FindChildOfClass(HWND parent, const wchar_t* cls) {
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      if (_wcsicmp(ClassOf(c).c_str(), cls) == 0) return c;
    }
    return nullptr;
  }

  // A top-level window and its direct children, one line each:
  //   window class=C enabled=0|1 visible=0|1 foreground=0|1 owner=main|none|other
  //     caption=0|1 border=0|1 resizable=0|1 popup=0|1 rect=L,T,W,H client=WxH text="..."
  //   child id=N class=C visible=0|1 rect=L,T,W,H [EXTRA] text="..."
  // rect of a child is in the window's client coordinates. EXTRA is "count=N selected=N
  // hottrack=0|1" for a tab control, followed by "child id=N item[i] text=..." per tab;
  // for an edit "readonly=0|1 multiline=0|1 vscroll=0|1 lines=N", followed by
  // "child id=N line[i] text=..." per line of its text (split at CR LF).
  std::string DumpWindow(HWND h) const {
    RECT wr{}, cr{};
    GetWindowRect(h, &wr);
    GetClientRect(h, &cr);
    const LONG style = GetWindowLongW(h, GWL_STYLE);
    HWND owner = GetWindow(h, GW_OWNER);
    auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
    std::string whose = "other";
    if (!owner) whose = "none";
    if (owner && owner == main_) whose = "main";
    std::string out = "window class=" + Utf8(ClassOf(h)) + " enabled=" + flag(IsWindowEnabled(h)) +
                      " visible=" + flag(IsWindowVisible(h)) +
                      " foreground=" + flag(GetForegroundWindow() == h) + " owner=" + whose +
                      " caption=" + flag((style & WS_CAPTION) == WS_CAPTION) +
                      " border=" + flag((style & (WS_BORDER | WS_THICKFRAME)) != 0) +
                      " resizable=" + flag((style & WS_THICKFRAME) != 0) +
                      " popup=" + flag((style & WS_POPUP) != 0) + " rect=" + RectText(wr) +
                      " client=" + std::to_string(cr.right) + "x" + std::to_string(cr.bottom) +
                      " text=\"" + Escape(TextOf(h)) + "\"\n";
    for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      RECT r{};
      GetWindowRect(c, &r);
      MapWindowPoints(nullptr, h, reinterpret_cast<POINT*>(&r), 2);
      const std::wstring cls = ClassOf(c);
      const std::string id = "child id=" + std::to_string(GetDlgCtrlID(c));
      std::string line = id + " class=" + Utf8(cls) + " visible=" + flag(IsWindowVisible(c)) +
                         " rect=" + RectText(r);
      std::string items;
      const std::wstring text = TextOf(c);
      if (_wcsicmp(cls.c_str(), WC_TABCONTROLW) == 0) {
        auto count = static_cast<int>(SendMessageW(c, TCM_GETITEMCOUNT, 0, 0));
        line += " count=" + std::to_string(count) +
                " selected=" + std::to_string(SendMessageW(c, TCM_GETCURSEL, 0, 0)) +
                " hottrack=" + flag(GetWindowLongW(c, GWL_STYLE) & TCS_HOTTRACK);
        for (int i = 0; i < count; ++i) {
          items +=
              id + " item[" + std::to_string(i) + "] text=\"" + Escape(TabItemText(c, i)) + "\"\n";
        }
      } else if (_wcsicmp(cls.c_str(), WC_EDITW) == 0) {
        const LONG es = GetWindowLongW(c, GWL_STYLE);
        std::vector<std::wstring> lines;
        for (size_t from = 0;;) {
          size_t at = text.find(L"\r\n", from);
          lines.push_back(text.substr(from, at == std::wstring::npos ? at : at - from));
          if (at == std::wstring::npos) break;
          from = at + 2;
        }
        line += " readonly=" + flag(es & ES_READONLY) + " multiline=" + flag(es & ES_MULTILINE) +
                " vscroll=" + flag(es & WS_VSCROLL) + " lines=" + std::to_string(lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
          items += id + " line[" + std::to_string(i) + "] text=\"" + Escape(lines[i]) + "\"\n";
        }
      }
      out += line + " text=\"" + Escape(text) + "\"\n" + items;
    }
    return out;
  }

  static std::string RectText(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," +
           std::to_string(r.right - r.left) + "," + std::to_string(r.bottom - r.top);
  }

  std::wstring TabItemText(HWND tab, int index) const {
    constexpr size_t kChars = 256;
    RemoteBuffer buf(process_, sizeof(TCITEMW) + kChars * sizeof(wchar_t));
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = reinterpret_cast<LPWSTR>(buf.at(sizeof(TCITEMW)));
    item.cchTextMax = kChars;
    buf.Write(0, &item, sizeof item);
    std::wstring s(kChars, L'\0');
    buf.Write(sizeof(TCITEMW), s.data(), s.size() * sizeof(wchar_t));
    if (!SendMessageW(tab, TCM_GETITEMW, index, reinterpret_cast<LPARAM>(buf.at(0)))) return {};
    // The control may answer with a pointer of its own instead of filling the buffer.
    buf.Read(0, &item, sizeof item);
    if (item.pszText != reinterpret_cast<LPWSTR>(buf.at(sizeof(TCITEMW)))) {
      if (!ReadProcessMemory(process_, item.pszText, s.data(), (kChars - 1) * sizeof(wchar_t),
                             nullptr)) {
        FailLastError("ReadProcessMemory");
      }
    } else {
      buf.Read(sizeof(TCITEMW), s.data(), (kChars - 1) * sizeof(wchar_t));
    }
    s.resize(std::wcslen(s.c_str()));
    return s;
  }

  // Message boxes and the common file dialogs share the dialog class.
  HWND FindDialog() const {
    FindArgs a{pid_, main_, true, nullptr};
    EnumWindows(&Driver::FindProc, reinterpret_cast<LPARAM>(&a));
    return a.found;
  }

  static int ControlId(const std::wstring& target) {
    std::string name = Utf8(target);
    for (const auto& c : fl::e2e::kControls) {
      if (name == c.name) return c.id;
    }
    wchar_t* end = nullptr;
    long id = std::wcstol(target.c_str(), &end, 10);
    if (!target.empty() && *end == L'\0') return static_cast<int>(id);
    Fail("unknown control " + name);
  }

  // One line per control:
  //   ID NAME enabled=0|1 visible=0|1 checked=0|1|2|- [EXTRA...] text="..."
  // EXTRA is "count=N" for lists (checked then holds one digit per item; a list view with
  // check boxes or an owner-drawn list box counts as a check list), "index=N count=N"
  // for drop-down lists, "pos=N min=N max=N" for progress bars. Lists and drop-down lists
  // follow with one line per item: ID NAME[i] checked=0|1|- text="...".
  std::string DumpControl(int id, const char* name) {
    std::string head = std::to_string(id) + " " + name;
    HWND h = GetDlgItem(main_, id);
    if (!h) return head + " missing\n";
    std::wstring cls = ClassOf(h);
    std::string line = head + " enabled=" + (IsWindowEnabled(h) ? "1" : "0") +
                       " visible=" + (IsWindowVisible(h) ? "1" : "0");
    std::string items;
    std::string checked = "-";
    std::string extra;
    std::wstring text = TextOf(h);

    if (_wcsicmp(cls.c_str(), WC_BUTTONW) == 0) {
      auto type = GetWindowLongW(h, GWL_STYLE) & BS_TYPEMASK;
      if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE ||
          type == BS_AUTO3STATE || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
        checked = std::to_string(SendMessageW(h, BM_GETCHECK, 0, 0));
      }
    } else if (_wcsicmp(cls.c_str(), WC_LISTVIEWW) == 0) {
      auto count = static_cast<int>(SendMessageW(h, LVM_GETITEMCOUNT, 0, 0));
      bool boxes = SendMessageW(h, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_CHECKBOXES;
      checked.clear();
      for (int i = 0; i < count; ++i) {
        auto state = static_cast<UINT>(SendMessageW(h, LVM_GETITEMSTATE, i, LVIS_STATEIMAGEMASK));
        std::string c = boxes ? (((state >> 12) - 1) != 0 ? "1" : "0") : "-";
        checked += c;
        items += head + "[" + std::to_string(i) + "] checked=" + c + " text=\"" +
                 Escape(ListViewItemText(h, i)) + "\"\n";
      }
      if (count == 0) checked = "-";
      extra = " count=" + std::to_string(count);
    } else if (_wcsicmp(cls.c_str(), WC_LISTBOXW) == 0) {
      // An owner-drawn list box serves as a check list: each item's data is its tick.
      auto style = GetWindowLongW(h, GWL_STYLE);
      bool ticks = style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE);
      auto count = static_cast<int>(SendMessageW(h, LB_GETCOUNT, 0, 0));
      checked.clear();
      for (int i = 0; i < count; ++i) {
        std::string c = ticks ? (SendMessageW(h, LB_GETITEMDATA, i, 0) != 0 ? "1" : "0") : "-";
        checked += c;
        std::wstring s;
        if (!ticks || (style & LBS_HASSTRINGS)) {
          auto len = SendMessageW(h, LB_GETTEXTLEN, i, 0);
          s.assign(len > 0 ? static_cast<size_t>(len) + 1 : 1, L'\0');
          auto got = SendMessageW(h, LB_GETTEXT, i, reinterpret_cast<LPARAM>(s.data()));
          s.resize(got > 0 ? static_cast<size_t>(got) : 0);
        }
        items +=
            head + "[" + std::to_string(i) + "] checked=" + c + " text=\"" + Escape(s) + "\"\n";
      }
      if (count == 0) checked = "-";
      extra = " count=" + std::to_string(count);
    } else if (_wcsicmp(cls.c_str(), WC_COMBOBOXW) == 0) {
      auto count = static_cast<int>(SendMessageW(h, CB_GETCOUNT, 0, 0));
      extra = " index=" + std::to_string(SendMessageW(h, CB_GETCURSEL, 0, 0)) +
              " count=" + std::to_string(count);
      for (int i = 0; i < count; ++i) {
        auto len = SendMessageW(h, CB_GETLBTEXTLEN, i, 0);
        std::wstring s(len > 0 ? static_cast<size_t>(len) + 1 : 1, L'\0');
        auto got = SendMessageW(h, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(s.data()));
        s.resize(got > 0 ? static_cast<size_t>(got) : 0);
        items += head + "[" + std::to_string(i) + "] checked=- text=\"" + Escape(s) + "\"\n";
      }
    } else if (_wcsicmp(cls.c_str(), PROGRESS_CLASSW) == 0) {
      extra = " pos=" + std::to_string(SendMessageW(h, PBM_GETPOS, 0, 0)) +
              " min=" + std::to_string(SendMessageW(h, PBM_GETRANGE, TRUE, 0)) +
              " max=" + std::to_string(SendMessageW(h, PBM_GETRANGE, FALSE, 0));
    }
    return line + " checked=" + checked + extra + " text=\"" + Escape(text) + "\"\n" + items;
  }

  std::wstring ListViewItemText(HWND list, int index) {
    constexpr size_t kChars = 1024;
    RemoteBuffer buf(process_, sizeof(LVITEMW) + kChars * sizeof(wchar_t));
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = index;
    item.pszText = reinterpret_cast<LPWSTR>(buf.at(sizeof(LVITEMW)));
    item.cchTextMax = kChars;
    buf.Write(0, &item, sizeof item);
    auto len = SendMessageW(list, LVM_GETITEMTEXTW, index, reinterpret_cast<LPARAM>(buf.at(0)));
    if (len <= 0) return {};
    std::wstring s(static_cast<size_t>(len), L'\0');
    buf.Read(sizeof(LVITEMW), s.data(), s.size() * sizeof(wchar_t));
    return s;
  }

  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
  HWND main_ = nullptr;
  DWORD timeout_ = 30000;
  Send send_{};
  HANDLE send_thread_ = nullptr;
};

int Run(const std::vector<std::wstring>& args) {
  Driver d;
  size_t i = 0;
  auto next = [&](const char* what) -> const std::wstring& {
    if (i >= args.size()) Fail(std::string("missing ") + what);
    return args[i++];
  };
  try {
    while (i < args.size()) {
      std::wstring cmd = next("command");
      if (cmd == L"start") {
        std::wstring exe = next("program");
        d.Start(exe, next("working folder"));
      } else if (cmd == L"run") {
        std::wstring exe = next("program");
        std::wstring cwd = next("working folder");
        d.Start(exe, cwd, next("arguments"), false);
      } else if (cmd == L"attach") {
        d.Attach();
      } else if (cmd == L"timeout") {
        d.SetTimeout(static_cast<DWORD>(std::wcstoul(next("milliseconds").c_str(), nullptr, 10)));
      } else if (cmd == L"dump") {
        d.Dump(next("file"));
      } else if (cmd == L"click") {
        d.Click(next("control"));
      } else if (cmd == L"rect") {
        d.Rect(next("file"));
      } else if (cmd == L"close") {
        d.Close();
      } else if (cmd == L"kill") {
        d.Kill();
      } else if (cmd == L"answers") {
        const std::wstring ms = next("milliseconds");
        d.Answers(static_cast<DWORD>(std::wcstoul(ms.c_str(), nullptr, 10)), next("file"));
      } else if (cmd == L"wait-exit") {
        d.WaitExit();
      } else if (cmd == L"window") {
        std::wstring caption = next("caption");
        d.Window(caption, next("file"));
      } else if (cmd == L"select-tab") {
        std::wstring caption = next("caption");
        d.SelectTab(caption, static_cast<int>(std::wcstol(next("index").c_str(), nullptr, 10)));
      } else if (cmd == L"resize-window") {
        std::wstring caption = next("caption");
        int width = static_cast<int>(std::wcstol(next("width").c_str(), nullptr, 10));
        d.ResizeWindow(caption, width,
                       static_cast<int>(std::wcstol(next("height").c_str(), nullptr, 10)));
      } else if (cmd == L"close-window") {
        d.CloseWindow(next("caption"));
      } else if (cmd == L"message") {
        d.Message(next("file"));
      } else if (cmd == L"press") {
        d.Press(next("button"));
      } else if (cmd == L"file-dialog") {
        d.FileDialog(next("path"));
      } else if (cmd == L"type") {
        std::wstring target = next("control");
        d.Type(target, next("text"));
      } else if (cmd == L"select-combo") {
        std::wstring target = next("control");
        d.SelectCombo(target, static_cast<int>(std::wcstol(next("index").c_str(), nullptr, 10)));
      } else if (cmd == L"work-area") {
        d.WorkArea(next("file"));
      } else if (cmd == L"places") {
        d.Places(next("file"));
      } else if (cmd == L"dpi-changed" || cmd == L"window-dpi-changed") {
        std::wstring caption;
        if (cmd == L"window-dpi-changed") caption = next("caption");
        const int dpi = static_cast<int>(std::wcstol(next("dpi").c_str(), nullptr, 10));
        RECT r{};
        r.left = std::wcstol(next("left").c_str(), nullptr, 10);
        r.top = std::wcstol(next("top").c_str(), nullptr, 10);
        r.right = r.left + std::wcstol(next("width").c_str(), nullptr, 10);
        r.bottom = r.top + std::wcstol(next("height").c_str(), nullptr, 10);
        if (caption.empty()) {
          d.DpiChanged(dpi, r);
        } else {
          d.WindowDpiChanged(caption, dpi, r);
        }
      } else if (cmd == L"dialog-item") {
        const int id = static_cast<int>(std::wcstol(next("id").c_str(), nullptr, 10));
        d.DialogItem(id, next("file"));
      } else if (cmd == L"compare-ticks") {
        d.CompareTicks(next("file"));
      } else if (cmd == L"focus") {
        d.Focus(next("file"));
      } else if (cmd == L"key") {
        d.Key(next("key"));
      } else if (cmd == L"window-key") {
        std::wstring caption = next("caption");
        d.WindowKey(caption, next("key"));
      } else if (cmd == L"window-focus") {
        std::wstring caption = next("caption");
        d.WindowFocus(caption, next("file"));
      } else if (cmd == L"buttons") {
        d.Buttons(next("file"));
      } else if (cmd == L"tab-walk") {
        d.TabWalk(next("file"));
      } else {
        Fail("unknown command " + Utf8(cmd));
      }
      std::fflush(stdout);
    }
  } catch (const Failure& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "fl_driver: %s\n", e.what());
    d.Abort();
    return 1;
  }
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return 2;
  std::vector<std::wstring> args(argv + 1, argv + argc);
  LocalFree(argv);
  if (args.empty()) {
    std::fprintf(stderr,
                 "usage: fl_driver start EXE CWD|attach [dump FILE|click CONTROL|rect FILE|"
                 "timeout MS|close|wait-exit|window CAPTION FILE|select-tab CAPTION INDEX|"
                 "resize-window CAPTION W H|close-window CAPTION|message FILE|press BUTTON|"
                 "file-dialog PATH|work-area FILE|places FILE|dpi-changed DPI L T W H|"
                 "window-dpi-changed CAPTION DPI L T W H|focus FILE|tab-walk FILE|"
                 "dialog-item ID FILE|compare-ticks FILE|key enter|tab|buttons FILE|"
                 "window-key CAPTION tab|escape|window-focus CAPTION FILE]...\n");
    return 2;
  }
  return Run(args);
}
