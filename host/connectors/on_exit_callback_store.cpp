#include "host/connectors/on_exit_callback_store.h"

#include <exception>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "base/diagnostics/reports.h"
#include "platform/modules/modules.h"

namespace plx::storage::detail {

class on_exit_callback_store::lock_guard {
 public:
  explicit lock_guard(CRITICAL_SECTION& lock) : lock_(lock) { EnterCriticalSection(&lock_); }
  ~lock_guard() { LeaveCriticalSection(&lock_); }
  lock_guard(const lock_guard&) = delete;
  lock_guard& operator=(const lock_guard&) = delete;

 private:
  CRITICAL_SECTION& lock_;
};

namespace {

// Keeps a module loaded while its callback runs; empty when the module is gone.
class module_pin {
 public:
  explicit module_pin(HMODULE module) {
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(module), &module_)) {
      module_ = nullptr;
    }
  }
  ~module_pin() {
    if (module_) FreeLibrary(module_);
  }
  module_pin(const module_pin&) = delete;
  module_pin& operator=(const module_pin&) = delete;

  explicit operator bool() const { return module_ != nullptr; }

 private:
  HMODULE module_ = nullptr;
};

}  // namespace

on_exit_callback_store::on_exit_callback_store() {
  InitializeCriticalSectionEx(&lock_, 0, CRITICAL_SECTION_NO_DEBUG_INFO);
}

on_exit_callback_store::~on_exit_callback_store() { DeleteCriticalSection(&lock_); }

std::shared_ptr<on_exit_callback_store> on_exit_callback_store::create() {
  auto store = std::make_shared<on_exit_callback_store>();
  store->self_ = store;
  return store;
}

callback_cookie_holder* on_exit_callback_store::make_holder(unsigned cookie) {
  return new callback_cookie_holder(cookie, std::weak_ptr<callback_store>(self_));
}

unsigned on_exit_callback_store::register_callback(exit_callback callback, void* data, HMODULE module,
                                                   unsigned priority) {
  const unsigned cookie = ++cookie_counter_;
  entry added{[callback, data] { callback(data); }, module, priority, cookie};
  lock_guard lock(lock_);
  if (pending_.size() >= pending_.max_size()) throw std::length_error("list too long");
  // Binary search for the first entry whose priority is lower than or equal to the new one.
  auto first = pending_.begin();
  auto count = static_cast<std::ptrdiff_t>(pending_.size());
  while (count > 0) {
    const std::ptrdiff_t half = count / 2;
    auto middle = std::next(first, half);
    if (middle->priority > priority) {
      first = std::next(middle);
      count -= half + 1;
    } else {
      count = half;
    }
  }
  pending_.insert(first, std::move(added));
  return cookie;
}

void on_exit_callback_store::unregister_callback(unsigned cookie) {
  if (cookie == 0) return;
  std::list<entry> removed;  // destroyed after the lock is left
  lock_guard lock(lock_);
  auto take = [&](std::list<entry>& list) {
    for (auto it = list.begin(); it != list.end();) {
      auto next = std::next(it);
      if (it->cookie == cookie) removed.splice(removed.end(), list, it);
      it = next;
    }
  };
  take(pending_);
  if (removed.empty()) take(executed_);
}

void on_exit_callback_store::run_all() {
  for (;;) {
    entry current;
    {
      lock_guard lock(lock_);
      if (pending_.empty()) return;
      executed_.push_back(pending_.front());
      current = std::move(pending_.front());
      pending_.pop_front();
    }
    module_pin pin(current.module);
    if (!pin) {
      // The module is gone: its callback cannot run, but the others still can.
      // The module handle travels as the report's number: the value slot is for exception objects.
      exceptions::dump::raise_report_with_code("Provided module is invalid or already unloaded",
                                               exceptions::dump::kind::standard,
                                               reinterpret_cast<ULONG_PTR>(current.module));
      continue;
    }
    try {
      current.callable();
    } catch (const std::exception& e) {
      // This runs while the process exits: a throwing callback must not end the pass for the others.
      exceptions::dump::raise_report("Exit callback throws exception!", &e, exceptions::dump::kind::standard);
    }
    current.callable = nullptr;  // freed while the module is still pinned
  }
}

}  // namespace plx::storage::detail
