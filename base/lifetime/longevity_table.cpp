#include "base/lifetime/longevity_table.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <vector>

#include "base/lifetime/exit_actions.h"
#include "base/storage/host_exit_callbacks.h"
#include "platform/objects/critical_sections.h"

namespace plx::lifetime::impl::longevity_table {
namespace {

using handle = std::shared_ptr<storage::callback_cookie_wrapper>;

struct table {
  table() {
    if (!InitializeCriticalSectionEx(&section, 0, CRITICAL_SECTION_NO_DEBUG_INFO)) throw std::bad_alloc();
  }
  ~table() { DeleteCriticalSection(&section); }

  CRITICAL_SECTION section;
  std::vector<unsigned> not_run;  // distinct longevities >= 200000 the host has not run yet
  std::vector<unsigned> pending;  // announcements still to succeed, used as a stack
  std::vector<handle> handles;
};

class locked {
 public:
  explicit locked(table& t) : t_(t) { EnterCriticalSection(&t_.section); }
  ~locked() { LeaveCriticalSection(&t_.section); }
  locked(const locked&) = delete;
  locked& operator=(const locked&) = delete;

 private:
  table& t_;
};

constinit std::atomic<table*> current{nullptr};

table& get() {
  if (table* t = current.load(std::memory_order_acquire)) return *t;
  auto fresh = std::make_unique<table>();
  table* expected = nullptr;
  if (!current.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel)) return *expected;
  return *fresh.release();
}

// Announces under the table's lock; a failure leaves the longevity pending.
void try_announce(table& t, unsigned longevity) {
  handle h;
  try {
    h = storage::register_host_exit_callback(longevity - host_announced_longevity,
                                             &at_exit_actions::run_next_longevity_group, this_module());
  } catch (const std::exception&) {
  }
  if (h) {
    t.handles.push_back(std::move(h));
  } else {
    t.pending.push_back(longevity);
  }
}

void drain_pending(table& t) {
  while (!t.pending.empty()) {
    const unsigned longevity = t.pending.back();
    t.pending.pop_back();
    const std::size_t handles_before = t.handles.size();
    try_announce(t, longevity);
    if (t.handles.size() == handles_before) return;  // failed again: it is back on the stack
  }
}

}  // namespace

void note_registration(unsigned longevity) {
  table& t = get();
  locked lock(t);
  if (longevity < host_announced_longevity) {
    drain_pending(t);
    return;
  }
  if (std::find(t.not_run.begin(), t.not_run.end(), longevity) != t.not_run.end()) return;
  t.not_run.push_back(longevity);
  const std::size_t handles_before = t.handles.size();
  try_announce(t, longevity);
  if (t.handles.size() != handles_before) drain_pending(t);
}

bool announce(unsigned longevity) {
  table& t = get();
  locked lock(t);
  const std::size_t handles_before = t.handles.size();
  try_announce(t, longevity);
  return t.handles.size() != handles_before;
}

bool take_next_group(unsigned& longevity) {
  table* t = current.load(std::memory_order_acquire);
  if (!t) return false;
  std::vector<handle> released;
  {
    locked lock(*t);
    if (t->not_run.empty()) return false;
    const auto largest = std::max_element(t->not_run.begin(), t->not_run.end());
    longevity = *largest;
    t->not_run.erase(largest);
    if (t->not_run.empty()) released.swap(t->handles);
  }
  return true;  // `released` lets the host forget this module's callbacks, outside the lock
}

void destroy() { delete current.exchange(nullptr); }

}  // namespace plx::lifetime::impl::longevity_table
