// The base provider's verify contexts and random bytes, rand_s; memory status and processor times.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "platform/windows.h"

namespace {

TEST(CryptoProvider, OnlyVerifyContextsOfTheBaseProvider) {
  const struct {
    const wchar_t* name;
    DWORD type;
    DWORD flags;
    DWORD error;  // 0: acquired
  } cases[] = {
      {MS_DEF_PROV_W, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT | CRYPT_SILENT, 0},
      {nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT, 0},
      {L"Some Other Provider", PROV_RSA_FULL, CRYPT_VERIFYCONTEXT, NTE_KEYSET_NOT_DEF},
      {MS_DEF_PROV_W, 24, CRYPT_VERIFYCONTEXT, NTE_BAD_PROV_TYPE},
      {MS_DEF_PROV_W, PROV_RSA_FULL, 0, NTE_KEYSET_NOT_DEF},
  };
  for (const auto& c : cases) {
    HCRYPTPROV provider = 77;
    const BOOL acquired = CryptAcquireContextW(&provider, nullptr, c.name, c.type, c.flags);
    if (c.error == 0) {
      ASSERT_TRUE(acquired);
      EXPECT_TRUE(CryptReleaseContext(provider, 0));
    } else {
      EXPECT_FALSE(acquired);
      EXPECT_EQ(GetLastError(), c.error);
      EXPECT_EQ(provider, 0u);
    }
  }
}

TEST(CryptoProvider, GenRandomFillsTheBufferAndNeedsAContext) {
  HCRYPTPROV provider = 0;
  ASSERT_TRUE(CryptAcquireContextW(&provider, nullptr, MS_DEF_PROV_W, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
  BYTE a[64] = {}, b[64] = {}, zero[64] = {};
  ASSERT_TRUE(CryptGenRandom(provider, sizeof(a), a));
  ASSERT_TRUE(CryptGenRandom(provider, sizeof(b), b));
  EXPECT_NE(0, std::memcmp(a, zero, sizeof(a)));
  EXPECT_NE(0, std::memcmp(a, b, sizeof(a)));
  EXPECT_TRUE(CryptReleaseContext(provider, 0));
  EXPECT_FALSE(CryptGenRandom(0, sizeof(a), a));
  EXPECT_EQ(GetLastError(), NTE_BAD_UID);
}

TEST(CryptoProvider, RandSDrawsThirtyTwoRandomBitsAndRefusesNull) {
  EXPECT_EQ(rand_s(nullptr), EINVAL);
  // Sixteen draws of the same value would have a chance of 2^-480.
  unsigned int first = 0;
  ASSERT_EQ(rand_s(&first), 0);
  unsigned int bits_seen = first;
  bool differs = false;
  for (int i = 0; i < 15; ++i) {
    unsigned int value = 0;
    ASSERT_EQ(rand_s(&value), 0);
    differs = differs || value != first;
    bits_seen |= value;
  }
  EXPECT_TRUE(differs);
  EXPECT_GT(bits_seen, 0xFFFFu) << "the high half is drawn too";
}

TEST(SystemMemory, StatusNeedsItsSizeAndDescribesTheHost) {
  MEMORYSTATUSEX status{};
  EXPECT_FALSE(GlobalMemoryStatusEx(&status));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  status.dwLength = sizeof(status);
  ASSERT_TRUE(GlobalMemoryStatusEx(&status));
  EXPECT_GT(status.ullTotalPhys, 0u);
  EXPECT_LE(status.ullAvailPhys, status.ullTotalPhys);
  EXPECT_GE(status.ullTotalPageFile, status.ullTotalPhys);
  EXPECT_LE(status.dwMemoryLoad, 100u);
}

TEST(SystemMemory, ProcessorTimesGrowAndKernelIncludesIdle) {
  FILETIME idle{}, kernel{}, user{};
  ASSERT_TRUE(GetSystemTimes(&idle, &kernel, &user));
  auto ticks = [](const FILETIME& t) { return (ULONGLONG{t.dwHighDateTime} << 32) | t.dwLowDateTime; };
  EXPECT_GE(ticks(kernel), ticks(idle));
  EXPECT_GT(ticks(kernel) + ticks(user), 0u);
  EXPECT_TRUE(GetSystemTimes(nullptr, nullptr, nullptr));
}

}  // namespace
