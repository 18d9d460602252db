#include "tasks/cancel/this_task_cancellation.h"

#include <atomic>
#include <mutex>

#include "base/lifetime/singleton.h"
#include "platform/modules/modules.h"
#include "platform/processes/threads/threads.h"
#include "platform/machine/time/time.h"

namespace plx::tasklib {

namespace cancelation_ifc_impl {

void* this_task_cancellation::get_interface(const GUID& interface_id) {
  if (same_interface_id(interface_id, versioned_ifc::id) || same_interface_id(interface_id, this_task_cancellation_ifc::id) ||
      same_interface_id(interface_id, this_task_cancellation_ifc_2::id) ||
      same_interface_id(interface_id, this_task_cancellation_ifc_3::id)) {
    return static_cast<this_task_cancellation_ifc_3*>(this);
  }
  return nullptr;
}

namespace {

std::atomic<std::uint64_t> next_serial{1};

// The calling thread's entry in the registry it used last. Trivially destructible, for units of work that
// run while the thread's thread-locals are destroyed.
struct own_entry {
  std::uint64_t serial;
  DWORD thread;  // a forked child's thread has an id of its own
  void* own;
};
thread_local own_entry t_own_entry{};

}  // namespace

std::uint64_t this_task_cancellation::new_serial() { return next_serial.fetch_add(1); }

void this_task_cancellation::remember(DWORD thread, stack* own) const { t_own_entry = {serial_, thread, own}; }

this_task_cancellation::stack* this_task_cancellation::find_own() {
  const DWORD self = GetCurrentThreadId();
  if (t_own_entry.serial == serial_ && t_own_entry.thread == self) return static_cast<stack*>(t_own_entry.own);
  stack* own = nullptr;
  {
    const std::lock_guard<threading::critical_section> guard(lock_);
    const auto found = stacks_.find(self);
    if (found != stacks_.end()) own = &found->second;
  }
  remember(self, own);
  return own;
}

void this_task_cancellation::push(cancellation_ifc* cancellation) {
  stack* own = find_own();
  if (!own) {
    const DWORD self = GetCurrentThreadId();
    {
      const std::lock_guard<threading::critical_section> guard(lock_);
      own = &stacks_[self];
    }
    remember(self, own);
  }
  own->push_back(cancellation);
}

void this_task_cancellation::pop() {
  stack* own = find_own();
  if (!own) return;
  if (!own->empty()) own->pop_back();
  if (!own->empty()) return;
  const DWORD self = GetCurrentThreadId();
  {
    const std::lock_guard<threading::critical_section> guard(lock_);
    stacks_.erase(self);
  }
  remember(self, nullptr);
}

cancellation_ifc* this_task_cancellation::outermost() {
  stack* own = find_own();
  return own && !own->empty() ? own->front() : nullptr;
}

cancellation_ifc* this_task_cancellation::innermost() {
  stack* own = find_own();
  return own && !own->empty() ? own->back() : nullptr;
}

bool this_task_cancellation::has_any() {
  stack* own = find_own();
  return own && !own->empty();
}

bool this_task_cancellation::is_cancelled() {
  stack* own = find_own();
  if (!own) return false;
  for (cancellation_ifc* c : *own) {
    if (c->is_cancelled()) return true;
  }
  return false;
}

bool this_task_cancellation::cancel_innermost() {
  cancellation_ifc* inner = innermost();
  if (!inner) return false;
  inner->cancel();
  return true;
}

void this_task_cancellation::add_callback(cancellation_callback* callback) {
  if (stack* own = find_own()) {
    for (cancellation_ifc* c : *own) c->add_callback(callback);
  }
}

void this_task_cancellation::remove_callback(cancellation_callback* callback) {
  if (stack* own = find_own()) {
    for (cancellation_ifc* c : *own) c->remove_callback(callback);
  }
}

sleep_ifc* this_task_cancellation::get_sleep_ifc() {
  if (stack* own = find_own()) {
    for (cancellation_ifc* c : *own) {
      if (sleep_ifc* s = query_interface<sleep_ifc>(c)) return s;
    }
  }
  return nullptr;
}

bool this_task_cancellation::sleep(DWORD milliseconds) {
  if (is_cancelled()) return true;
  if (sleep_ifc* s = get_sleep_ifc()) {
    s->sleep(milliseconds);
    return is_cancelled();
  }
  // Nothing to wake this sleep: a cancellation meanwhile is noticed by the next check.
  Sleep(milliseconds);
  return false;
}

bool this_task_cancellation::contains(cancellation_ifc* cancellation) {
  if (stack* own = find_own()) {
    for (cancellation_ifc* c : *own) {
      if (c == cancellation) return true;
    }
  }
  return false;
}

this_task_cancellation_instance::this_task_cancellation_instance() {
  HMODULE module = nullptr;
  if (GetModuleHandleExW(0, L"tasks.dll", &module) && module) {
    sibling_module = module;
    using get_registry = this_task_cancellation_ifc* (*)();
    if (const auto export_address = GetProcAddress(module, "get_this_taskcancellation")) {
      sibling = reinterpret_cast<get_registry>(reinterpret_cast<void (*)()>(export_address))();
    }
  }
}

this_task_cancellation_instance::~this_task_cancellation_instance() {
  if (sibling_module) FreeLibrary(sibling_module);
}

}  // namespace cancelation_ifc_impl

this_task_cancellation_ifc& current_registry() {
  using holder = lifetime::basic_singleton<cancelation_ifc_impl::this_task_cancellation_instance,
                                           lifetime::const_longevity_traits<cancelation_ifc_impl::instance_longevity>>;
  return holder::instance().current();
}

}  // namespace plx::tasklib
