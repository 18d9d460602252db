// Records the calls a watcher or dispatcher makes, for tests that wait for the call they expect instead of
// for time to pass.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "system/files/watcher_change_type.h"

namespace plx::files::testing {

using call = std::pair<std::wstring, WatcherChangeType>;

class watch_recorder {
 public:
  void record(std::wstring name, WatcherChangeType kind) {
    {
      const std::lock_guard<std::mutex> guard(lock_);
      calls_.emplace_back(std::move(name), kind);
    }
    changed_.notify_all();
  }
  // Waits until `done` holds for the calls so far; false after a generous real-time bound.
  bool wait_until(const std::function<bool(const std::vector<call>&)>& done) {
    std::unique_lock<std::mutex> lock(lock_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return done(calls_); });
  }
  bool wait_for(const call& wanted) {
    return wait_until([&](const std::vector<call>& calls) {
      for (const call& c : calls)
        if (c == wanted) return true;
      return false;
    });
  }
  bool wait_for_count(std::size_t count) {
    return wait_until([&](const std::vector<call>& calls) { return calls.size() >= count; });
  }
  std::vector<call> calls() {
    const std::lock_guard<std::mutex> guard(lock_);
    return calls_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<call> calls_;
};

}  // namespace plx::files::testing
