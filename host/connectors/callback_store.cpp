#include "host/connectors/callback_store.h"

#include "base/lifetime/dll_detach.h"
#include "host/connectors/on_exit_callback_store.h"
#include "platform/machine/time/time.h"

namespace plx::storage {

namespace {

// Set by this library's static initialisation; before it, the store is not available.
std::atomic<DWORD> start_tick{0};
const bool start_tick_recorded = [] {
  const DWORD now = GetTickCount();
  start_tick.store(now != 0 ? now : 1);
  return true;
}();

std::atomic<std::shared_ptr<callback_store>> process_store;

}  // namespace

namespace detail {

DWORD process_start_tick() { return start_tick.load(); }

std::shared_ptr<callback_store> acquire_store(std::atomic<std::shared_ptr<callback_store>>& slot,
                                              const std::function<void(std::weak_ptr<callback_store>)>& on_published) {
  std::shared_ptr<callback_store> current = slot.load();
  if (current) return current;
  std::shared_ptr<callback_store> fresh = on_exit_callback_store::create();
  if (!slot.compare_exchange_strong(current, fresh)) return current;  // another thread won; ours goes
  on_published(fresh);
  return fresh;
}

}  // namespace detail

std::shared_ptr<callback_store> callback_store::instance() {
  if (detail::process_start_tick() == 0) return {};
  return detail::acquire_store(process_store, [](std::weak_ptr<callback_store> store) {
    lifetime::impl::add_dll_detach_callback([store] {
      if (auto alive = store.lock()) alive->run_all();
    });
  });
}

callback_cookie_holder::~callback_cookie_holder() {
  if (cookie_ != 0) {
    if (auto store = store_.lock()) store->unregister_callback(cookie_);
  }
  cookie_ = 0;
  store_.reset();
}

}  // namespace plx::storage
