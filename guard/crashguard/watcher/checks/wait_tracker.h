// The waits other code reports to the process watcher: per thread the nesting of its tracked waits and the
// threads it waits for, and what the deadlock check learned of them (creation times, the cycle total at the
// last check, rounds without progress). A thread is watched while it has an entry.
//
// Threading: every operation from any thread, under the tracker's lock; the deadlock check works on a copy
// (Copy) and writes back through the single updates below.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "platform/base/types.h"

namespace plx::crashguard::detail {

inline constexpr std::uint64_t kUnknownTime = ~std::uint64_t{0};

struct AwaitedEntry {
  std::int32_t nesting = 0;
  DWORD first_tick = 0;
  std::uint64_t creation = kUnknownTime;
};

struct WaitEntry {
  std::int32_t nesting = 0;
  DWORD first_tick = 0;
  DWORD no_progress = 0;
  std::uint64_t creation = kUnknownTime;
  std::uint64_t cycles = 0;
  std::map<DWORD, AwaitedEntry> awaited;
};

using WaitMap = std::map<DWORD, WaitEntry>;

class WaitTracker {
 public:
  // The tracking operations: the new nesting count (0 when there was nothing to count). Thread id 0 means the
  // calling thread.
  std::int32_t TrackThreadWait(bool entering, DWORD thread_id);
  std::int32_t TrackThreadWaitFor(bool entering, DWORD awaited_thread_id, DWORD thread_id);

  WaitMap Copy() const;
  // The deadlock check's updates of the real map; each does nothing when the entry is gone meanwhile.
  void Remove(DWORD thread_id);
  void RemoveAwaited(DWORD thread_id, DWORD awaited_thread_id);
  void StoreAwaitedCreation(DWORD thread_id, DWORD awaited_thread_id, std::uint64_t creation);
  // Step 5 of the check: the no-progress count after this round's total (0 when the entry is gone).
  DWORD RecordTotal(DWORD thread_id, std::uint64_t creation, std::uint64_t total);

 private:
  mutable std::mutex lock_;
  WaitMap map_;
};

}  // namespace plx::crashguard::detail
