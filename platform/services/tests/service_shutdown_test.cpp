// The service control manager while the session is ending.
#include <gtest/gtest.h>

#include "platform/services/service_manager/services.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/token_privileges.h"

namespace {

class ServiceShutdown : public plx::testing::machine_test {};

TEST_F(ServiceShutdown, ManagerAndServicesAnswerShutdownInProgress) {
  SC_HANDLE before = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  ASSERT_NE(before, nullptr);
  plx::testing::set_process_privilege(SE_SHUTDOWN_NAME, true);
  wchar_t message[] = L"Updating";
  ASSERT_EQ(InitiateShutdownW(nullptr, message, 30, SHUTDOWN_RESTART | SHUTDOWN_FORCE_OTHERS, 0), ERROR_SUCCESS);
  ASSERT_NE(GetSystemMetrics(SM_SHUTTINGDOWN), 0);

  EXPECT_EQ(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHUTDOWN_IN_PROGRESS));
  EXPECT_EQ(OpenServiceW(before, L"EventLog", SERVICE_QUERY_STATUS), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHUTDOWN_IN_PROGRESS));
  CloseServiceHandle(before);
}

}  // namespace
