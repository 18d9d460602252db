#include "guard/crashguard/watcher/wait_tracker.h"

#include "platform/windows.h"

namespace plx::crashguard::detail {

namespace {

DWORD Resolve(DWORD thread_id) { return thread_id == 0 ? GetCurrentThreadId() : thread_id; }

}  // namespace

std::int32_t WaitTracker::TrackThreadWait(bool entering, DWORD thread_id) {
  const DWORD t = Resolve(thread_id);
  std::lock_guard<std::mutex> g(lock_);
  if (entering) {
    auto [it, added] = map_.try_emplace(t);
    if (added) it->second.first_tick = GetTickCount();
    return ++it->second.nesting;
  }
  auto it = map_.find(t);
  if (it == map_.end()) return 0;
  const std::int32_t count = --it->second.nesting;
  if (count <= 0) map_.erase(it);
  return count < 0 ? 0 : count;
}

std::int32_t WaitTracker::TrackThreadWaitFor(bool entering, DWORD awaited_thread_id, DWORD thread_id) {
  const DWORD t = Resolve(thread_id);
  std::lock_guard<std::mutex> g(lock_);
  auto it = map_.find(t);
  if (it == map_.end()) return 0;
  auto& awaited = it->second.awaited;
  if (entering) {
    auto [a, added] = awaited.try_emplace(awaited_thread_id);
    if (added) a->second.first_tick = GetTickCount();
    return ++a->second.nesting;
  }
  auto a = awaited.find(awaited_thread_id);
  if (a == awaited.end()) return 0;
  const std::int32_t count = --a->second.nesting;
  if (count <= 0) awaited.erase(a);
  return count < 0 ? 0 : count;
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
