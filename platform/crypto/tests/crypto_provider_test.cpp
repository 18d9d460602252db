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

TEST(CryptoProvider, Sha1HashesOfAVerifyContext) {
  HCRYPTPROV provider = 0;
  ASSERT_TRUE(CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
  HCRYPTHASH hash = 0;
  ASSERT_TRUE(CryptCreateHash(provider, CALG_SHA1, 0, 0, &hash));
  const BYTE abc[] = {'a', 'b', 'c'};
  ASSERT_TRUE(CryptHashData(hash, abc, 1, 0));
  ASSERT_TRUE(CryptHashData(hash, abc + 1, 2, 0));
  DWORD size = 0, length = sizeof size;
  ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHSIZE, reinterpret_cast<BYTE*>(&size), &length, 0));
  EXPECT_EQ(size, 20u);
  EXPECT_EQ(length, sizeof size);
  BYTE value[20] = {};
  length = 10;
  EXPECT_FALSE(CryptGetHashParam(hash, HP_HASHVAL, value, &length, 0));
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
  EXPECT_EQ(length, 20u);
  ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, value, &length, 0));
  const BYTE expected[20] = {0xa9, 0x99, 0x3e, 0x36, 0x47, 0x06, 0x81, 0x6a, 0xba, 0x3e,
                             0x25, 0x71, 0x78, 0x50, 0xc2, 0x6c, 0x9c, 0xd0, 0xd8, 0x9d};
  EXPECT_EQ(0, std::memcmp(value, expected, 20));
  // The value is final: more data is refused, the value can be read again.
  EXPECT_FALSE(CryptHashData(hash, abc, 1, 0));
  EXPECT_EQ(GetLastError(), NTE_BAD_HASH_STATE);
  BYTE again[20] = {};
  ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, again, &length, 0));
  EXPECT_EQ(0, std::memcmp(again, expected, 20));
  EXPECT_TRUE(CryptDestroyHash(hash));
  EXPECT_FALSE(CryptHashData(hash, abc, 1, 0));
  EXPECT_EQ(GetLastError(), NTE_BAD_HASH);

  HCRYPTHASH other = 1;
  EXPECT_FALSE(CryptCreateHash(provider, 0x8003 /* MD5 */, 0, 0, &other));
  EXPECT_EQ(GetLastError(), NTE_BAD_ALGID);
  EXPECT_EQ(other, 0u);
  EXPECT_TRUE(CryptReleaseContext(provider, 0));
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
