// RegNotifyChangeKeyValue. Writers in any process of the machine log their changes in the store and bump the
// kernel region's registry_seq; one watcher thread per process sleeps on that word, reads the new log entries
// and completes the registrations they match (a registration fires once, as on Windows).
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <thread>

#include "platform/objects/detail/kernel_region.h"
#include "platform/objects/detail/object_kernel.h"
#include "platform/registry/detail/registry_keys.h"
#include "platform/base/errors.h"
#include "platform/registry/registry.h"

using namespace plx::platform;
using namespace plx::platform::detail;

namespace plx::platform::detail {

namespace {

// Re-reads the log at least this often, in case a wake-up was missed across processes.
constexpr std::int64_t k_poll_ns = 100'000'000;

struct sync_wait {
  std::mutex lock;
  std::condition_variable cv;
  bool done = false;
};

struct registration {
  std::uint64_t id;
  const void* owner;  // the registry_key object, null for a predefined key
  std::string ids;
  bool subtree;
  DWORD filter;
  std::int64_t after;  // log entries up to this one came before the registration
  std::shared_ptr<object> event;  // held, so that closing the handle early cannot redirect the signal
  std::shared_ptr<sync_wait> waiter;
};

struct watcher {
  std::mutex lock;
  std::vector<registration> regs;
  std::uint64_t next_id = 1;
  std::shared_ptr<registry_store> store;
  std::shared_ptr<kernel_mapping> mapping;
  std::atomic<bool> stop{false};
  std::thread thread;
};

struct notify_state {
  std::mutex lock;
  std::unique_ptr<watcher> current;
};

notify_state& state() {
  static auto* s = new notify_state;
  return *s;
}

void complete(const registration& r) {
  if (r.waiter) {
    std::lock_guard<std::mutex> g(r.waiter->lock);
    r.waiter->done = true;
    r.waiter->cv.notify_all();
  } else if (r.event) {
    signal_event_object(r.event);
  }
}

bool matches(const registration& r, const std::string& ids, DWORD kind) {
  const bool here = ids == r.ids;
  // The registration's key lies below a deleted tree: it is gone.
  if ((kind & k_change_below_deleted) && r.ids.size() > ids.size() && r.ids.compare(0, ids.size(), ids) == 0) {
    return true;
  }
  if (!here && !(r.subtree && ids.compare(0, r.ids.size(), r.ids) == 0)) return false;
  if (here && (kind & k_change_deleted)) return true;
  return (kind & r.filter & 0xF) != 0;
}

void scan(watcher& w) {
  std::vector<registration> regs;
  {
    std::lock_guard<std::mutex> g(w.lock);
    regs = w.regs;
  }
  if (regs.empty()) return;
  std::int64_t from = regs.front().after;
  for (const auto& r : regs) from = std::min(from, r.after);
  std::vector<std::uint64_t> fired;
  {
    std::lock_guard<std::recursive_mutex> g(w.store->mutex);
    try {
      query q(*w.store, "SELECT seq, ids, kind FROM changes WHERE seq > ?1 ORDER BY seq");
      q.bind(1, from);
      while (q.step()) {
        const std::int64_t seq = q.i64(0);
        const std::string ids = q.text(1);
        const auto kind = static_cast<DWORD>(q.i64(2));
        for (const auto& r : regs) {
          if (seq > r.after && matches(r, ids, kind) && std::find(fired.begin(), fired.end(), r.id) == fired.end()) {
            fired.push_back(r.id);
          }
        }
      }
    } catch (const registry_failure&) {
      return;
    }
  }
  if (fired.empty()) return;
  std::vector<registration> done;
  {
    std::lock_guard<std::mutex> g(w.lock);
    auto it = std::stable_partition(w.regs.begin(), w.regs.end(), [&](const registration& r) {
      return std::find(fired.begin(), fired.end(), r.id) == fired.end();
    });
    done.assign(it, w.regs.end());
    w.regs.erase(it, w.regs.end());
  }
  for (const auto& r : done) complete(r);
}

void run(watcher* w) {
  std::uint32_t& word = w->mapping->region().registry_seq;
  while (!w->stop.load()) {
    const std::uint32_t seen = load_word(word);
    scan(*w);
    if (w->stop.load()) break;
    wait_for_change(word, seen, k_poll_ns);
  }
}

// The watcher of the store, started on the first registration (state().lock held).
watcher& watcher_for(const std::shared_ptr<registry_store>& store) {
  notify_state& s = state();
  if (s.current && s.current->store != store) {
    s.current->stop = true;
    notify_change(s.current->mapping->region().registry_seq);
    s.current->thread.join();
    s.current.reset();
  }
  if (!s.current) {
    auto w = std::make_unique<watcher>();
    w->store = store;
    w->mapping = kernel();
    w->thread = std::thread(run, w.get());
    s.current = std::move(w);
  }
  return *s.current;
}

}  // namespace

void stop_registry_watcher() {
  std::unique_ptr<watcher> w;
  {
    std::lock_guard<std::mutex> g(state().lock);
    w = std::move(state().current);
  }
  if (!w) return;
  w->stop = true;
  notify_change(w->mapping->region().registry_seq);
  w->thread.join();
  // Registrations of a machine that goes away complete, as they would when their handles close.
  for (const auto& r : w->regs) complete(r);
}

void cancel_registry_notifications(const void* owner) {
  if (!owner) return;
  std::vector<registration> done;
  {
    std::lock_guard<std::mutex> g(state().lock);
    if (!state().current) return;
    watcher& w = *state().current;
    std::lock_guard<std::mutex> wg(w.lock);
    auto it = std::stable_partition(w.regs.begin(), w.regs.end(),
                                    [&](const registration& r) { return r.owner != owner; });
    done.assign(it, w.regs.end());
    w.regs.erase(it, w.regs.end());
  }
  for (const auto& r : done) complete(r);
}

}  // namespace plx::platform::detail

LSTATUS WINAPI RegNotifyChangeKeyValue(HKEY key, BOOL watch_subtree, DWORD filter, HANDLE event,
                                       BOOL asynchronous) {
  if (filter & ~REG_LEGAL_CHANGE_FILTER) return ERROR_INVALID_PARAMETER;
  if (asynchronous && !event) return ERROR_INVALID_PARAMETER;
  std::shared_ptr<object> event_object;
  if (asynchronous) {
    const DWORD saved = GetLastError();
    event_object = lookup_handle(event);
    SetLastError(saved);
    if (!event_object || event_object->kind() != object_kind::event) return ERROR_INVALID_HANDLE;
  }
  std::shared_ptr<sync_wait> waiter = asynchronous ? nullptr : std::make_shared<sync_wait>();
  LSTATUS st = with_key(key, [&](key_context& c) -> LSTATUS {
    if (!(c.access & KEY_NOTIFY)) return ERROR_ACCESS_DENIED;
    registry_store& s = *c.store;
    if (!read_key(s, c.ref.id).exists) return ERROR_KEY_DELETED;
    std::int64_t after = 0;
    {
      query q(s, "SELECT coalesce(max(seq), 0) FROM changes");
      if (q.step()) after = q.i64(0);
    }
    std::lock_guard<std::mutex> g(state().lock);
    watcher& w = watcher_for(c.store);
    std::lock_guard<std::mutex> wg(w.lock);
    w.regs.push_back({w.next_id++, c.object.get(), c.ref.ids, watch_subtree != FALSE, filter, after,
                      event_object, waiter});
    return ERROR_SUCCESS;
  });
  if (st != ERROR_SUCCESS || asynchronous) return st;
  std::unique_lock<std::mutex> g(waiter->lock);
  waiter->cv.wait(g, [&] { return waiter->done; });
  return ERROR_SUCCESS;
}
