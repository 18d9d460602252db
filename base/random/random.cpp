#include "base/random/random.h"

#include <fmt/format.h>

#include "base/random/random_seed.h"
#include "platform/windows.h"

namespace plx::crypto {

namespace {

// Never destroyed: draws may come from exit actions after static destructors have started.
struct generator {
  generator() { InitializeCriticalSection(&lock); }
  CRITICAL_SECTION lock{};
  bool seeded = false;
  std::uint8_t seed[32]{};
};

generator& the_generator() {
  static generator* const instance = new generator;
  return *instance;
}

}  // namespace

std::uint64_t random_uint64() {
  generator& g = the_generator();
  const detail::seed_sources& sources = detail::system_seed_sources();
  EnterCriticalSection(&g.lock);
  if (!g.seeded) {
    detail::gather_seed(sources, g.seed);
    g.seeded = true;
  }
  const std::uint64_t value = detail::step_seed(g.seed, sources.timestamp_counter());
  LeaveCriticalSection(&g.lock);
  return value;
}

std::string FormatGuid(const GUID& g) {
  return fmt::format("{:08x}-{:04x}-{:04x}-{:02x}{:02x}-{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}", g.Data1, g.Data2, g.Data3,
                     g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

GUID& create_guid(GUID& guid) {
  const std::uint64_t first = random_uint64();
  const std::uint64_t second = random_uint64();
  guid = detail::guid_from_draws(first, second);
  return guid;
}

namespace detail {

GUID guid_from_draws(std::uint64_t first, std::uint64_t second) {
  GUID guid{};
  guid.Data1 = static_cast<std::uint32_t>(first);
  guid.Data2 = static_cast<std::uint16_t>(first >> 32);
  guid.Data3 = static_cast<std::uint16_t>(first >> 48);
  for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<std::uint8_t>(second >> (8 * i));
  guid.Data3 = static_cast<std::uint16_t>((guid.Data3 & 0x0FFF) | 0x4000);
  guid.Data4[0] = static_cast<std::uint8_t>((guid.Data4[0] & 0x3F) | 0x80);
  return guid;
}

}  // namespace detail

}  // namespace plx::crypto
