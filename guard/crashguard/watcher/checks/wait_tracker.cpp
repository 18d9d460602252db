#include "guard/crashguard/watcher/checks/wait_tracker.h"

#include "platform/windows.h"

namespace plx::crashguard::detail {

namespace {

DWORD Resolve(DWORD thread_id) { return thread_id == 0 ? GetCurrentThreadId() : thread_id; }

// One more or one less of `key`'s nesting in a map of wait or awaited entries: a new entry starts now, one
// that reaches 0 is removed; the new count (0 when there was nothing to take from).
template <class Map>
std::int32_t Count(Map& map, DWORD key, bool entering) {
  if (entering) {
    auto [it, added] = map.try_emplace(key);
    if (added) it->second.first_tick = GetTickCount();
    return ++it->second.nesting;
  }
  auto it = map.find(key);
  if (it == map.end()) return 0;
  const std::int32_t count = --it->second.nesting;
  if (count <= 0) map.erase(it);
  return count < 0 ? 0 : count;
}

}  // namespace

std::int32_t WaitTracker::TrackThreadWait(bool entering, DWORD thread_id) {
  const DWORD t = Resolve(thread_id);
  std::lock_guard<std::mutex> g(lock_);
  return Count(map_, t, entering);
}

std::int32_t WaitTracker::TrackThreadWaitFor(bool entering, DWORD awaited_thread_id, DWORD thread_id) {
  const DWORD t = Resolve(thread_id);
  std::lock_guard<std::mutex> g(lock_);
  auto it = map_.find(t);
  if (it == map_.end()) return 0;
  return Count(it->second.awaited, awaited_thread_id, entering);
}

WaitMap WaitTracker::Copy() const {
  std::lock_guard<std::mutex> g(lock_);
  return map_;
}

void WaitTracker::Remove(DWORD thread_id) {
  std::lock_guard<std::mutex> g(lock_);
  map_.erase(thread_id);
}

void WaitTracker::RemoveAwaited(DWORD thread_id, DWORD awaited_thread_id) {
  std::lock_guard<std::mutex> g(lock_);
  auto it = map_.find(thread_id);
  if (it != map_.end()) it->second.awaited.erase(awaited_thread_id);
}

void WaitTracker::StoreAwaitedCreation(DWORD thread_id, DWORD awaited_thread_id, std::uint64_t creation) {
  std::lock_guard<std::mutex> g(lock_);
  auto it = map_.find(thread_id);
  if (it == map_.end()) return;
  auto a = it->second.awaited.find(awaited_thread_id);
  if (a != it->second.awaited.end()) a->second.creation = creation;
}

DWORD WaitTracker::RecordTotal(DWORD thread_id, std::uint64_t creation, std::uint64_t total) {
  std::lock_guard<std::mutex> g(lock_);
  auto it = map_.find(thread_id);
  if (it == map_.end()) return 0;
  WaitEntry& e = it->second;
  if (e.creation == kUnknownTime) {
    e.creation = creation;
    e.cycles = total;
  } else if (e.cycles != total) {
    e.cycles = total;
    e.no_progress = 0;
  } else {
    ++e.no_progress;
  }
  return e.no_progress;
}

}  // namespace plx::crashguard::detail
