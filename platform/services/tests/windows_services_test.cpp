// Windows's own Base Filtering Engine service and Filter Manager driver on every new machine, and the
// profile's fault that denies opening a service.
#include <gtest/gtest.h>

#include "platform/boot/boot.h"
#include "platform/services/tests/service_test_support.h"

namespace plx::testing {
namespace {

class WindowsServices : public Services {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = service_profile();
    p.document["faults"]["service_open_denied"].append("bfe");
    return p;
  }
};

TEST_F(Services, BfeAndFilterManagerAreRegisteredAsWindowsHasThemAndRunFromTheStart) {
  EXPECT_EQ(registry_dword(L"BFE", L"Type"), static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
  EXPECT_EQ(registry_dword(L"BFE", L"Start"), static_cast<DWORD>(SERVICE_AUTO_START));
  EXPECT_EQ(registry_dword(L"FltMgr", L"Type"), static_cast<DWORD>(SERVICE_FILE_SYSTEM_DRIVER));
  EXPECT_EQ(registry_dword(L"FltMgr", L"Start"), static_cast<DWORD>(SERVICE_BOOT_START));
  EXPECT_EQ(state_by_name(L"BFE"), static_cast<DWORD>(SERVICE_RUNNING));
  EXPECT_EQ(state_by_name(L"FltMgr"), static_cast<DWORD>(SERVICE_RUNNING));
}

TEST_F(Services, AStoppedBfeRunsAgainAfterARestartAndADeletedFilterManagerIsGone) {
  SC_HANDLE bfe = OpenServiceW(manager_, L"BFE", SERVICE_STOP | SERVICE_QUERY_STATUS);
  ASSERT_NE(bfe, nullptr) << GetLastError();
  SERVICE_STATUS status{};
  ASSERT_TRUE(ControlService(bfe, SERVICE_CONTROL_STOP, &status)) << GetLastError();
  EXPECT_TRUE(reaches(bfe, SERVICE_STOPPED));
  CloseServiceHandle(bfe);
  SC_HANDLE fltmgr = OpenServiceW(manager_, L"FltMgr", DELETE);
  ASSERT_NE(fltmgr, nullptr) << GetLastError();
  ASSERT_TRUE(DeleteService(fltmgr)) << GetLastError();
  CloseServiceHandle(fltmgr);
  EXPECT_EQ(state_by_name(L"BFE"), static_cast<DWORD>(SERVICE_STOPPED));

  CloseServiceHandle(manager_);
  plx::platform::restart_machine();
  manager_ = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(manager_, nullptr);
  EXPECT_EQ(state_by_name(L"BFE"), static_cast<DWORD>(SERVICE_RUNNING));
  EXPECT_EQ(OpenServiceW(manager_, L"FltMgr", SERVICE_QUERY_STATUS), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
  EXPECT_FALSE(key_exists(L"FltMgr"));
}

TEST_F(WindowsServices, TheProfileDeniesOpeningTheServicesItNames) {
  EXPECT_EQ(OpenServiceW(manager_, L"BFE", SERVICE_QUERY_STATUS), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  SC_HANDLE fltmgr = OpenServiceW(manager_, L"FltMgr", SERVICE_QUERY_STATUS);
  EXPECT_NE(fltmgr, nullptr) << GetLastError();
  CloseServiceHandle(fltmgr);
  EXPECT_EQ(OpenServiceW(manager_, L"NoSuchService", SERVICE_QUERY_STATUS), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
}

}  // namespace
}  // namespace plx::testing
