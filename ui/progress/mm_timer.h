// The process-wide registry of HTML dialog windows that share one multimedia timer. Dialogs register their
// window once the page is complete and unregister it when destroyed; when the list empties while the timer
// runs, the timer is killed. Nothing starts the timer yet: the registry keeps its id and running flag for
// the day something does.
//
// Thread safety: any thread; the list and the timer state are guarded by the registry's lock,
// and the instance is created on first use in a thread-safe way and destroyed at process exit.
#pragma once

#include <mutex>
#include <vector>

#include "platform/windows.h"

class CMMTimer {
 public:
  static CMMTimer& Instance();

  // Adds `window` with count 0 unless it is listed already.
  void Register(HWND window);
  // Decreases the window's count and removes it at 0 or less; an emptied list kills a running timer.
  void Unregister(HWND window);

  // The registered windows, in registration order (a copy taken under the lock).
  std::vector<HWND> Windows();
  bool TimerRunning();

  CMMTimer(const CMMTimer&) = delete;
  CMMTimer& operator=(const CMMTimer&) = delete;

 private:
  struct Entry {
    HWND window;
    LONG count;
  };

  CMMTimer();
  ~CMMTimer();

  std::mutex lock_;
  std::vector<Entry> entries_;
  UINT timer_id_ = 0;
  bool timer_running_ = false;
};
