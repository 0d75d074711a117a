/*
 * Runs the calling thread's messages while it waits for a handle, a condition or a deadline. Each
 * round empties the queue, asks done(), then sleeps until a handle is signalled, input arrives or
 * the time is up. Once WM_QUIT has been taken, only handles and time are waited for, and end()
 * posts the quit again for the outer loop.
 */
#include "system/win32/win32_pump.h"

#include <stdexcept>

#include "system/win32/win32_services.h"

namespace fl {

int PumpMessages(const PumpWait& wait) {
  const DWORD count = static_cast<DWORD>(wait.handles.size());
  // The message queue takes one of the wait slots itself, which leaves 63 for handles.
  if (count >= MAXIMUM_WAIT_OBJECTS) throw std::logic_error("PumpMessages: too many handles");
  const DWORD start = GetTickCount();
  bool quit = false;
  WPARAM quit_code = 0;
  const auto end = [&](int how) {
    if (quit) PostQuitMessage(static_cast<int>(quit_code));
    return how;
  };
  for (;;) {
    MSG msg;
    while (!quit && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit = true;
        quit_code = msg.wParam;
        break;
      }
      if (!(wait.filter && wait.filter(msg))) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      if (wait.done && wait.done()) return end(kPumpDone);
    }
    if (wait.done && wait.done()) return end(kPumpDone);
    if (quit && count == 0) return end(kPumpQuit);
    DWORD left = INFINITE;
    if (wait.timeout_ms != INFINITE) {
      // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives
      // 32.
      const DWORD spent = GetTickCount() - start;
      left = spent >= wait.timeout_ms ? 0 : wait.timeout_ms - spent;
    }
    const DWORD woke =
        quit ? WaitForMultipleObjects(count, wait.handles.data(), FALSE, left)
             : MsgWaitForMultipleObjectsEx(count, count == 0 ? nullptr : wait.handles.data(), left,
                                           QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woke < WAIT_OBJECT_0 + count) return end(static_cast<int>(woke - WAIT_OBJECT_0));
    if (woke == WAIT_TIMEOUT) return end(kPumpTimeout);
    if (woke != WAIT_OBJECT_0 + count) {
      const SystemError error = LastSystemError();
      end(kPumpQuit);
      throw error;
    }
  }
}

}  // namespace fl
