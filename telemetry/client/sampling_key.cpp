#include "telemetry/client/sampling_key.h"

#include <atomic>

#include "platform/windows.h"

namespace plx::tolbin_client {

namespace {

std::uint64_t DrawKey() {
  unsigned int high = 0;
  unsigned int low = 0;
  rand_s(&high);
  rand_s(&low);
  return static_cast<std::uint64_t>(high) << 32 | low;
}

std::atomic<std::uint64_t> SamplingKey{DrawKey()};

}  // namespace

std::uint64_t GetSamplingKey() { return SamplingKey.load(std::memory_order_relaxed); }

void SetSamplingKey(std::uint64_t key) { SamplingKey.store(key, std::memory_order_relaxed); }

}  // namespace plx::tolbin_client
