// The self-protection driver on the road: the installation's service action runs inside the window the
// engine opens at the driver (its first control before the action, its second after it), also when the
// action fails. The road's profile scripts the driver's device, which lists every control in devices.log.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <json/json.h>

#include "platform/services/service_manager/services.h"
#include "platform/windows.h"
#include "tests/e2e/road_fixture.h"

namespace plx::e2e {
namespace {

constexpr DWORD kWindowOpens = 0xB2D600AC;
constexpr DWORD kWindowCloses = 0xB2D600B0;
constexpr wchar_t kService[] = L"dorad! Vavovorav";

class SelfProtection : public Road {
 protected:
  // The window's controls that reached the self-protection device, in order.
  std::vector<DWORD> WindowControls() const {
    std::vector<DWORD> codes;
    std::ifstream log(machine().root() / "devices.log");
    for (std::string text; std::getline(log, text);) {
      Json::Value call;
      std::istringstream(text) >> call;
      const DWORD code = call["code"].asUInt();
      if (call["device"].asString() == "plxSP" && (code == kWindowOpens || code == kWindowCloses)) {
        codes.push_back(code);
      }
    }
    return codes;
  }
};

TEST_F(SelfProtection, TheInstallationsServiceActionRunsInsideTheDriversWindowAlsoWhenItFails) {
  StartServer();
  ASSERT_TRUE(MakeRelease());
  ASSERT_EQ(Install(), 0u) << EngineLog();
  EXPECT_TRUE(ServiceRunning());
  // The service's installation is the one service action of an installation (its start is none).
  EXPECT_EQ(WindowControls(), (std::vector<DWORD>{kWindowOpens, kWindowCloses}));

  // A service of that name marked for deletion, held open here, refuses its new configuration (1072).
  NewMachine();
  const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(manager, nullptr);
  const SC_HANDLE held = CreateServiceW(manager, kService, kService, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                        SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, L"C:\\Windows\\none.exe", nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(held, nullptr);
  ASSERT_TRUE(DeleteService(held));
  Install();  // the failed action is not important to the installation
  EXPECT_NE(EngineLog().find("ServiceInstall: Service dorad! Vavovorav could not be updated."), std::string::npos)
      << EngineLog();
  EXPECT_EQ(WindowControls(), (std::vector<DWORD>{kWindowOpens, kWindowCloses}));
  CloseServiceHandle(held);
  CloseServiceHandle(manager);
}

}  // namespace
}  // namespace plx::e2e
