/*
 * Keeps the lock's state (the writer's thread id, its count, and one readers_ entry per shared
 * hold) under a short critical section, with two events to sleep on. An acquiring call checks the
 * state under the section, sleeps outside it and checks again. A writer registers first, which
 * holds back new readers, then waits for the registered ones to leave. Unlocking updates the state
 * before signalling.
 */
#include "tasks/threading/recursive_shared_mutex.h"

#include <algorithm>
#include <mutex>

#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "platform/processes/threads/threads.h"

namespace plx::threading {

namespace {

constexpr DWORD round_ms = 5000;

bool holds_shared(const std::vector<DWORD>& readers, DWORD thread) {
  return std::find(readers.begin(), readers.end(), thread) != readers.end();
}

HANDLE make_event(BOOL manual_reset, BOOL initial) {
  HANDLE event = CreateEventW(nullptr, manual_reset, initial, nullptr);
  if (!event) {
    throw exceptions::error(static_cast<int>(GetLastError()), "plx::threading::recursive_shared_mutex: CreateEvent failed");
  }
  return event;
}

}  // namespace

recursive_shared_mutex::recursive_shared_mutex()
    : readers_released_(make_event(FALSE, FALSE)), writer_released_(make_event(TRUE, TRUE)) {}

recursive_shared_mutex::~recursive_shared_mutex() {
  CloseHandle(readers_released_);
  CloseHandle(writer_released_);
}

void recursive_shared_mutex::lock_shared() {
  const DWORD self = GetCurrentThreadId();
  for (;;) {
    section_.lock();
    // A thread that already reads gets in even past a waiting writer: that writer waits for
    // readers_ to empty, so blocking here would stall both. The break leaves with section_ held
    // for the push_back below.
    if (writer_ == self || writer_ == none || holds_shared(readers_, self)) break;
    // Reset under the section, where unlock() also sets the event, so a release that follows this
    // check cannot be wiped out.
    ResetEvent(writer_released_);
    section_.unlock();
    WaitForSingleObject(writer_released_, round_ms);
  }
  try {
    readers_.push_back(self);
  } catch (...) {
    section_.unlock();
    throw;
  }
  section_.unlock();
}

void recursive_shared_mutex::unlock_shared() {
  const DWORD self = GetCurrentThreadId();
  const std::lock_guard<critical_section> guard(section_);
  const auto found = std::find(readers_.begin(), readers_.end(), self);
  if (found == readers_.end()) return;
  *found = readers_.back();
  readers_.pop_back();
  // Only a writer waits for the readers to leave, and it is set under the section before it looks: without
  // one, the last reader has nobody to wake (a machine event costs a trip through the machine's objects).
  if (readers_.empty() && writer_ != none) SetEvent(readers_released_);
}

void recursive_shared_mutex::lock() {
  const DWORD self = GetCurrentThreadId();
  for (;;) {
    section_.lock();
    // Tested before the reader check, so that a writer that also holds a shared lock can re-enter.
    if (writer_ == self) {
      ++writer_count_;
      section_.unlock();
      break;
    }
    if (holds_shared(readers_, self)) {
      section_.unlock();
      throw exceptions::error(
          "plx::threading::recursive_shared_mutex::try_set_exclusive_mode: writer lock is not enabled when thread "
          "holds reader lock.");
    }
    if (writer_ == none) {
      writer_ = self;
      writer_count_ = 1;
      section_.unlock();
      break;
    }
    ResetEvent(writer_released_);
    section_.unlock();
    WaitForSingleObject(writer_released_, round_ms);
  }
  for (;;) {
    section_.lock();
    // A re-entering writer must not wait here: its own shared holds may be in readers_, and it
    // could not release them while asleep.
    const bool drained = writer_count_ > 1 || readers_.empty();
    section_.unlock();
    if (drained) return;
    WaitForSingleObject(readers_released_, round_ms);
  }
}

void recursive_shared_mutex::unlock() {
  const std::lock_guard<critical_section> guard(section_);
  // Only the outermost unlock frees the lock. The manual-reset event wakes all threads waiting for
  // the writer, and each looks at the state again.
  if (--writer_count_ <= 0) {
    writer_count_ = 0;
    writer_ = none;
    SetEvent(readers_released_);
    SetEvent(writer_released_);
  }
}

}  // namespace plx::threading
