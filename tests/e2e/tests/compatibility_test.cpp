// The compatibility checks before a silent installation, through the real programs: a consumer edition on a
// Windows server stops with the blocking issue and installs nothing; told to skip the system checks, the same
// installation goes through.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <json/json.h>

#include "system/registry/registry_functions.h"
#include "tests/e2e/road_fixture.h"

namespace plx::e2e {
namespace {

class Compatibility : public Road {
 protected:
  // The machine now pretends to be a Windows server: its profile, read by every program started after this.
  void MakeServer() const {
    const std::filesystem::path profile = machine().root() / "machine.json";
    Json::Value document;
    {
      std::ifstream in(profile);
      in >> document;
    }
    document["windows"]["product_type"] = 3;
    std::ofstream out(profile, std::ios::trunc);
    out << document;
  }
};

TEST_F(Compatibility, AConsumerEditionOnAServerStopsBlockedUnlessTheChecksAreSkipped) {
  StartServer();
  ASSERT_TRUE(MakeRelease());
  MakeServer();
  EXPECT_EQ(Install(), 0xA104u) << EngineLog();
  const std::string log = EngineLog();
  EXPECT_NE(log.find("Some blocking issues were found during the silent installation:"), std::string::npos) << log;
  EXPECT_NE(log.find("CI_SOS - Installing edition 1"), std::string::npos) << log;
  EXPECT_EQ(ProductFiles(), std::vector<std::string>{});
  std::wstring name;
  EXPECT_FALSE(registry::get_string(HKEY_LOCAL_MACHINE, L"SOFTWARE\\DoradRelease", L"Name", name));

  NewMachine();
  MakeServer();
  ASSERT_EQ(Run(std::wstring(kSilentSfx) + L" /ssch", false), 0u) << EngineLog();
  EXPECT_EQ(Differences("install"), "") << EngineLog();
}

}  // namespace
}  // namespace plx::e2e
