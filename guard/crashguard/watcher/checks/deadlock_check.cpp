// The deadlock check of the resource round: a thread in a tracked wait whose cycles, and those of the threads
// it awaits, have not advanced for more than five rounds is dumped, unless the machine woke from sleep less
// than a minute ago (or its power times are unknown).
#include <vector>

#include "guard/crashguard/watcher/checks/resource_checks.h"
#include "guard/crashguard/watcher/watcher_dumps.h"
#include "platform/windows.h"

namespace plx::crashguard::detail {

namespace {

constexpr DWORD kRoundsWithoutProgress = 5;
constexpr std::int64_t kAfterWakeMs = 60000;

}  // namespace

bool ResourceChecks::Deadlock() {
  const WaitMap waits = c_.tracker.Copy();
  if (waits.empty() || LowPriorityOrBusy()) return false;
  for (const auto& [thread_id, entry] : waits) {
    ThreadSample thread;
    if (!c_.probe.SampleThread(thread_id, thread)) {
      c_.tracker.Remove(thread_id);
      continue;
    }
    if (thread.priority == THREAD_PRIORITY_ERROR_RETURN || thread.priority < 0) continue;
    if (entry.creation != kUnknownTime && entry.creation != thread.creation) continue;  // the id was reused
    std::uint64_t total = thread.cycles;
    for (const auto& [awaited_id, awaited] : entry.awaited) {
      ThreadSample other;
      if (!c_.probe.SampleThread(awaited_id, other)) {
        c_.tracker.RemoveAwaited(thread_id, awaited_id);
        continue;
      }
      if (awaited.creation == kUnknownTime) {
        c_.tracker.StoreAwaitedCreation(thread_id, awaited_id, other.creation);
        total += other.cycles;
      } else if (awaited.creation == other.creation) {
        total += other.cycles;
      }
    }
    if (c_.tracker.RecordTotal(thread_id, thread.creation, total) <= kRoundsWithoutProgress) continue;
    std::int64_t wake = -1, sleep = -1;
    c_.probe.PowerTimes(wake, sleep);
    const DWORD tick = c_.probe.Tick();
    const bool woke_recently = wake != 0 && sleep + kAfterWakeMs >= static_cast<std::int64_t>(tick);
    if (wake == -1 || sleep == -1 || woke_recently) return false;
    const ULONG_PTR parameters[] = {thread_id, tick, static_cast<ULONG_PTR>(wake), static_cast<ULONG_PTR>(sleep)};
    RaiseWatcherException(c_.module, c_.inside_product_service, WatcherCode::Deadlock, parameters, 4, true);
    return true;
  }
  return false;
}

}  // namespace plx::crashguard::detail
