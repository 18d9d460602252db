#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "base/root/brand.h"
#include "base/root/files/file_handles.h"
#include "base/root/files/tests/root_files_fixture.h"
#include "base/root/tracker/usn_tracker.h"
#include "platform/volumes/device_usn_tracker.h"
#include "platform/base/errors.h"
#include "platform/base/wide.h"
#include "tests/support/file_holder.h"

namespace plx::root {
namespace {

using plx::platform::usn_tracker_device;

class UsnTracker : public testing::root_files_test {
 protected:
  void before_levels() override { plx::platform::register_device(L"USNTracker", device_); }
  DWORD query(const UsnTrackerTarget& target) {
    DWORD answer = 99;
    const DWORD error = UsnTrackerQuery(nullptr, &target, &answer);
    return error ? 1000 + error : answer;
  }
  std::shared_ptr<usn_tracker_device> device_ = std::make_shared<usn_tracker_device>();
};

TEST_F(UsnTracker, AMarkHoldsUntilTheFileChanges) {
  const std::wstring path = make_file("signed.exe", "verified");
  make_file("other.exe", "unmarked");
  const UsnTrackerTarget target{path.c_str()};
  const UsnTrackerTarget other{L"C:\\other.exe"};
  EXPECT_EQ(query(target), usn_tracker_device::k_unmarked);
  ASSERT_EQ(UsnTrackerMark(nullptr, &target), 0u);
  EXPECT_EQ(query(target), usn_tracker_device::k_unchanged);
  EXPECT_EQ(query(other), usn_tracker_device::k_unmarked);

  // An open file is named to the device by its handle, with the fixed parameters.
  const auto requests = device_->requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[1].code, kUsnMarkByHandle);
  EXPECT_EQ(requests[1].first, 0u);
  EXPECT_EQ(requests[1].second, 0x80000000u);
  EXPECT_EQ(device_->opens(), 4) << "each request without a device handle opens its own";

  std::ofstream(machine().host_c("signed.exe"), std::ios::app) << " and changed";
  EXPECT_EQ(query(target), usn_tracker_device::k_changed);
}

TEST_F(UsnTracker, AFileThatCannotBeOpenedIsNamedByItsNativePath) {
  const std::wstring path = make_file("locked.dll", "code");
  plx::testing::file_holder peer(machine().root(), "C:\\locked.dll", GENERIC_READ | GENERIC_WRITE, 0);
  ASSERT_EQ(peer.status(), "ready");
  const UsnTrackerTarget target{path.c_str()};
  ASSERT_EQ(UsnTrackerMark(nullptr, &target), 0u);
  EXPECT_EQ(query(target), usn_tracker_device::k_unchanged);
  const auto requests = device_->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].code, kUsnMarkByPath);
  EXPECT_EQ(requests[0].path, L"\\Device\\HarddiskVolume3\\locked.dll");
  EXPECT_EQ(requests[1].code, kUsnQueryByPath);

  // A native path given by the caller is used as it is; a path that names nothing fails at the device.
  const UsnTrackerTarget native{nullptr, L"\\Device\\HarddiskVolume3\\locked.dll"};
  EXPECT_EQ(query(native), usn_tracker_device::k_unchanged);
  const UsnTrackerTarget missing{nullptr, L"\\Device\\HarddiskVolume3\\missing.dll"};
  EXPECT_EQ(query(missing), 1000u + ERROR_FILE_NOT_FOUND);
}

TEST_F(UsnTracker, RecordsDeviceHandlesAndBadTargets) {
  const std::wstring path = make_file("rec.bin", "r");
  FileHandleRecord* record = nullptr;
  ASSERT_EQ(OpenFile(path.c_str(), kOpenRead, &record), 0u);
  const HANDLE device = GetUsnTrackerDevice();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(GetUsnTrackerDevice(), device) << "one cached handle";
  const int opens = device_->opens();

  const UsnTrackerTarget by_record{nullptr, nullptr, record};
  ASSERT_EQ(UsnTrackerMark(device, &by_record), 0u);
  DWORD answer = 0;
  ASSERT_EQ(UsnTrackerQuery(device, &by_record, &answer), 0u);
  EXPECT_EQ(answer, usn_tracker_device::k_unchanged);
  EXPECT_EQ(device_->opens(), opens) << "the caller's device handle serves the requests";
  EXPECT_EQ(device_->requests().back().handle, record->handle);

  // Failures of the device come back as they are, with an answer of 0.
  device_->fail(kUsnQueryByHandle, ERROR_NOT_READY);
  answer = 5;
  EXPECT_EQ(UsnTrackerQuery(device, &by_record, &answer), static_cast<DWORD>(ERROR_NOT_READY));
  EXPECT_EQ(answer, 0u);

  record->flags |= 0x2;
  EXPECT_EQ(UsnTrackerMark(device, &by_record), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(UsnTrackerMark(device, nullptr), 160u);
  const UsnTrackerTarget empty{};
  EXPECT_EQ(UsnTrackerMark(device, &empty), 160u);
  const UsnTrackerTarget nowhere{L"relative\\missing.bin"};
  EXPECT_EQ(UsnTrackerMark(device, &nowhere), static_cast<DWORD>(ERROR_INVALID_DATA))
      << "neither open nor translatable";
  CloseFile(record);
}

class NoTracker : public testing::root_files_test {};

TEST_F(NoTracker, AMissingDeviceIsRememberedUntilTheBaseLibraryRestarts) {
  const std::wstring path = make_file("x.bin", "x");
  const UsnTrackerTarget target{path.c_str()};
  EXPECT_EQ(UsnTrackerMark(nullptr, &target), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetUsnTrackerDevice(), nullptr);
  auto device = std::make_shared<usn_tracker_device>();
  plx::platform::register_device(L"USNTracker", device);
  EXPECT_EQ(GetUsnTrackerDevice(), nullptr) << "the failed open is remembered";
  EXPECT_EQ(UsnTrackerMark(nullptr, &target), 0u) << "requests open their own handle";

  ASSERT_EQ(InitBaseLibrary(0), 0u);
  ASSERT_EQ(InitBaseLibrary(1), 0u);
  EXPECT_NE(GetUsnTrackerDevice(), nullptr);
}

// The device of another brand carries its prefix.
class XalTracker : public testing::root_files_test {
 protected:
  void before_levels() override {
    make_file("Program Files/Xal/xalsetup.exe", "image");
    ::setenv("DORAD_IMAGE_PATH", "C:\\Program Files\\Xal\\xalsetup.exe", 1);
    detail::forget_brand();
    plx::platform::register_device(L"xalUSNTracker", std::make_shared<usn_tracker_device>());
  }
  void TearDown() override {
    ::unsetenv("DORAD_IMAGE_PATH");
    detail::forget_brand();
    testing::root_files_test::TearDown();
  }
};

TEST_F(XalTracker, OpensTheBrandedDevice) {
  ASSERT_EQ(BrandIndex(), 1);
  EXPECT_NE(GetUsnTrackerDevice(), nullptr);
}

}  // namespace
}  // namespace plx::root
