#include "tasks/runnable/thread.h"

#include <cerrno>
#include <mutex>

#include "base/diagnostics/reports.h"
#include "base/lifetime/exit_actions.h"
#include "base/lifetime/singleton.h"
#include "base/log/front_end.h"
#include "framework/strings/conversions.h"
#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/modules/modules.h"
#include "platform/base/native.h"
#include "platform/objects/objects.h"
#include "platform/processes/threads/threads.h"
#include "platform/machine/time/time.h"
#include "tasks/cancel/this_task_cancellation.h"

namespace plx::tasklib {

namespace {

std::string this_module_path() {
  wchar_t path[1024] = {};
  GetModuleFileNameW(lifetime::impl::this_module(), path, 1023);
  std::string narrow = strings::ToUtf8(path);
  if (narrow.size() > 1023) narrow.resize(1023);
  return narrow;
}

std::atomic<bool> unload_start_reported{false};

// The register: a lifetime singleton whose construction registers the exit wait for every thread.
struct ClassData {
  ClassData() {
    lifetime::impl::at_exit_actions::register_action(lifetime::create_at_exit_action_node(
        thread_register::exit_wait_longevity, [] { thread_register::wait_for_all_threads(threading::infinite); }));
  }
  std::mutex lock;
  std::unordered_map<DWORD, thread_register::entry> threads;
};

using class_data = lifetime::basic_singleton<ClassData, lifetime::const_longevity_traits<200>>;

ClassData* class_data_or_null() noexcept {
  try {
    return &class_data::instance();
  } catch (const std::exception&) {
    return nullptr;
  }
}

DWORD WINAPI thread_routine(LPVOID parameter) {
  auto* unit = static_cast<thread*>(parameter);
  unit->run(true);
  return 0;
}

}  // namespace

thread_start_failed::thread_start_failed(const std::string& name, DWORD error, int c_errno)
    : exceptions::error(static_cast<int>(error), ("Thread " + name + ": start failed.").c_str()), errno_(c_errno) {}

thread_start_failed::thread_start_failed(const std::string& text, int c_errno)
    : exceptions::error(-1, text.c_str()), errno_(c_errno) {}

thread_start_failed_dll_unload::thread_start_failed_dll_unload(const std::string& name)
    : thread_start_failed("Module " + this_module_path() + ", thread " + name + ": started during module unloading", 0) {}

thread_not_started::thread_not_started() : exceptions::error(-1, "Thread not started yet.") {}

thread::thread(std::string name)
    : runnable(runnable_kind::thread, std::move(name), std::make_shared<impl::thread_ended_state>()),
      wake_event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  if (!wake_event_) throw exceptions::error(static_cast<int>(GetLastError()), "CreateEvent failed");
}

thread::~thread() { CloseHandle(wake_event_); }

impl::thread_ended_state& thread::own_state() const {
  return static_cast<impl::thread_ended_state&>(*ended_state());
}

void* thread::get_interface(const GUID& interface_id) {
  if (same_interface_id(interface_id, sleep_ifc::id) || same_interface_id(interface_id, sleep_ifc_2::id)) {
    return static_cast<sleep_ifc_2*>(this);
  }
  return runnable::get_interface(interface_id);
}

shared_handle thread::thread_handle() const { return own_state().get_thread_handle(); }

void thread::start(int priority) {
  priority_ = priority;
  if (lifetime::impl::runtime_exit_started.load() && lifetime::impl::this_module() != GetModuleHandleW(nullptr)) {
    if (!unload_start_reported.exchange(true)) {
      exceptions::dump::raise_report("Thread started at dll unload.", exceptions::dump::kind::standard);
    }
    throw thread_start_failed_dll_unload(name());
  }
  current_registry();
  class_data_or_null();
  keep_alive(shared_from_this());
  DWORD id = 0;
  HANDLE handle = CreateThread(nullptr, 0, thread_routine, this, CREATE_SUSPENDED, &id);
  if (!handle) {
    const DWORD error = GetLastError();
    keep_alive(nullptr);
    throw thread_start_failed(name(), error, errno);
  }
  thread_id_.store(id);
  handle_ = make_shared_handle(handle);
  ended_state()->set_thread_handle(id, handle_);
  if (ClassData* data = class_data_or_null()) {
    const std::lock_guard<std::mutex> guard(data->lock);
    if (!(own_state().flags() & impl::thread_ended_state::flag_ended)) {
      data->threads[id] = {id, std::static_pointer_cast<thread>(shared_from_this()), ended_state()};
    }
  }
  ResumeThread(handle);
}

bool thread::cancel() {
  const bool was = runnable::cancel();
  if (const shared_handle handle = thread_handle()) {
    LONG base = 0;
    ULONG io = 2, page = 5;
    if (NtSetInformationThread(handle.get(), ThreadBasePriority, &base, sizeof(base)) == STATUS_SUCCESS &&
        NtSetInformationThread(handle.get(), ThreadIoPriority, &io, sizeof(io)) == STATUS_SUCCESS) {
      NtSetInformationThread(handle.get(), ThreadPagePriority, &page, sizeof(page));
    }
  }
  wake();
  // Not signalled here: the thread still has to leave its run (skipping the body), and only then is it ended.
  own_state().mark_cancelled_before_start();
  return was;
}

bool thread::stop(threading::duration timeout) {
  cancel();
  return wait(timeout);
}

bool thread::wait(threading::duration timeout) { return ended_state()->wait(timeout); }

bool thread::is_ended() {
  const std::shared_ptr<ended_state_ifc> state = ended_state();
  return state->is_ended();
}

void thread::on_before_run() {
  if (own_state().mark_started() & impl::thread_ended_state::flag_cancelled_before_start) return;
  set_started();
  current_registry().push(this);
  pushed_ = true;
  try {
    const std::string narrow = name();
    SetThreadDescription(GetCurrentThread(), strings::FromUtf8(narrow.data(), narrow.size()).c_str());
  } catch (const std::exception&) {
  }
  SetThreadPriority(GetCurrentThread(), priority_);
}

std::shared_ptr<keep_registered> thread::prepare() {
  if (!pushed_) throw canceled_exception();
  return nullptr;
}

void thread::on_after_run(const std::shared_ptr<runnable>&) {
  if (pushed_) {
    current_registry().pop();
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
  }
  if (ClassData* data = class_data_or_null()) {
    const std::lock_guard<std::mutex> guard(data->lock);
    data->threads.erase(thread_id_.load());
  }
  ended_state()->signal();
}

void thread::store_exception(std::exception_ptr exception) {
  try {
    std::rethrow_exception(exception);
  } catch (const canceled_exception&) {
  } catch (...) {
    const std::string text = "Unhandled exception in thread '" + name() + "'";
    exceptions::dump::raise_report(text.c_str(), exceptions::dump::kind::standard);
  }
  runnable::store_exception(exception);
  mark_observed();
}

bool thread::sleep(DWORD milliseconds) {
  WaitForSingleObject(wake_event_, milliseconds);
  this_task_cancellation_ifc& registry = current_registry();
  if (registry.is_cancelled()) return true;
  woken_.store(false);
  ResetEvent(wake_event_);
  if (registry.is_cancelled()) {
    SetEvent(wake_event_);
    return true;
  }
  return false;
}

void thread::wake() {
  woken_.store(true);
  SetEvent(wake_event_);
}

// Resets only after a wake. A wake made during the reset fares as with an unconditional reset: it may be
// dropped (the caller looks at its work again before it sleeps) or leave the next sleep one empty round.
void thread::reset_wake() {
  if (woken_.exchange(false)) ResetEvent(wake_event_);
}

int thread::wait_any(const HANDLE* handles, DWORD count, DWORD milliseconds) {
  if (current_registry().is_cancelled()) return wait_cancelled;
  if (count + 1 > MAXIMUM_WAIT_OBJECTS) return wait_failed;
  std::vector<HANDLE> all(handles, handles + count);
  all.push_back(wake_event_);
  const DWORD result = WaitForMultipleObjects(count + 1, all.data(), FALSE, milliseconds);
  if (result == WAIT_TIMEOUT) return wait_timed_out;
  if (result == WAIT_OBJECT_0 + count) return current_registry().is_cancelled() ? wait_cancelled : wait_woken;
  if (result < WAIT_OBJECT_0 + count) return static_cast<int>(result - WAIT_OBJECT_0);
  if (result >= WAIT_ABANDONED_0 && result < WAIT_ABANDONED_0 + count) return static_cast<int>(result - WAIT_ABANDONED_0);
  return wait_failed;
}

namespace thread_register {

std::shared_ptr<thread> find(DWORD thread_id) {
  ClassData* data = class_data_or_null();
  if (!data) return nullptr;
  const std::lock_guard<std::mutex> guard(data->lock);
  const auto found = data->threads.find(thread_id);
  return found == data->threads.end() ? nullptr : found->second.object.lock();
}

std::vector<entry> snapshot() {
  std::vector<entry> copy;
  ClassData* data = class_data_or_null();
  if (!data) return copy;
  const std::lock_guard<std::mutex> guard(data->lock);
  copy.reserve(data->threads.size());
  for (const auto& [id, e] : data->threads) copy.push_back(e);
  return copy;
}

bool wait_for_all_threads(threading::duration timeout) {
  const std::int64_t start = threading::unbiased_now();
  const DWORD self = GetCurrentThreadId();
  for (;;) {
    if (lifetime::impl::is_dll_shutdown_in_progress()) return true;
    std::vector<entry> all = snapshot();
    std::shared_ptr<ended_state_ifc> picked;
    std::shared_ptr<ended_state_ifc> not_started;
    for (const entry& e : all) {
      if (const std::shared_ptr<thread> t = e.object.lock()) t->cancel();
    }
    for (const entry& e : all) {
      if (e.thread_id == self || e.ended_state->is_ended()) continue;
      auto* own = dynamic_cast<impl::thread_ended_state*>(e.ended_state.get());
      if (!own || (own->flags() & impl::thread_ended_state::flag_started)) {
        picked = e.ended_state;
        break;
      }
      if (!not_started) not_started = e.ended_state;
    }
    if (!picked) picked = not_started;
    if (!picked) {
      if (timeout != 0 && !snapshot().empty()) Sleep(100);
      return true;
    }
    const threading::duration left = threading::remaining(timeout, start);
    if (timeout != threading::infinite && left == 0) return false;
    if (!picked->wait(left)) return false;
  }
}

}  // namespace thread_register

}  // namespace plx::tasklib
