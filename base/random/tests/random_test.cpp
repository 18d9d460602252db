// The random generator: seed layout, the draw step, GUID layout and bits, and draws from many threads.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "base/random/random.h"
#include "base/random/random_seed.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace plx::crypto {
namespace {

using detail::seed_sources;

class bytes {
 public:
  bytes& le(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) data_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  bytes& raw(const std::uint8_t* p, std::size_t n) {
    data_.insert(data_.end(), p, p + n);
    return *this;
  }
  std::vector<std::uint8_t> sha256() const {
    std::vector<std::uint8_t> out(32);
    SHA256(data_.data(), data_.size(), out.data());
    return out;
  }

 private:
  std::vector<std::uint8_t> data_;
};

constexpr std::uint8_t kProviderBytes[8] = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18};

seed_sources fixed_sources(bool optional_present) {
  seed_sources s{};
  s.system_time = [] { return std::uint64_t{0x01D9'1122'3344'5566}; };
  s.process_id = [] { return DWORD{0x1234}; };
  s.thread_id = [] { return DWORD{0xABCDEF01}; };
  s.timestamp_counter = [] { return std::uint64_t{0x0FED'CBA9'8765'4321}; };
  if (optional_present) {
    s.memory = [](std::uint64_t* phys, std::uint64_t* page) {
      *phys = 0x1111'2222'3333'4444;
      *page = 0x5555'6666'7777'8888;
      return true;
    };
    s.free_disk_space = [](std::uint64_t* free) { return *free = 0x0000'0099'AABB'CCDD, true; };
    s.system_times = [](FILETIME* idle, FILETIME* kernel, FILETIME* user) {
      *idle = {0x10, 0x11};  // {low, high}
      *kernel = {0x20, 0x21};
      *user = {0x30, 0x31};
      return true;
    };
    s.performance_counter = [](std::uint64_t* count) { return *count = 0x0123'4567'89AB'CDEF, true; };
    s.provider_random = [](std::uint8_t* out) { return std::memcpy(out, kProviderBytes, 8), true; };
  } else {
    s.memory = [](std::uint64_t*, std::uint64_t*) { return false; };
    s.free_disk_space = [](std::uint64_t*) { return false; };
    s.system_times = [](FILETIME*, FILETIME*, FILETIME*) { return false; };
    s.performance_counter = [](std::uint64_t*) { return false; };
    s.provider_random = [](std::uint8_t*) { return false; };
  }
  return s;
}

std::vector<std::uint8_t> gathered(const seed_sources& sources) {
  std::vector<std::uint8_t> seed(32);
  detail::gather_seed(sources, seed.data());
  return seed;
}

TEST(RandomSeed, HashesEverySourceInOrderLittleEndian) {
  bytes expected;
  expected.le(0x01D9'1122'3344'5566, 8).le(0x1234, 4).le(0xABCDEF01, 4);
  expected.le(0x1111'2222'3333'4444, 8).le(0x5555'6666'7777'8888, 8);
  expected.le(0x0000'0099'AABB'CCDD, 8);
  expected.le(0x11, 4).le(0x10, 4).le(0x21, 4).le(0x20, 4).le(0x31, 4).le(0x30, 4);
  expected.le(0x0123'4567'89AB'CDEF, 8).le(0x0FED'CBA9'8765'4321, 8).raw(kProviderBytes, 8);
  EXPECT_EQ(gathered(fixed_sources(true)), expected.sha256());
}

TEST(RandomSeed, SourcesThatCannotBeReadAreLeftOut) {
  bytes expected;
  expected.le(0x01D9'1122'3344'5566, 8).le(0x1234, 4).le(0xABCDEF01, 4).le(0x0FED'CBA9'8765'4321, 8);
  EXPECT_EQ(gathered(fixed_sources(false)), expected.sha256());
}

TEST(RandomSeed, StepRehashesSeedWithTimestamp) {
  std::vector<std::uint8_t> seed(32);
  for (int i = 0; i < 32; ++i) seed[i] = static_cast<std::uint8_t>(i * 9);
  const auto next = bytes().raw(seed.data(), 32).le(0x8877'6655'4433'2211, 8).sha256();
  const std::uint64_t value = detail::step_seed(seed.data(), 0x8877'6655'4433'2211);
  EXPECT_EQ(seed, next);
  std::uint64_t first8 = 0;
  for (int i = 7; i >= 0; --i) first8 = (first8 << 8) | next[i];
  EXPECT_EQ(value, first8);
}

TEST(Guid, FieldsComeFromTheDrawsWithVersionAndVariant) {
  const GUID g = detail::guid_from_draws(0x1122'3344'5566'7788, 0xFFEE'DDCC'BBAA'9988);
  EXPECT_EQ(g.Data1, 0x5566'7788u);
  EXPECT_EQ(g.Data2, 0x3344u);
  EXPECT_EQ(g.Data3, 0x4122u);  // 0x1122 with the version nibble 4
  const std::uint8_t data4[8] = {(0x88 & 0x3F) | 0x80, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  EXPECT_EQ(0, std::memcmp(g.Data4, data4, 8));
  // The bits forced in do not depend on what the draws held.
  const GUID zero = detail::guid_from_draws(0, 0), ones = detail::guid_from_draws(~0ull, ~0ull);
  EXPECT_EQ(zero.Data3, 0x4000);
  EXPECT_EQ(zero.Data4[0], 0x80);
  EXPECT_EQ(ones.Data3, 0x4FFF);
  EXPECT_EQ(ones.Data4[0], 0xBF);
}

TEST(Guid, TextIsLowerCaseFieldsThenBytesInMemoryOrderWithoutBraces) {
  const GUID g = detail::guid_from_draws(0x1122'3344'5566'7788, 0xFFEE'DDCC'BBAA'9988);
  EXPECT_EQ(FormatGuid(g), "55667788-3344-4122-8899-aabbccddeeff");
  EXPECT_EQ(FormatGuid(GUID{}), "00000000-0000-0000-0000-000000000000");
}

class Generator : public testing::machine_test {};

TEST_F(Generator, GuidsAreDistinctVersion4Variant10) {
  std::set<std::array<std::uint8_t, sizeof(GUID)>> seen;
  for (int i = 0; i < 2000; ++i) {
    GUID g{};
    EXPECT_EQ(&create_guid(g), &g);
    ASSERT_EQ(g.Data3 >> 12, 4) << i;
    ASSERT_EQ(g.Data4[0] >> 6, 2) << i;
    std::array<std::uint8_t, sizeof(GUID)> bytes{};
    std::memcpy(bytes.data(), &g, sizeof(g));
    seen.insert(bytes);
  }
  EXPECT_EQ(seen.size(), 2000u);
}

TEST_F(Generator, ConsecutiveDrawsDiffer) {
  std::uint64_t previous = random_uint64();
  std::set<std::uint64_t> seen{previous};
  for (int i = 0; i < 1000; ++i) {
    const std::uint64_t v = random_uint64();
    ASSERT_NE(v, previous);
    previous = v;
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 1001u);
}

// Each test runs in a process of its own, so these are the process's first draws.
TEST_F(Generator, ConcurrentFirstDrawsShareOneSeed) {
  constexpr int kThreads = 8, kDraws = 500;
  std::vector<std::vector<std::uint64_t>> drawn(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&drawn, t] {
      for (int i = 0; i < kDraws; ++i) drawn[t].push_back(random_uint64());
    });
  for (auto& thread : threads) thread.join();
  std::set<std::uint64_t> all;
  for (const auto& values : drawn) all.insert(values.begin(), values.end());
  EXPECT_EQ(all.size(), std::size_t{kThreads * kDraws});
}

TEST_F(Generator, MachineSourcesAreReadable) {
  const seed_sources& s = detail::system_seed_sources();
  std::uint64_t a = 0, b = 0;
  EXPECT_TRUE(s.memory(&a, &b));
  EXPECT_GT(a, 0u);
  EXPECT_GE(b, a);
  FILETIME idle{}, kernel{}, user{};
  ASSERT_TRUE(s.system_times(&idle, &kernel, &user));
  EXPECT_GE((std::uint64_t{kernel.dwHighDateTime} << 32 | kernel.dwLowDateTime),
            (std::uint64_t{idle.dwHighDateTime} << 32 | idle.dwLowDateTime));
  EXPECT_TRUE(s.performance_counter(&a));
  std::uint8_t first[8]{}, second[8]{};
  ASSERT_TRUE(s.provider_random(first));
  ASSERT_TRUE(s.provider_random(second));
  EXPECT_NE(0, std::memcmp(first, second, 8));
  EXPECT_TRUE(s.free_disk_space(&a));
}

}  // namespace
}  // namespace plx::crypto
