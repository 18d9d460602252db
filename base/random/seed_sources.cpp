// The machine's changing state that seeds the generator, and the seed's hashing.
#include <x86intrin.h>

#include <cstring>

#include "base/crypto/sha256_portable.h"
#include "base/random/random_seed.h"
#include "platform/windows.h"

namespace plx::crypto::detail {

namespace {

std::uint64_t system_time() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

DWORD process_id() { return GetCurrentProcessId(); }
DWORD thread_id() { return GetCurrentThreadId(); }

bool memory(std::uint64_t* available_physical, std::uint64_t* available_page_file) {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof(status);
  if (!GlobalMemoryStatusEx(&status)) return false;
  *available_physical = status.ullAvailPhys;
  *available_page_file = status.ullAvailPageFile;
  return true;
}

bool free_disk_space(std::uint64_t* available_to_caller) {
  ULARGE_INTEGER free_to_caller{};
  if (!GetDiskFreeSpaceExW(nullptr, &free_to_caller, nullptr, nullptr)) return false;
  *available_to_caller = free_to_caller.QuadPart;
  return true;
}

bool system_times(FILETIME* idle, FILETIME* kernel, FILETIME* user) {
  return GetSystemTimes(idle, kernel, user) != FALSE;
}

bool performance_counter(std::uint64_t* count) {
  LARGE_INTEGER value{};
  if (!QueryPerformanceCounter(&value)) return false;
  *count = static_cast<std::uint64_t>(value.QuadPart);
  return true;
}

std::uint64_t timestamp_counter() { return __rdtsc(); }

bool provider_random(std::uint8_t* out8) {
  HCRYPTPROV provider = 0;
  if (!CryptAcquireContextW(&provider, nullptr, MS_DEF_PROV_W, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT | CRYPT_SILENT))
    return false;
  const bool drawn = CryptGenRandom(provider, 8, out8) != FALSE;
  CryptReleaseContext(provider, 0);
  return drawn;
}

void feed(root::portable_sha256_context* sha, std::uint64_t value, int bytes) {
  std::uint8_t le[8];
  for (int i = 0; i < bytes; ++i) le[i] = static_cast<std::uint8_t>(value >> (8 * i));
  root::portable_sha256_update(sha, le, static_cast<std::size_t>(bytes));
}

}  // namespace

const seed_sources& system_seed_sources() {
  static const seed_sources sources{system_time,         process_id,   thread_id,
                                    memory,              free_disk_space, system_times,
                                    performance_counter, timestamp_counter, provider_random};
  return sources;
}

void gather_seed(const seed_sources& sources, std::uint8_t seed[32]) {
  root::portable_sha256_context sha;
  root::portable_sha256_init(&sha);
  feed(&sha, sources.system_time(), 8);
  feed(&sha, sources.process_id(), 4);
  feed(&sha, sources.thread_id(), 4);
  std::uint64_t a = 0, b = 0;
  if (sources.memory(&a, &b)) {
    feed(&sha, a, 8);
    feed(&sha, b, 8);
  }
  if (sources.free_disk_space(&a)) feed(&sha, a, 8);
  FILETIME times[3]{};
  if (sources.system_times(&times[0], &times[1], &times[2])) {
    for (const FILETIME& t : times) {
      feed(&sha, t.dwHighDateTime, 4);
      feed(&sha, t.dwLowDateTime, 4);
    }
  }
  if (sources.performance_counter(&a)) feed(&sha, a, 8);
  feed(&sha, sources.timestamp_counter(), 8);
  std::uint8_t drawn[8];
  if (sources.provider_random(drawn)) root::portable_sha256_update(&sha, drawn, sizeof(drawn));
  root::portable_sha256_final(&sha, seed);
}

std::uint64_t step_seed(std::uint8_t seed[32], std::uint64_t timestamp) {
  root::portable_sha256_context sha;
  root::portable_sha256_init(&sha);
  root::portable_sha256_update(&sha, seed, 32);
  feed(&sha, timestamp, 8);
  root::portable_sha256_final(&sha, seed);
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | seed[i];
  return value;
}

}  // namespace plx::crypto::detail
