#include "telemetry/client/sampling_key.h"

#include <atomic>

#include "platform/windows.h"

namespace plx::tolbin_client {

std::uint64_t DrawSamplingKey() {
  unsigned int high = 0;
  unsigned int low = 0;
  rand_s(&high);
  rand_s(&low);
  return static_cast<std::uint64_t>(high) << 32 | low;
}

namespace {

std::atomic<std::uint64_t> SamplingKey{DrawSamplingKey()};

}  // namespace

std::uint64_t GetSamplingKey() { return SamplingKey.load(std::memory_order_relaxed); }

void SetSamplingKey(std::uint64_t key) { SamplingKey.store(key, std::memory_order_relaxed); }

}  // namespace plx::tolbin_client
