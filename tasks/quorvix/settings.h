// The framework's own settings: one flags word, 0 at start (see settings_allow_repeated_single).
//
// Thread safety: any thread; the word is atomic.
#pragma once

#include <atomic>

#include "tasks/quorvix/single.h"

namespace plx::quorvix::detail {

class Settings final : public Single<ISettings, Settings> {
 public:
  void SetFlags(std::uint32_t bits) override { flags_.fetch_or(bits); }
  void ClearFlags(std::uint32_t bits) override { flags_.fetch_and(~bits); }
  std::uint32_t GetFlags() override { return flags_.load(); }

 private:
  std::atomic<std::uint32_t> flags_{0};
};

}  // namespace plx::quorvix::detail
