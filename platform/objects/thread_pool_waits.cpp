// Thread-pool waits: one wait thread per registration, which also runs the callbacks.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "platform/processes/threads/threads.h"

namespace {

struct registration {
  HANDLE object = nullptr;  // our duplicate of the caller's handle
  HANDLE cancel = nullptr;  // manual-reset event, set by the unregistration
  WAITORTIMERCALLBACK callback = nullptr;
  PVOID context = nullptr;
  ULONG milliseconds = 0;
  ULONG flags = 0;

  std::mutex lock;
  std::condition_variable changed;
  bool unregistered = false;
  bool in_callback = false;
  bool finished = false;  // the wait thread runs no callback any more
  DWORD callback_thread = 0;
  HANDLE completion = nullptr;  // set by UnregisterWaitEx with an event; signalled once finished
};

std::mutex g_lock;
std::map<HANDLE, std::shared_ptr<registration>> g_registrations;
// Wait handles are not handle-table values (those are multiples of 4), so a wait handle passed to CloseHandle
// or a handle passed to UnregisterWait never names something else.
std::uintptr_t g_next_wait = 0x40000001;

// Runs when the wait ends: no callback follows, so the completion event (if any) can be signalled.
void finish(registration& r) {
  HANDLE completion = nullptr;
  {
    // Closed under the lock: an unregistration signals the cancel event only while it is still open.
    std::lock_guard<std::mutex> guard(r.lock);
    CloseHandle(r.object);
    CloseHandle(r.cancel);
    r.finished = true;
    completion = r.completion;
    r.completion = nullptr;
    r.changed.notify_all();
  }
  if (completion) SetEvent(completion);
}

DWORD WINAPI wait_thread(LPVOID parameter) {
  std::shared_ptr<registration> r(std::move(*static_cast<std::shared_ptr<registration>*>(parameter)));
  delete static_cast<std::shared_ptr<registration>*>(parameter);
  const HANDLE objects[2] = {r->cancel, r->object};  // the cancellation comes first: it wins a tie
  for (;;) {
    const DWORD result = WaitForMultipleObjects(2, objects, FALSE, r->milliseconds);
    BOOLEAN timed_out = FALSE;
    if (result == WAIT_OBJECT_0 + 1 || result == WAIT_ABANDONED_0 + 1) {
      timed_out = FALSE;
    } else if (result == WAIT_TIMEOUT) {
      timed_out = TRUE;
    } else {
      break;  // unregistered, or the object became unusable
    }
    {
      std::lock_guard<std::mutex> guard(r->lock);
      if (r->unregistered) break;
      r->in_callback = true;
    }
    r->callback(r->context, timed_out);
    {
      std::lock_guard<std::mutex> guard(r->lock);
      r->in_callback = false;
      r->changed.notify_all();
    }
    if (r->flags & WT_EXECUTEONLYONCE) break;
  }
  finish(*r);
  return 0;
}

}  // namespace

BOOL WINAPI RegisterWaitForSingleObject(PHANDLE new_wait_object, HANDLE object, WAITORTIMERCALLBACK callback,
                                        PVOID context, ULONG milliseconds, ULONG flags) {
  if (!new_wait_object || !callback) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto r = std::make_shared<registration>();
  if (!DuplicateHandle(GetCurrentProcess(), object, GetCurrentProcess(), &r->object, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  r->cancel = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!r->cancel) {
    const DWORD error = GetLastError();
    CloseHandle(r->object);
    SetLastError(error);
    return FALSE;
  }
  r->callback = callback;
  r->context = context;
  r->milliseconds = milliseconds;
  r->flags = flags;

  HANDLE wait_handle = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    wait_handle = reinterpret_cast<HANDLE>(g_next_wait);
    g_next_wait += 4;
    g_registrations.emplace(wait_handle, r);
  }
  // The handle is published before the thread starts: a first callback may already unregister it.
  *new_wait_object = wait_handle;
  auto* parameter = new std::shared_ptr<registration>(r);
  DWORD thread_id = 0;
  HANDLE thread = CreateThread(nullptr, 0, wait_thread, parameter, CREATE_SUSPENDED, &thread_id);
  if (!thread) {
    const DWORD error = GetLastError();
    delete parameter;
    {
      std::lock_guard<std::mutex> guard(g_lock);
      g_registrations.erase(wait_handle);
    }
    CloseHandle(r->object);
    CloseHandle(r->cancel);
    *new_wait_object = nullptr;
    SetLastError(error);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> guard(r->lock);
    r->callback_thread = thread_id;
  }
  ResumeThread(thread);
  CloseHandle(thread);
  return TRUE;
}

BOOL WINAPI UnregisterWaitEx(HANDLE wait_handle, HANDLE completion_event) {
  std::shared_ptr<registration> r;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    auto found = g_registrations.find(wait_handle);
    if (found == g_registrations.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    r = std::move(found->second);
    g_registrations.erase(found);
  }
  std::unique_lock<std::mutex> guard(r->lock);
  r->unregistered = true;
  if (!r->finished) SetEvent(r->cancel);
  const bool from_own_callback = r->in_callback && r->callback_thread == GetCurrentThreadId();
  if (completion_event == INVALID_HANDLE_VALUE && !from_own_callback) {
    r->changed.wait(guard, [&] { return r->finished; });
    return TRUE;
  }
  if (completion_event && completion_event != INVALID_HANDLE_VALUE) {
    if (r->finished) {
      guard.unlock();
      SetEvent(completion_event);
    } else {
      r->completion = completion_event;
    }
    return TRUE;
  }
  if (r->in_callback) {
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI UnregisterWait(HANDLE wait_handle) { return UnregisterWaitEx(wait_handle, nullptr); }
