// Threads: records shared by a thread and its handles, the thread objects of the kernel region, creation,
// suspension, exit and thread-local storage.
#include "platform/processes/threads/threads.h"
#include "platform/processes/process_diagnostics.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <array>
#include <map>
#include <atomic>
#include <condition_variable>
#include <limits.h>
#include <mutex>
#include <vector>

#include "platform/objects/detail/object_kernel.h"
#include "platform/objects/detail/object_owner.h"
#include "platform/processes/detail/process_object.h"
#include "platform/processes/detail/thread_control.h"
#include "platform/processes/detail/thread_windows.h"
#include "platform/objects/detail/wait_lists.h"
#include "platform/base/errors.h"

namespace plx::platform::detail {

// thread_priorities.cpp: forgets what an earlier thread of the same id left.
void reset_thread_scheduling(DWORD tid);

namespace {

// A thread of this process as its handles see it. The record holds one reference to the region entry until
// the thread ends, so the exit code can be stored even when every handle is closed already.
struct thread_record {
  std::shared_ptr<kernel_mapping> mapping;
  std::uint32_t index = 0;
  std::uint32_t generation = 0;
  std::atomic<DWORD> tid{0};

  std::mutex lock;
  std::condition_variable changed;
  DWORD suspend_count = 0;
  bool running = false;  // passed the start gate; from then on it cannot be suspended
  bool terminated = false;  // TerminateThread before it ran: it ends at the gate with `terminated_code`
  DWORD terminated_code = 0;
  LPTHREAD_START_ROUTINE start = nullptr;
  LPVOID parameter = nullptr;

  // Signals the entry with the exit code and gives up the record's reference.
  void finish(DWORD exit_code) {
    kernel_lock guard(*mapping);
    kernel_region& r = guard.region();
    if (!object_at(r, index, generation)) return;
    shared_object& e = r.objects[index];
    e.signaled = 1;
    e.count = static_cast<std::int32_t>(exit_code);
    wake_waiters(r, e.wait_head);
    drop_self_reference(r, index);
  }
};

class thread_object final : public kernel_object, public thread_control {
 public:
  thread_object(std::shared_ptr<kernel_mapping> m, std::uint32_t index, std::uint32_t generation,
                std::shared_ptr<thread_record> record)
      : kernel_object(std::move(m), object_place{index, generation, false}), record_(std::move(record)) {}
  object_kind kind() const override { return object_kind::thread; }
  bool signalled(kernel_region& r) override { return entry(r).signaled != 0; }
  acquire_result acquire(kernel_region&) override { return acquire_result::acquired; }

  DWORD resume() override {
    std::lock_guard<std::mutex> g(record_->lock);
    const DWORD previous = record_->suspend_count;
    if (previous > 0 && --record_->suspend_count == 0) record_->changed.notify_all();
    return previous;
  }

  DWORD suspend() {
    std::lock_guard<std::mutex> g(record_->lock);
    if (record_->running) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return static_cast<DWORD>(-1);
    }
    return record_->suspend_count++;
  }

  // Only a thread that has not run yet can be stopped; it ends at its start gate.
  BOOL terminate(DWORD code) {
    std::lock_guard<std::mutex> g(record_->lock);
    if (record_->running) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return FALSE;
    }
    record_->terminated = true;
    record_->terminated_code = code;
    record_->suspend_count = 0;
    record_->changed.notify_all();
    return TRUE;
  }

  bool ended() {
    kernel_lock guard(*mapping());
    return entry(guard.region()).signaled != 0;
  }

  DWORD thread_id() const override { return record_->tid.load(); }

  bool exit_code(DWORD& code) {
    kernel_lock guard(*mapping());
    const shared_object& e = entry(guard.region());
    code = e.signaled ? static_cast<DWORD>(e.count) : STILL_ACTIVE;
    return true;
  }

 private:
  std::shared_ptr<thread_record> record_;
};

// A new thread entry with references for the record and for one proxy.
std::shared_ptr<thread_record> new_record(DWORD tid) {
  auto record = std::make_shared<thread_record>();
  record->mapping = kernel();
  kernel_lock guard(*record->mapping);
  kernel_region& r = guard.region();
  shared_object* e = allocate_object(r, object_type::thread, std::string(), record->index);
  if (!e) return nullptr;
  e->owner_tid = static_cast<std::int32_t>(tid);
  e->owner_pid = self_pid();
  if (!reference_object(r, record->index, true)) return nullptr;
  if (!add_self_reference(r, record->index)) {
    drop_self_reference(r, record->index);
    return nullptr;
  }
  record->generation = e->generation;
  record->tid = tid;
  return record;
}

thread_local DWORD t_exit_code = 0;
// The calling thread's record, per machine region it was asked for in.
thread_local std::vector<std::shared_ptr<thread_record>> t_records;

// The running threads of this process that the machine knows, by id, for OpenThread.
struct known_threads {
  std::mutex lock;
  std::map<DWORD, std::weak_ptr<thread_record>> by_id;
};
known_threads& known() {
  static auto* k = new known_threads;  // threads may end while statics are destroyed
  return *k;
}

void adopt_calling_thread(const std::shared_ptr<thread_record>& record) {
  t_records.push_back(record);
  const DWORD tid = static_cast<DWORD>(self_tid());
  {
    std::lock_guard<std::mutex> g(known().lock);
    known().by_id[tid] = record;
  }
  // A thread's windows are gone before its handle is signalled.
  at_thread_exit([record, tid] {
    end_thread_windows();
    {
      std::lock_guard<std::mutex> g(known().lock);
      auto it = known().by_id.find(tid);
      if (it != known().by_id.end() && it->second.lock() == record) known().by_id.erase(it);
    }
    record->finish(t_exit_code);
  });
}

// A handle object for the calling thread (the target of GetCurrentThread()).
std::shared_ptr<object> current_thread_object() {
  const std::shared_ptr<kernel_mapping> m = kernel();
  std::shared_ptr<thread_record> record;
  for (const auto& r : t_records) {
    if (r->mapping == m) record = r;
  }
  if (record) {
    kernel_lock guard(*m);
    if (!add_self_reference(guard.region(), record->index)) return nullptr;
  } else {
    record = new_record(static_cast<DWORD>(self_tid()));
    if (!record) return nullptr;
    {
      std::lock_guard<std::mutex> g(record->lock);
      record->running = true;
    }
    adopt_calling_thread(record);
  }
  auto proxy = std::make_shared<thread_object>(record->mapping, record->index, record->generation, record);
  proxy->access = THREAD_ALL_ACCESS;
  return proxy;
}

const bool k_registered = [] {
  register_pseudo_handle(k_current_thread, current_thread_object);
  return true;
}();

void* thread_main(void* arg) {
  std::shared_ptr<thread_record> record = std::move(*static_cast<std::shared_ptr<thread_record>*>(arg));
  delete static_cast<std::shared_ptr<thread_record>*>(arg);
  adopt_calling_thread(record);
  {
    std::unique_lock<std::mutex> g(record->lock);
    record->tid = static_cast<DWORD>(self_tid());
    reset_thread_scheduling(record->tid);
    record->changed.notify_all();
    record->changed.wait(g, [&] { return record->suspend_count == 0; });
    if (record->terminated) {
      t_exit_code = record->terminated_code;
      return nullptr;
    }
    record->running = true;
  }
  {
    kernel_lock guard(*record->mapping);
    record->mapping->region().objects[record->index].owner_tid = self_tid();
  }
  t_exit_code = record->start(record->parameter);
  return nullptr;  // the exit duties signal the handle once thread-locals are torn down
}

// Fixed pool of slots, as Windows has (64 plus 1024 expansion slots). A slot's generation is odd while it is
// allocated; a thread's stored value counts only for the generation it was stored under, so TlsFree
// clears the slot for every thread at once.
constexpr DWORD k_tls_slots = 1088;
std::array<std::atomic<std::uint32_t>, k_tls_slots> g_tls_generation{};
std::mutex g_tls_lock;

struct tls_value {
  std::uint32_t generation = 0;
  LPVOID value = nullptr;
};
thread_local std::vector<tls_value> t_tls;

}  // namespace

}  // namespace plx::platform::detail

using namespace plx::platform::detail;

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stack_size, LPTHREAD_START_ROUTINE start,
                           LPVOID parameter, DWORD creation_flags, LPDWORD thread_id) {
  (void)k_registered;
  if (!start || (creation_flags & ~(CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::shared_ptr<thread_record> record = new_record(0);
  if (!record) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  record->start = start;
  record->parameter = parameter;
  record->suspend_count = (creation_flags & CREATE_SUSPENDED) ? 1 : 0;
  auto proxy = std::make_shared<thread_object>(record->mapping, record->index, record->generation, record);
  proxy->access = THREAD_ALL_ACCESS;
  HANDLE handle = insert_handle(proxy, attributes && attributes->bInheritHandle);
  if (!handle) {
    record->finish(0);
    return nullptr;
  }

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (stack_size > 0) {
    const SIZE_T page = static_cast<SIZE_T>(::sysconf(_SC_PAGESIZE));
    SIZE_T size = stack_size < static_cast<SIZE_T>(PTHREAD_STACK_MIN) ? static_cast<SIZE_T>(PTHREAD_STACK_MIN) : stack_size;
    size = (size + page - 1) / page * page;
    pthread_attr_setstacksize(&attr, size);
  }
  auto* arg = new std::shared_ptr<thread_record>(record);
  pthread_t native;
  const int rc = pthread_create(&native, &attr, thread_main, arg);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete arg;
    record->finish(0);
    CloseHandle(handle);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  {
    // The id is the new thread's Linux tid, known once it runs.
    std::unique_lock<std::mutex> g(record->lock);
    record->changed.wait(g, [&] { return record->tid.load() != 0; });
  }
  if (thread_id) *thread_id = record->tid.load();
  SetLastError(ERROR_SUCCESS);
  return handle;
}

void WINAPI ExitThread(DWORD exit_code) {
  t_exit_code = exit_code;
  pthread_exit(nullptr);
}

namespace {

std::shared_ptr<thread_object> lookup_thread(HANDLE thread) {
  std::shared_ptr<object> obj = is_pseudo_handle(thread) ? resolve_pseudo_handle(thread) : lookup_handle(thread);
  if (!obj) return nullptr;
  auto t = std::dynamic_pointer_cast<thread_object>(obj);
  if (!t) SetLastError(ERROR_INVALID_HANDLE);
  return t;
}

}  // namespace

BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exit_code) {
  if (thread == k_current_process) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!is_pseudo_handle(thread)) {
    // The main thread of a child process lives and ends with the process, with its exit code.
    if (auto main = lookup_handle_as<main_thread_object>(thread)) {
      if (!exit_code) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
      }
      kernel_lock lock(*main->mapping());
      *exit_code = process_exit_code(lock.region(), main->identity());
      return TRUE;
    }
  }
  auto t = lookup_thread(thread);
  if (!t) return FALSE;
  if (!exit_code) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  return t->exit_code(*exit_code) ? TRUE : FALSE;
}

DWORD WINAPI ResumeThread(HANDLE thread) {
  if (thread == k_current_thread) return 0;  // a running thread has a suspend count of 0
  std::shared_ptr<object> obj = lookup_handle(thread);
  if (!obj) return static_cast<DWORD>(-1);
  auto* control = dynamic_cast<thread_control*>(obj.get());
  if (!control) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  return control->resume();
}

DWORD WINAPI SuspendThread(HANDLE thread) {
  if (thread == k_current_thread) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return static_cast<DWORD>(-1);
  }
  auto t = lookup_thread(thread);
  if (!t) return static_cast<DWORD>(-1);
  return t->suspend();
}

BOOL WINAPI TerminateThread(HANDLE thread, DWORD exit_code) {
  if (thread == k_current_thread) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  auto t = lookup_thread(thread);
  if (!t) return FALSE;
  if (!(t->access & THREAD_TERMINATE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (t->ended()) return TRUE;
  return t->terminate(exit_code);
}

DWORD WINAPI GetCurrentThreadId() { return static_cast<DWORD>(self_tid()); }

DWORD WINAPI GetThreadId(HANDLE thread) {
  if (thread == k_current_thread) return GetCurrentThreadId();
  std::shared_ptr<object> obj = lookup_handle(thread);
  if (!obj) return 0;
  auto* control = dynamic_cast<thread_control*>(obj.get());
  if (!control) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return control->thread_id();
}

BOOL WINAPI SwitchToThread() { return ::sched_yield() == 0 ? TRUE : FALSE; }

DWORD WINAPI TlsAlloc() {
  std::lock_guard<std::mutex> g(g_tls_lock);
  for (DWORD i = 0; i < k_tls_slots; ++i) {
    if ((g_tls_generation[i].load() & 1) == 0) {
      g_tls_generation[i].fetch_add(1);
      return i;
    }
  }
  SetLastError(ERROR_NO_MORE_ITEMS);
  return TLS_OUT_OF_INDEXES;
}

BOOL WINAPI TlsFree(DWORD index) {
  std::lock_guard<std::mutex> g(g_tls_lock);
  if (index >= k_tls_slots || (g_tls_generation[index].load() & 1) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  g_tls_generation[index].fetch_add(1);
  return TRUE;
}

LPVOID WINAPI TlsGetValue(DWORD index) {
  if (index >= k_tls_slots) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);  // lets callers tell a stored null from a failure
  if (index >= t_tls.size()) return nullptr;
  const tls_value& v = t_tls[index];
  return v.generation == g_tls_generation[index].load() ? v.value : nullptr;
}

BOOL WINAPI TlsSetValue(DWORD index, LPVOID value) {
  if (index >= k_tls_slots || (g_tls_generation[index].load() & 1) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (index >= t_tls.size()) t_tls.resize(index + 1);
  t_tls[index] = {g_tls_generation[index].load(), value};
  return TRUE;
}

HANDLE WINAPI OpenThread(DWORD desired_access, BOOL inherit_handle, DWORD thread_id) {
  std::shared_ptr<thread_record> record;
  {
    std::lock_guard<std::mutex> g(known().lock);
    auto it = known().by_id.find(thread_id);
    if (it != known().by_id.end()) record = it->second.lock();
  }
  if (!record || record->mapping != kernel()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  {
    kernel_lock guard(*record->mapping);
    if (!object_at(guard.region(), record->index, record->generation) ||
        !add_self_reference(guard.region(), record->index)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  auto proxy = std::make_shared<thread_object>(record->mapping, record->index, record->generation, record);
  proxy->access = desired_access;
  return insert_handle(proxy, inherit_handle != FALSE);  // a full table: the proxy gives its reference back
}
