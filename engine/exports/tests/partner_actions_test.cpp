// The actions that call into software outside this system, against doubles of it: the start of the antivirus
// protection through the service connector, and the partner kit's uninstall of the product's applications.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/exports/custom_actions.h"
#include "engine/exports/maker_registrations.h"
#include "engine/exports/partner_kit.h"
#include "services/connector/dorad_connector.h"
#include "settings/product_paths/product_paths.h"
#include "system/registry/registry_functions.h"
#include "tests/support/machine_fixture.h"

namespace {

struct Record {
  std::vector<std::wstring> created;  // "<read-only>|<read-write>|<kind>"
  int starts = 0;
  int destroyed = 0;
};

class ConnectorDouble : public plx::services::DoradConnector {
 public:
  ConnectorDouble(Record& record, bool offers_entry) : record_(record), offers_entry_(offers_entry) {}
  ~ConnectorDouble() override { ++record_.destroyed; }
  void SetCurrentTask(std::int32_t, std::int32_t, std::int32_t) override {}
  bool ReportTaskProgress(const plx::services::TaskStatus&) override { return true; }
  StartShieldsEntry GetStartShieldsEntry() override {
    if (!offers_entry_) return {};
    return [this] { ++record_.starts; };
  }

 private:
  Record& record_;
  bool offers_entry_;
};

class StartShields : public plx::testing::machine_test {
 protected:
  void TearDown() override {
    plx::services::DoradConnector::SetFactory(nullptr);
    machine_test::TearDown();
  }
  void Connect(bool connects, bool offers_entry) {
    plx::services::DoradConnector::SetFactory(
        [this, connects, offers_entry](const std::wstring& ro, const std::wstring& rw,
                                       int kind) -> std::unique_ptr<plx::services::DoradConnector> {
          record_.created.push_back(ro + L"|" + rw + L"|" + std::to_wstring(kind));
          if (!connects) return nullptr;
          return std::make_unique<ConnectorDouble>(record_, offers_entry);
        });
  }
  static void Install() {
    const std::wstring& key = ProductRegistrySubkey();
    for (const auto& [name, value] : {std::pair{L"ProgramFolder", L"C:\\P"}, std::pair{L"DataFolder", L"C:\\D"}}) {
      ASSERT_TRUE(plx::registry::set_string_w(HKEY_LOCAL_MACHINE, key.c_str(), name, value, REG_SZ, KEY_WOW64_64KEY));
    }
  }
  Record record_;
};

TEST_F(StartShields, TheEntryIsCalledThroughTheProductsConnectorOnlyWhenOffered) {
  const struct {
    const char* name;
    bool installed, connects, offers_entry;
    std::size_t created;
    int starts, destroyed;
  } cases[] = {
      {"not installed", false, true, true, 0, 0, 0},
      {"no connection", true, false, true, 1, 0, 0},
      {"no entry", true, true, false, 1, 0, 1},
      {"started", true, true, true, 1, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    record_ = {};
    if (c.installed) Install();
    Connect(c.connects, c.offers_entry);
    plx::mervik::exports::AcsStartShields(nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(record_.created.size(), c.created);
    if (!record_.created.empty()) {
      EXPECT_EQ(record_.created[0], L"C:\\P|C:\\D|3");
    }
    EXPECT_EQ(record_.starts, c.starts);
    EXPECT_EQ(record_.destroyed, c.destroyed) << "released";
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
