// The one modal message pump: every wait of the window's thread outside the main loop (for
// a child process, for the help window to close, for pending messages between steps) runs
// the thread's messages here, so that its windows keep painting and answering.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <span>

namespace fl {

// How a pump ended: a handle index (0 and up) or one of these.
inline constexpr int kPumpDone = -1;     // done() held
inline constexpr int kPumpTimeout = -2;  // the time was up
inline constexpr int kPumpQuit = -3;     // a WM_QUIT came and there was nothing else to wait for

struct PumpWait {
  std::span<const HANDLE> handles;  // ends when one of these is signalled (fewer than 64)
  DWORD timeout_ms = INFINITE;      // 0: handle what is pending, then return
  std::function<bool()> done;       // asked after every message; true ends the pump
  // Sees every message first; true when it has dealt with it (a dialog's keys, say).
  std::function<bool(MSG&)> filter;
};

// Dispatches the thread's messages until the wait ends, sleeping while there are none. A
// WM_QUIT stops the dispatching: a wait for handles still lasts until one is signalled or
// the time is up (what was started has then ended when the wait returns), any other wait
// ends at once; the WM_QUIT is posted again before returning, so that the main loop ends.
int PumpMessages(const PumpWait& wait);

// A wait for handles alone.
inline int PumpUntilSignalled(std::span<const HANDLE> handles, DWORD timeout_ms = INFINITE) {
  PumpWait wait;
  wait.handles = handles;
  wait.timeout_ms = timeout_ms;
  return PumpMessages(wait);
}

}  // namespace fl
