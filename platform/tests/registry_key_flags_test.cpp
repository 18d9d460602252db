// The flags of a key as NtQueryKey reports them: volatile keys, stable keys, roots, bad handles and classes.
#include "platform/registry_key_flags.h"

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/registry.h"
#include "tests/support/machine_fixture.h"

namespace {

// Checks what NtQueryKey answers for KeyFlagsInformation on keys of the fixture machine's
// registry. create supplies the open handles, and flags_of runs the query and hands back status
// and flags separately, so a test can expect a failure as easily as a flag. The tests close the
// handles they create themselves.
class RegistryKeyFlags : public plx::testing::machine_test {
 protected:
  static HKEY create(const wchar_t* path, DWORD options) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, options, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    return key;
  }
  static NTSTATUS flags_of(HKEY key, ULONG& flags) {
    KEY_FLAGS_INFORMATION info{};
    ULONG length = 0;
    const NTSTATUS status = NtQueryKey(key, KeyFlagsInformation, &info, sizeof info, &length);
    flags = info.KeyFlags;
    // The length is expected on failures too: the deleted key and the bad handle also pass through
    // here, so NtQueryKey must fill it in even when it returns an error.
    EXPECT_EQ(length, sizeof info);
    return status;
  }
};

TEST_F(RegistryKeyFlags, VolatileKeysCarryBitZero) {
  HKEY stable = create(L"SOFTWARE\\Stable", 0);
  HKEY gone_at_restart = create(L"SOFTWARE\\Fleeting", REG_OPTION_VOLATILE);
  ULONG flags = 99;
  EXPECT_EQ(flags_of(stable, flags), STATUS_SUCCESS);
  EXPECT_EQ(flags & KEY_FLAG_VOLATILE, 0u);
  EXPECT_EQ(flags_of(gone_at_restart, flags), STATUS_SUCCESS);
  EXPECT_EQ(flags & KEY_FLAG_VOLATILE, KEY_FLAG_VOLATILE);
  // For a root the whole word is compared with 0, not just the volatile bit.
  EXPECT_EQ(flags_of(HKEY_LOCAL_MACHINE, flags), STATUS_SUCCESS);
  EXPECT_EQ(flags, 0u);
  RegCloseKey(stable);
  RegCloseKey(gone_at_restart);
}

TEST_F(RegistryKeyFlags, DeletedKeysBadHandlesOtherClassesAndShortBuffers) {
  HKEY key = create(L"SOFTWARE\\Doomed", REG_OPTION_VOLATILE);
  // The handle stays open across the delete, so the next query meets a key that is gone behind a
  // handle that was never closed.
  ASSERT_EQ(RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Doomed", 0, 0), ERROR_SUCCESS);
  ULONG flags = 0;
  EXPECT_EQ(flags_of(key, flags), static_cast<NTSTATUS>(0xC000017C));
  RegCloseKey(key);
  EXPECT_EQ(flags_of(reinterpret_cast<HKEY>(0x1234), flags), STATUS_INVALID_HANDLE);
  KEY_FLAGS_INFORMATION info{};
  // Root handle and buffer are good here, which leaves the class as the only reason to refuse.
  EXPECT_EQ(NtQueryKey(HKEY_LOCAL_MACHINE, static_cast<KEY_INFORMATION_CLASS>(0), &info, sizeof info, nullptr),
            STATUS_INVALID_INFO_CLASS);
  EXPECT_EQ(NtQueryKey(HKEY_LOCAL_MACHINE, KeyFlagsInformation, &info, 4, nullptr), STATUS_BUFFER_TOO_SMALL);
}

}  // namespace
