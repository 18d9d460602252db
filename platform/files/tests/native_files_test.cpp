#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/devices/devices.h"
#include "platform/base/errors.h"
#include "platform/files/file_paths.h"
#include "platform/files/files.h"
#include "platform/base/native.h"
#include "platform/objects/objects.h"
#include "tests/support/machine_fixture.h"

namespace {

class NativeFiles : public plx::testing::machine_test {
 protected:
  HANDLE open(const wchar_t* path, DWORD access) {
    return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                       0, nullptr);
  }
};

TEST_F(NativeFiles, ObjectNamesAndDosDevicesAgree) {
  std::filesystem::create_directories(machine().host_c("Dir"));
  const HANDLE file = open(L"C:\\dir\\n.txt", GENERIC_READ);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  std::vector<std::uint8_t> buffer(512);
  ULONG needed = 0;
  ASSERT_EQ(NtQueryObject(file, ObjectNameInformation, buffer.data(), 512, &needed), STATUS_SUCCESS);
  const auto* info = reinterpret_cast<const OBJECT_NAME_INFORMATION*>(buffer.data());
  EXPECT_EQ(std::wstring(info->Name.Buffer, info->Name.Length / sizeof(wchar_t)),
            L"\\Device\\HarddiskVolume3\\Dir\\n.txt");
  EXPECT_EQ(NtQueryObject(file, ObjectNameInformation, buffer.data(), 20, &needed), STATUS_BUFFER_OVERFLOW);
  EXPECT_EQ(needed, sizeof(OBJECT_NAME_INFORMATION) + 34 * sizeof(wchar_t)) << "the name and its terminator";
  const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(NtQueryObject(event, ObjectNameInformation, buffer.data(), 512, &needed), STATUS_OBJECT_TYPE_MISMATCH);
  EXPECT_EQ(NtQueryObject(reinterpret_cast<HANDLE>(0x7FF0), ObjectNameInformation, buffer.data(), 512, &needed),
            STATUS_INVALID_HANDLE);

  wchar_t target[64];
  ASSERT_EQ(QueryDosDeviceW(L"c:", target, 64), 25u);
  EXPECT_EQ(std::wstring(target), L"\\Device\\HarddiskVolume3");
  wchar_t volume[64];
  ASSERT_NE(GetFinalPathNameByHandleW(file, volume, 64, VOLUME_NAME_GUID), 0u);
  const std::wstring guid(volume + 4, std::wstring(volume).find(L'}') - 3);
  ASSERT_NE(QueryDosDeviceW(guid.c_str(), target, 64), 0u) << guid;
  EXPECT_EQ(std::wstring(target), L"\\Device\\HarddiskVolume3");
  EXPECT_EQ(QueryDosDeviceW(L"Q:", target, 64), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(QueryDosDeviceW(L"C:", target, 10), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  CloseHandle(event);
  CloseHandle(file);
}

TEST_F(NativeFiles, DispositionsOfReadOnlyFiles) {
  const HANDLE file = open(L"C:\\ro.txt", GENERIC_READ | DELETE | FILE_WRITE_ATTRIBUTES);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  IO_STATUS_BLOCK io{};
  FILE_BASIC_INFORMATION basic{};
  basic.FileAttributes = FILE_ATTRIBUTE_READONLY;
  ASSERT_EQ(NtSetInformationFile(file, &io, &basic, sizeof basic, FileBasicInformation), STATUS_SUCCESS);
  FILE_DISPOSITION_INFORMATION plain{TRUE};
  EXPECT_EQ(NtSetInformationFile(file, &io, &plain, sizeof plain, FileDispositionInformation), STATUS_CANNOT_DELETE);
  FILE_DISPOSITION_INFORMATION_EX ex{FILE_DISPOSITION_DELETE | FILE_DISPOSITION_IGNORE_READONLY_ATTRIBUTE};
  EXPECT_EQ(NtSetInformationFile(file, &io, &ex, sizeof ex, FileDispositionInformationEx), STATUS_SUCCESS);
  FILE_STANDARD_INFORMATION standard{};
  ASSERT_EQ(NtQueryInformationFile(file, &io, &standard, sizeof standard, FileStandardInformation), STATUS_SUCCESS);
  EXPECT_TRUE(standard.DeletePending);
  EXPECT_EQ(io.Information, sizeof standard);
  EXPECT_EQ(NtQueryInformationFile(file, &io, &standard, 4, FileStandardInformation), STATUS_INFO_LENGTH_MISMATCH);
  CloseHandle(file);
  EXPECT_EQ(GetFileAttributesW(L"C:\\ro.txt"), INVALID_FILE_ATTRIBUTES);
}

class OlderWindows : public NativeFiles {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.build_number = 15063;
    return p;
  }
};

TEST_F(OlderWindows, TheIgnoreReadOnlyFlagIsRefusedBefore1809) {
  const HANDLE file = open(L"C:\\f.txt", GENERIC_READ | DELETE);
  IO_STATUS_BLOCK io{};
  FILE_DISPOSITION_INFORMATION_EX ex{FILE_DISPOSITION_DELETE | FILE_DISPOSITION_IGNORE_READONLY_ATTRIBUTE};
  EXPECT_EQ(NtSetInformationFile(file, &io, &ex, sizeof ex, FileDispositionInformationEx), STATUS_INVALID_PARAMETER);
  ex.Flags = FILE_DISPOSITION_DELETE | FILE_DISPOSITION_POSIX_SEMANTICS;
  EXPECT_EQ(NtSetInformationFile(file, &io, &ex, sizeof ex, FileDispositionInformationEx), STATUS_SUCCESS);
  CloseHandle(file);
}

TEST_F(NativeFiles, DeviceControlReportsTheDeviceErrorAsAStatus) {
  auto device = std::make_shared<plx::platform::scripted_device>();
  device->answer(0x222004, {1, 2, 3, 4});
  device->answer(0x222008, {}, ERROR_NOT_READY);
  plx::platform::register_device(L"NativeProbe", device);
  const HANDLE h = CreateFileW(L"\\\\.\\NativeProbe", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  IO_STATUS_BLOCK io{};
  std::uint8_t out[8] = {};
  EXPECT_EQ(NtDeviceIoControlFile(h, nullptr, nullptr, nullptr, &io, 0x222004, nullptr, 0, out, 8), STATUS_SUCCESS);
  EXPECT_EQ(io.Information, 4u);
  EXPECT_EQ(out[3], 4);
  const NTSTATUS failed = NtDeviceIoControlFile(h, nullptr, nullptr, nullptr, &io, 0x222008, nullptr, 0, out, 8);
  EXPECT_EQ(RtlNtStatusToDosError(failed), static_cast<ULONG>(ERROR_NOT_READY));
  CloseHandle(h);
}

}  // namespace
