#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "base/root/objects/shared_objects.h"
#include "base/root/objects/tests/handler_device.h"
#include "platform/services/devices/devices.h"
#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "platform/processes/processes.h"
#include "platform/security/security_descriptors.h"
#include "tests/support/machine_fixture.h"

namespace plx::root {
namespace {

constexpr DWORD kEventAccess = 0x1F0003;

class shared_objects_test : public testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    detail::reset_shared_objects();
  }
  void TearDown() override {
    detail::reset_shared_objects();
    machine_test::TearDown();
  }
};

TEST_F(shared_objects_test, NamesFromTableAndPattern) {
  EXPECT_EQ(detail::shared_object_table_size(), 89u);
  EXPECT_EQ(SharedObjectName(0x4007D, true), L"Global\\PlxSharedObj_0004007D");
  EXPECT_EQ(SharedObjectName(0x2FFFF, false), L"PlxSharedObj_0002FFFF");
  EXPECT_EQ(SharedObjectName(0x40020, false), std::wstring(detail::shared_object_table_name(0x40020)));
  EXPECT_EQ(detail::shared_object_table_name(0x4007D), nullptr);
  const auto names = SelfProtectionDeviceNames();
  EXPECT_EQ(names.handler, L"\\\\.\\plxSP_Handler");
  EXPECT_EQ(names.open, L"\\\\.\\PLXSP_Open");
  EXPECT_EQ(names.protection, L"\\\\.\\PLXSP");
}

TEST_F(shared_objects_test, IdentifiersOutsideTheirKindAreRefused) {
  struct row {
    bool mutex;
    DWORD identifier;
  };
  for (const row r : {row{false, 0x30004}, row{false, 0x20001}, row{false, 0x50000}, row{true, 0x40001},
                      row{true, 0x10002}}) {
    SetLastError(0);
    HANDLE h = r.mutex ? CreateSharedMutex(nullptr, r.identifier, FALSE, FALSE, MUTEX_ALL_ACCESS)
                       : CreateSharedEvent(nullptr, r.identifier, FALSE, 0, kEventAccess);
    EXPECT_EQ(h, nullptr) << std::hex << r.identifier;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATATYPE)) << std::hex << r.identifier;
  }
  EXPECT_EQ(OpenSharedEvent(kEventAccess, FALSE, 0x30004, FALSE), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATATYPE));
}

TEST_F(shared_objects_test, WithoutDriverObjectsAreCreatedByName) {
  HANDLE first = CreateSharedEvent(nullptr, 0x4007D, TRUE, kSharedEventManualReset, kEventAccess);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  HANDLE second = CreateSharedEvent(nullptr, 0x4007D, TRUE, kSharedEventManualReset, kEventAccess);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

  // The same kernel object, reachable under the built name.
  HANDLE by_name = OpenEventW(kEventAccess, FALSE, L"Global\\PlxSharedObj_0004007D");
  ASSERT_NE(by_name, nullptr);
  ASSERT_TRUE(SetEvent(first));
  EXPECT_EQ(WaitForSingleObject(by_name, 0), WAIT_OBJECT_0);
  HANDLE opened = OpenSharedEvent(kEventAccess, FALSE, 0x4007D, TRUE);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_OBJECT_0);  // manual reset: still signalled

  EXPECT_EQ(OpenSharedEvent(kEventAccess, FALSE, 0x40076, FALSE), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  HANDLE mutex = CreateSharedMutex(nullptr, 0x20009, FALSE, TRUE, MUTEX_ALL_ACCESS);
  ASSERT_NE(mutex, nullptr);
  EXPECT_TRUE(ReleaseMutex(mutex));  // created owned
  EXPECT_EQ(QuerySelfProtectionState(GetCurrentProcessId()), 1u);
  EXPECT_EQ(SelfProtectionOpenDevice(), nullptr);
  for (HANDLE h : {first, second, by_name, opened, mutex}) CloseHandle(h);
}

TEST_F(shared_objects_test, ThroughTheDriver) {
  auto handler = std::make_shared<handler_device>();
  platform::register_device(L"plxSP_Handler", handler);

  HANDLE first = CreateSharedEvent(nullptr, 0x4007D, TRUE, kSharedEventManualReset | kSharedEventInitiallySignalled,
                                   kEventAccess);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
  HANDLE again = CreateSharedEvent(nullptr, 0x4007D, TRUE, 0, kEventAccess);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  HANDLE opened = OpenSharedEvent(SYNCHRONIZE, TRUE, 0x4007D, FALSE);
  ASSERT_NE(opened, nullptr);

  // Nothing was created under the name of the plain path.
  EXPECT_EQ(OpenEventW(kEventAccess, FALSE, L"Global\\PlxSharedObj_0004007D"), nullptr);

  std::lock_guard guard(handler->lock);
  ASSERT_EQ(handler->requests.size(), 3u);
  const shared_object_request& create = handler->requests[0];
  EXPECT_EQ(create.identifier, 0x4007Du);
  EXPECT_EQ(create.desired_access, kEventAccess);
  EXPECT_EQ(create.global_namespace, 1);
  EXPECT_EQ(create.open_existing, 0);
  EXPECT_EQ(create.initial_owner_or_manual_reset, 1);
  EXPECT_EQ(create.initially_signalled, 1);
  EXPECT_EQ(create.security_descriptor, 0u);
  const shared_object_request& open = handler->requests[2];
  EXPECT_EQ(open.open_existing, 1);
  EXPECT_EQ(open.inheritable, 1);
  EXPECT_EQ(open.global_namespace, 0);
  EXPECT_EQ(open.desired_access, static_cast<std::uint32_t>(SYNCHRONIZE));
  for (HANDLE h : {first, again, opened}) CloseHandle(h);
}

TEST_F(shared_objects_test, DescriptorsReachTheDriverSelfRelative) {
  auto handler = std::make_shared<handler_device>();
  platform::register_device(L"plxSP_Handler", handler);

  PSECURITY_DESCRIPTOR relative = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;GA;;;WD)", SDDL_REVISION_1, &relative,
                                                                   nullptr));
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), relative, TRUE};
  HANDLE a = CreateSharedMutex(&attributes, 0x20030, FALSE, FALSE, MUTEX_ALL_ACCESS);
  ASSERT_NE(a, nullptr);

  SECURITY_DESCRIPTOR absolute;
  ASSERT_TRUE(InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&absolute, TRUE, nullptr, FALSE));
  attributes.lpSecurityDescriptor = &absolute;
  attributes.bInheritHandle = FALSE;
  HANDLE b = CreateSharedMutex(&attributes, 0x20031, FALSE, FALSE, MUTEX_ALL_ACCESS);
  ASSERT_NE(b, nullptr);

  std::lock_guard guard(handler->lock);
  ASSERT_EQ(handler->requests.size(), 2u);
  EXPECT_EQ(handler->requests[0].security_descriptor, reinterpret_cast<std::uintptr_t>(relative));
  EXPECT_EQ(handler->requests[0].descriptor_copied, 0);
  EXPECT_EQ(handler->requests[0].inheritable, 1);
  EXPECT_EQ(handler->requests[1].descriptor_copied, 1);
  EXPECT_EQ(handler->requests[1].inheritable, 0);
  ASSERT_EQ(handler->descriptor_controls.size(), 2u);
  for (SECURITY_DESCRIPTOR_CONTROL control : handler->descriptor_controls) {
    EXPECT_TRUE(control & SE_SELF_RELATIVE);
    EXPECT_TRUE(control & SE_DACL_PRESENT);
  }
  LocalFree(relative);
  CloseHandle(a);
  CloseHandle(b);
}

TEST_F(shared_objects_test, BadDriverReplies) {
  auto handler = std::make_shared<handler_device>();
  handler->reply_size = 8;
  platform::register_device(L"plxSP_Handler", handler);
  EXPECT_EQ(CreateSharedEvent(nullptr, 0x40001, FALSE, 0, kEventAccess), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
}

TEST_F(shared_objects_test, SelfProtectionState) {
  auto open_device = std::make_shared<platform::scripted_device>();
  open_device->answer(kSelfProtectionStateIoctl, {2, 0, 0, 0});
  platform::register_device(L"PLXSP_Open", open_device);
  EXPECT_EQ(QuerySelfProtectionState(1234), 2u);
  const auto calls = open_device->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].input, (std::vector<BYTE>{0xD2, 0x04, 0, 0}));
  EXPECT_NE(SelfProtectionOpenDevice(), nullptr);

  open_device->answer(kSelfProtectionStateIoctl, {2, 0}, ERROR_MORE_DATA);
  EXPECT_EQ(QuerySelfProtectionState(1234), 1u);
  open_device->answer(kSelfProtectionStateIoctl, {}, ERROR_ACCESS_DENIED);
  EXPECT_EQ(QuerySelfProtectionState(1234), 1u);
}

// Only the driver's own "trusted" answer trusts a process; the state query's fallback value does not.
TEST_F(shared_objects_test, TrustOnlyFromTheDriversTrustedAnswer) {
  EXPECT_EQ(QuerySelfProtectionState(1234), 1u);  // no device: the fallback reads like "trusted"
  EXPECT_FALSE(IsTrustedBySelfProtection(1234));
  detail::reset_shared_objects();

  auto open_device = std::make_shared<platform::scripted_device>();
  platform::register_device(L"PLXSP_Open", open_device);
  struct reply {
    std::vector<BYTE> output;
    DWORD error;
    bool trusted;
  };
  const reply replies[] = {
      {{1, 0, 0, 0}, 0, true},
      {{0, 0, 0, 0}, 0, false},
      {{2, 0, 0, 0}, 0, false},
      {{1, 0, 0, 0, 0}, 0, false},             // longer than the answer: the call fails
      {{1, 0}, ERROR_MORE_DATA, false},        // short answer
      {{1, 0, 0, 0}, ERROR_MORE_DATA, false},  // the call reports a failure
      {{}, ERROR_ACCESS_DENIED, false},
  };
  for (const reply& r : replies) {
    open_device->answer(kSelfProtectionStateIoctl, r.output, r.error);
    EXPECT_EQ(IsTrustedBySelfProtection(1234), r.trusted) << r.output.size() << " bytes, error " << r.error;
  }
  const auto calls = open_device->calls();
  ASSERT_EQ(calls.size(), std::size(replies));
  EXPECT_EQ(calls[0].input, (std::vector<BYTE>{0xD2, 0x04, 0, 0}));
}

}  // namespace
}  // namespace plx::root
