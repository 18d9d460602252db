// The volume table: searches, DOS device names, mount points and thread names.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "platform/base/errors.h"
#include "platform/files/files.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "platform/processes/threads/threads.h"
#include "platform/volumes/volumes.h"
#include "tests/support/machine_fixture.h"

namespace {

// Two drives and one volume without a letter, so three volumes in all.
class Volumes : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.drives = {L'C', L'E'};
    p.document["unmounted_volumes"] = 1;
    return p;
  }
};

TEST_F(Volumes, SearchListsEveryVolumeOnce) {
  wchar_t name[MAX_PATH];
  HANDLE find = FindFirstVolumeW(name, MAX_PATH);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  std::vector<std::wstring> names{name};
  while (FindNextVolumeW(find, name, MAX_PATH)) names.push_back(name);
  // The search must end because the list ran out and not through some other error.
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindVolumeClose(find));
  ASSERT_EQ(names.size(), 3u);
  for (const auto& n : names) {
    // Searching backwards from position 0 can match only there, so this tests the prefix.
    EXPECT_EQ(n.rfind(L"\\\\?\\Volume{", 0), 0u);
    EXPECT_EQ(n.back(), L'\\');
  }
  // Ten characters cannot hold a volume name, and no search is started.
  EXPECT_EQ(FindFirstVolumeW(name, 10), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
}

TEST_F(Volumes, DevicesMountPointsAndPathNamesAgree) {
  wchar_t volume[MAX_PATH];
  // The lower-case letter must find the same volume as "E:".
  ASSERT_TRUE(GetVolumeNameForVolumeMountPointW(L"e:\\", volume, MAX_PATH));
  std::wstring guid(volume);
  wchar_t device[MAX_PATH];
  // By drive and by volume name, the same device; the list ends in two zeros.
  ASSERT_EQ(QueryDosDeviceW(L"E:", device, MAX_PATH), 25u);  // the device name and two zeros
  EXPECT_STREQ(device, L"\\Device\\HarddiskVolume5");
  // The name fills 23 characters and its own zero sits at index 23. The string comparison stops
  // there, so the zero that ends the list is checked separately.
  EXPECT_EQ(device[24], L'\0');
  // Drops the four characters in front of "Volume" and the backslash at the end, five in all, as
  // QueryDosDeviceW takes the bare name.
  const std::wstring bare = guid.substr(4, guid.size() - 5);
  ASSERT_NE(QueryDosDeviceW(bare.c_str(), device, MAX_PATH), 0u);
  EXPECT_STREQ(device, L"\\Device\\HarddiskVolume5");
  EXPECT_EQ(QueryDosDeviceW(L"E:", device, 5), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(QueryDosDeviceW(L"Q:", device, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  DWORD needed = 0;
  EXPECT_FALSE(GetVolumePathNamesForVolumeNameW(guid.c_str(), nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
  // Three characters for the path, its zero, and the zero that ends the list.
  EXPECT_EQ(needed, 5u);
  wchar_t paths[8];
  ASSERT_TRUE(GetVolumePathNamesForVolumeNameW(guid.c_str(), paths, 8, &needed));
  EXPECT_STREQ(paths, L"E:\\");

  // A mount point must be given with its trailing backslash.
  EXPECT_FALSE(GetVolumeNameForVolumeMountPointW(L"E:", volume, MAX_PATH));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  // A well-formed path, but an ordinary directory with no volume mounted on it.
  EXPECT_FALSE(GetVolumeNameForVolumeMountPointW(L"C:\\Windows\\", volume, MAX_PATH));
  EXPECT_EQ(GetLastError(), ERROR_NOT_A_REPARSE_POINT);
}

TEST_F(Volumes, AVolumeOpensByItsGuidNameAndFlushes) {
  wchar_t volume[MAX_PATH];
  ASSERT_TRUE(GetVolumeNameForVolumeMountPointW(L"E:\\", volume, MAX_PATH));
  const std::wstring guid(volume, std::wcslen(volume) - 1);  // without the trailing backslash
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // Flushing goes by the access of the handle, so the volume is opened once for writing and once
  // for reading.
  HANDLE writable = CreateFileW(guid.c_str(), GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writable, INVALID_HANDLE_VALUE) << GetLastError();
  EXPECT_TRUE(FlushFileBuffers(writable));
  CloseHandle(writable);
  HANDLE readable = CreateFileW(guid.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(readable, INVALID_HANDLE_VALUE);
  // The read-only handle is valid, yet flushing through it is refused.
  EXPECT_FALSE(FlushFileBuffers(readable));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(readable);
  // The same device as the drive's "\\.\E:".
  HANDLE drive = CreateFileW(L"\\\\.\\E:", GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(drive, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(FlushFileBuffers(drive));
  CloseHandle(drive);

  // A well-formed volume name that belongs to none of the machine's volumes is reported as not
  // found.
  EXPECT_EQ(CreateFileW(L"\\\\?\\Volume{00000000-0000-0000-0000-0000000000ff}", GENERIC_WRITE, share, nullptr,
                        OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // With the trailing backslash the name is still no file of the file API.
  EXPECT_EQ(CreateFileW(volume, GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
}

// The same volumes as the base fixture, without elevation.
class VolumesStandardUser : public Volumes {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = Volumes::profile();
    p.elevated = false;
    return p;
  }
};

TEST_F(VolumesStandardUser, AVolumeOpensOnlyForAnElevatedAdministrator) {
  wchar_t volume[MAX_PATH];
  // Looking up the volume's name needs no rights; only opening the volume does.
  ASSERT_TRUE(GetVolumeNameForVolumeMountPointW(L"C:\\", volume, MAX_PATH));
  const std::wstring guid(volume, std::wcslen(volume) - 1);
  EXPECT_EQ(CreateFileW(guid.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(Volumes, AnUnmountedVolumeHasNoPathNames) {
  wchar_t name[MAX_PATH];
  HANDLE find = FindFirstVolumeW(name, MAX_PATH);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  // The volume without a letter is expected third, after those of the two drives, so two steps
  // reach it.
  ASSERT_TRUE(FindNextVolumeW(find, name, MAX_PATH));
  ASSERT_TRUE(FindNextVolumeW(find, name, MAX_PATH));
  FindVolumeClose(find);
  // Filled with other characters, so that the zero found below must have been written by the call.
  wchar_t paths[8] = {L'x', L'x'};
  DWORD needed = 0;
  ASSERT_TRUE(GetVolumePathNamesForVolumeNameW(name, paths, 8, &needed));
  // Success with an empty list: only the zero that ends it is counted.
  EXPECT_EQ(needed, 1u);
  EXPECT_EQ(paths[0], L'\0');
}

class ThreadNames : public plx::testing::machine_test {};

TEST_F(ThreadNames, NamesAreKeptPerThread) {
  PWSTR name = nullptr;
  ASSERT_EQ(SetThreadDescription(GetCurrentThread(), L"main"), S_OK);
  ASSERT_EQ(GetThreadDescription(GetCurrentThread(), &name), S_OK);
  EXPECT_STREQ(name, L"main");
  // GetThreadDescription allocates the string and the caller has to free it.
  LocalFree(name);
  EXPECT_EQ(NtCurrentTeb()->WOW32Reserved, nullptr);  // a 64-bit process
}

// Shared by the test and its thread. The thread sets seen and the test reads it only after the
// thread has ended, so it needs no lock.
struct naming_thread {
  HANDLE named = nullptr;
  HANDLE renamed = nullptr;
  std::wstring seen;
};

// Names itself, signals named, and waits for renamed before reading the name back, so the other
// thread's change is sure to come between the two.
DWORD WINAPI name_self_then_read_back(LPVOID p) {
  auto* d = static_cast<naming_thread*>(p);
  SetThreadDescription(GetCurrentThread(), L"worker");
  SetEvent(d->named);
  WaitForSingleObject(d->renamed, INFINITE);
  PWSTR name = nullptr;
  if (SUCCEEDED(GetThreadDescription(GetCurrentThread(), &name))) {
    d->seen = name;
    LocalFree(name);
  }
  return 0;
}

// A thread that named itself sees a name another thread gave it later, and others read its own.
TEST_F(ThreadNames, ANameIsOneForItsThreadAndForOthers) {
  naming_thread d;
  // Manual-reset events that start unset: once set they stay set, so it does not matter whether
  // the wait or the signal comes first.
  d.named = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  d.renamed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE t = CreateThread(nullptr, 0, name_self_then_read_back, &d, 0, nullptr);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(WaitForSingleObject(d.named, INFINITE), WAIT_OBJECT_0);
  PWSTR name = nullptr;
  ASSERT_EQ(GetThreadDescription(t, &name), S_OK);
  // Read from another thread while the worker waits, so it must be the name the worker gave
  // itself.
  EXPECT_STREQ(name, L"worker");
  LocalFree(name);
  ASSERT_EQ(SetThreadDescription(t, L"renamed"), S_OK);
  // Set only after the new name is in place; earlier, the worker could still read its old one.
  SetEvent(d.renamed);
  ASSERT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(d.seen, L"renamed");
  CloseHandle(t);
  CloseHandle(d.named);
  CloseHandle(d.renamed);
}

}  // namespace
