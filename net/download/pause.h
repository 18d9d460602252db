// The pauses of the download layer: waits of machine time (the profile's time scale applies) that a signalled
// cancel event ends at once. A PauseWatch records the pauses asked for while it lives, so that tests can see
// the pause pattern without depending on how long anything took.
//
// Threading: any thread; one watch at a time per process.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/base/types.h"

namespace plx::downloader {

// False when `cancel_event` (may be null) was signalled before the pause ended.
bool PauseUnlessSignalled(HANDLE cancel_event, std::uint32_t ms);

class PauseWatch {
 public:
  PauseWatch();
  ~PauseWatch();
  PauseWatch(const PauseWatch&) = delete;
  PauseWatch& operator=(const PauseWatch&) = delete;

  std::vector<std::uint32_t> pauses() const;
  void record(std::uint32_t ms);

 private:
  mutable std::mutex lock_;
  std::vector<std::uint32_t> pauses_;
};

}  // namespace plx::downloader
