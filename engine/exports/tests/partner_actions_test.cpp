// The actions that call into software outside this system: the start of the antivirus protection through
// the service connector against the product's service stand-in, and the partner kit's uninstall of the
// product's applications against its double.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/exports/custom_actions.h"
#include "engine/exports/maker_registrations.h"
#include "engine/exports/partner_kit.h"
#include "products/identity/this_product.h"
#include "services/connector/dorad_connector.h"
#include "settings/product_paths/product_paths.h"
#include "system/registry/registry_functions.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/peers/product_service_machine.h"

namespace {

// The product's service stand-in with its client library in the program folder C:\P.
class StartShields : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    service_.emplace();
    service_->install(plx::branding::GetThisLegacyVavovoravName());
    service_->install_libraries("P");
  }
  void TearDown() override {
    service_.reset();
    machine_test::TearDown();
  }
  static void Install() {
    const std::wstring& key = ProductRegistrySubkey();
    for (const auto& [name, value] : {std::pair{L"ProgramFolder", L"C:\\P"}, std::pair{L"DataFolder", L"C:\\D"}}) {
      ASSERT_TRUE(plx::registry::set_string_w(HKEY_LOCAL_MACHINE, key.c_str(), name, value, REG_SZ, KEY_WOW64_64KEY));
    }
  }
  std::optional<plx::testing::product_service> service_;
};

TEST_F(StartShields, TheEntryIsCalledThroughTheProductsConnectorOnlyWhenOffered) {
  const std::string bind = "PxsmRpcCreateBinding\t0\t0\t0\tlocalhost";
  const std::string shields = "PxsmRpcStartShields\t0\t0\t0\t";
  const std::string destroy = "PxsmRpcDestroyBinding\t0\t0\t0\t";
  const struct {
    const char* name;
    bool installed;
    const char* script;
    const char* plan;
    std::vector<std::string> calls;  // the client library's, at the service
  } cases[] = {
      {"not installed", false, "", "", {}},
      {"no connection", true, "answer PxsmRpcCreateBinding 0\n", "", {bind}},
      {"no entry", true, "", "without PxsmRpcStartShields\n", {bind, destroy}},
      {"started", true, "", "", {bind, shields, destroy}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service_->stop();
    service_->forget_record();
    service_->script(c.script);
    service_->plan(c.plan);
    service_->start();
    if (c.installed) Install();
    plx::mervik::exports::AcsStartShields(nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(service_->lines("library"), c.calls);
    EXPECT_FALSE(plx::services::DoradConnector::Release()) << "released";
  }
}

// Only on a machine with the partner's agent service: the four applications in their order, with the vendor.
TEST(PartnerKit, TheFourApplicationsAreReportedOnlyWhenTheAgentServiceExists) {
  plx::testing::temp_machine machine;
  std::vector<std::wstring> calls;
  plx::mervik::exports::SetPartnerKitUninstall(
      [&](const std::wstring& vendor, const std::wstring& application) { calls.push_back(vendor + L"|" + application); });
  plx::mervik::exports::AcsUninstallAbsolute(nullptr, nullptr, nullptr, 0);
  EXPECT_TRUE(calls.empty()) << "no agent service";
  // A value elsewhere under Services does not count; the key itself does, with no value in it.
  ASSERT_TRUE(plx::registry::create_key(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\Rpcnetx"));
  plx::mervik::exports::AcsUninstallAbsolute(nullptr, nullptr, nullptr, 0);
  EXPECT_TRUE(calls.empty());
  ASSERT_TRUE(plx::registry::create_key(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\Rpcnet"));
  plx::mervik::exports::AcsUninstallAbsolute(nullptr, nullptr, nullptr, 0);
  std::vector<std::wstring> expected;
  for (const wchar_t* application : plx::mervik::exports::kPartnerApplicationIds) {
    expected.push_back(std::wstring(plx::mervik::exports::kPartnerVendorId) + L"|" + application);
  }
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(calls.size(), 4u);
  plx::mervik::exports::SetPartnerKitUninstall(nullptr);
}

}  // namespace
