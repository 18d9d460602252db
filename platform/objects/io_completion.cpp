// I/O completion ports over a queue and a semaphore of the machine.
#include "platform/objects/detail/completion_port.h"

#include <cstdint>

#include "platform/base/errors.h"
#include "platform/objects/objects.h"

namespace plx::platform::detail {

// The semaphore starts at 0 because its count stands for the entries waiting in the queue. The
// concurrency value is only stored.
completion_port::completion_port(DWORD concurrency)
    : concurrency_(concurrency), available_(CreateSemaphoreW(nullptr, 0, INT32_MAX, nullptr)) {}

completion_port::~completion_port() {
  if (available_) CloseHandle(available_);
}

void completion_port::post(const entry& e) {
  {
    std::lock_guard<std::mutex> g(lock_);
    queue_.push_back(e);
  }
  // Released only after the entry is queued, so a thread whose wait succeeds finds an entry to
  // pop. In the other order take() could call front() on an empty queue.
  ReleaseSemaphore(available_, 1, nullptr);
}

bool completion_port::take(entry& e, DWORD milliseconds) {
  // Waits before taking lock_, since post() needs that lock to add the entry being waited for.
  // Each successful wait uses up one count and so entitles the caller to exactly one entry.
  const DWORD waited = WaitForSingleObject(available_, milliseconds);
  if (waited != WAIT_OBJECT_0) {
    // A wait that times out sets no last error of its own, so the code is stored here; for other
    // failures the wait's own error is kept.
    SetLastError(waited == WAIT_TIMEOUT ? static_cast<DWORD>(WAIT_TIMEOUT) : GetLastError());
    return false;
  }
  std::lock_guard<std::mutex> g(lock_);
  e = queue_.front();
  queue_.pop_front();
  return true;
}

void completion_target::association::set(std::shared_ptr<completion_port> port, ULONG_PTR key) {
  std::lock_guard<std::mutex> g(lock_);
  port_ = std::move(port);
  key_ = key;
}

bool completion_target::association::post(DWORD bytes, LPOVERLAPPED overlapped, DWORD error) {
  std::shared_ptr<completion_port> port;
  ULONG_PTR key = 0;
  {
    // Port and key are copied together, so a concurrent set() cannot pair the old port with the
    // new key. The copied shared_ptr keeps the port alive while the entry is posted outside this
    // lock.
    std::lock_guard<std::mutex> g(lock_);
    port = port_;
    key = key_;
  }
  if (!port) return false;
  port->post({bytes, key, overlapped, error});
  return true;
}

}  // namespace plx::platform::detail

using plx::platform::detail::completion_port;
using plx::platform::detail::completion_target;

HANDLE WINAPI CreateIoCompletionPort(HANDLE file, HANDLE existing, ULONG_PTR key, DWORD concurrent_threads) {
  std::shared_ptr<completion_port> port;
  if (existing) {
    port = plx::platform::detail::lookup_handle_as<completion_port>(existing);
    if (!port) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
  } else {
    port = std::make_shared<completion_port>(concurrent_threads);
  }
  if (file != INVALID_HANDLE_VALUE) {
    auto target = std::dynamic_pointer_cast<completion_target>(plx::platform::detail::lookup_handle(file));
    if (!target) {
      SetLastError(ERROR_INVALID_PARAMETER);
      // A port created above has no handle yet, so returning here destroys it along with its
      // semaphore.
      return nullptr;
    }
    target->associate(port, key);
  }
  if (existing) return existing;
  HANDLE h = plx::platform::detail::insert_handle(std::move(port));
  if (h) SetLastError(ERROR_SUCCESS);
  return h;
}

BOOL WINAPI GetQueuedCompletionStatus(HANDLE port, LPDWORD bytes, ULONG_PTR* key, LPOVERLAPPED* overlapped,
                                      DWORD milliseconds) {
  auto p = plx::platform::detail::lookup_handle_as<completion_port>(port);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!bytes || !key || !overlapped) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *overlapped = nullptr;
  completion_port::entry e{};
  if (!p->take(e, milliseconds)) return FALSE;
  *bytes = e.bytes;
  *key = e.key;
  *overlapped = e.overlapped;
  // Set on success too, where it clears the last error. The outputs are already filled, so a
  // failed request still tells the caller which one it was.
  SetLastError(e.error);
  return e.error == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL WINAPI PostQueuedCompletionStatus(HANDLE port, DWORD bytes, ULONG_PTR key, LPOVERLAPPED overlapped) {
  auto p = plx::platform::detail::lookup_handle_as<completion_port>(port);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  p->post({bytes, key, overlapped, ERROR_SUCCESS});
  return TRUE;
}
