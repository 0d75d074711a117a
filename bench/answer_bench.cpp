// How fast the window's thread answers while the program waits for the programs it
// starts: another thread sends WM_NULL to a window of the waiting thread every 25 ms and
// times each answer, through every kind of wait (a pumping RunAndWait, side-by-side starts
// with WaitForAny, a started program polled with Running), against the floor of a blocking
// RunAndWait, which answers only when its child has ended. Each child is the e2e stand-in
// taking a fixed time (2000 ms unless given in milliseconds as the first argument). Run
// under Wine with bench/answer.sh; it prints the figures and times nothing else.
#include "system/win32/win32_services.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "system/win32/win32_pump.h"

namespace fl {
namespace {

double Now() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return double(c.QuadPart) * 1000.0 / double(f.QuadPart);
}

struct Prober {
  HWND window = nullptr;
  std::atomic<bool> probing{false};
  std::atomic<bool> stop{false};
  std::mutex lock;
  std::vector<double> answers;  // every send begun while probing, when it is answered
};

DWORD WINAPI Probe(void* arg) {
  auto* p = static_cast<Prober*>(arg);
  while (!p->stop) {
    if (p->probing) {
      const double start = Now();
      DWORD_PTR result = 0;
      SendMessageTimeoutW(p->window, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &result);
      const std::lock_guard<std::mutex> hold(p->lock);
      p->answers.push_back(Now() - start);
    }
    Sleep(25);
  }
  return 0;
}

struct Figures {
  size_t count = 0;
  double median = 0, worst = 0;
};

Figures Measure(Prober& prober, const std::function<void()>& wait) {
  {
    const std::lock_guard<std::mutex> hold(prober.lock);
    prober.answers.clear();
  }
  prober.probing = true;
  wait();
  prober.probing = false;
  // A send that is still under way is answered here, then the figures are taken alone.
  PumpWait settle;
  settle.timeout_ms = 200;
  PumpMessages(settle);
  std::vector<double> a;
  {
    const std::lock_guard<std::mutex> hold(prober.lock);
    a = prober.answers;
  }
  Figures f;
  f.count = a.size();
  if (a.empty()) return f;
  std::sort(a.begin(), a.end());
  f.median = a[a.size() / 2];
  f.worst = a.back();
  return f;
}

int Main(int argc, wchar_t** argv) {
  const int ms = argc > 1 ? _wtoi(argv[1]) : 2000;
  Win32Environment env;
  const Text exe = env.ExecutablePath();
  const Text recorder = exe.substr(0, exe.find_last_of(u'\\')) + u"\\fl_recorder.exe";
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring log = std::wstring(temp) + L"fl-answer-bench.log";
  SetEnvironmentVariableW(L"FL_TOOL_LOG", log.c_str());
  SetEnvironmentVariableW(L"FL_TOOL_MS", std::to_wstring(ms).c_str());
  const Text line = u"\"" + recorder + u"\" x";

  WNDCLASSW window_class{};
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"FlAnswerBench";
  RegisterClassW(&window_class);
  Prober prober;
  prober.window = CreateWindowW(L"FlAnswerBench", L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                nullptr, window_class.hInstance, nullptr);
  const UniqueHandle thread(CreateThread(nullptr, 0, Probe, &prober, 0, nullptr));
  Win32Processes processes;

  struct Phase {
    const char* name;
    std::function<void()> wait;
  };
  const Phase phases[] = {
      {"blocking RunAndWait (floor)", [&] { processes.RunAndWait(line, u"", SW_HIDE, false); }},
      {"pumping RunAndWait", [&] { processes.RunAndWait(line, u"", SW_HIDE, true); }},
      {"8 side by side, WaitForAny",
       [&] {
         std::vector<uint32_t> running;
         for (int i = 0; i < 8; ++i)
           running.push_back(processes.StartHidden(recorder, u"fl_recorder x", u""));
         while (!running.empty()) {
           const uint32_t id = processes.WaitForAny(running).id;
           running.erase(std::find(running.begin(), running.end(), id));
         }
       }},
      {"Start, polled by Running(50)",
       [&] {
         auto started = processes.Start(recorder, line, u"", u"");
         while (started && started->Running(50)) {
         }
       }},
  };
  std::printf("answers to WM_NULL while a child of %d ms runs (sent every 25 ms)\n", ms);
  double floor = 0;
  for (const Phase& phase : phases) {
    const Figures f = Measure(prober, phase.wait);
    if (floor == 0) floor = f.worst;
    std::printf("  %-30s %3zu answers, median %8.1f ms, worst %8.1f ms, worst/floor %.3f\n",
                phase.name, f.count, f.median, f.worst, floor > 0 ? f.worst / floor : 0.0);
  }
  std::printf(
      "target: a pumping wait answers within a few frames (worst/floor near 0); a start "
      "itself does not pump, so the worst answer of a phase that starts includes its "
      "starts\n");
  prober.stop = true;
  WaitForSingleObject(thread.get(), 5000);
  DestroyWindow(prober.window);
  DeleteFileW(log.c_str());
  return 0;
}

}  // namespace
}  // namespace fl

int wmain(int argc, wchar_t** argv) { return fl::Main(argc, argv); }
