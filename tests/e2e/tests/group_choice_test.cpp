// Group choices on the road: a group that nothing depends on, unticked by a change, stays out through the
// next update (the release has ten program groups, so the update merges the recorded selection), and its
// file is gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/road_fixture.h"

namespace plx::e2e {
namespace {

TEST_F(Road, AnUntickedGroupWithoutADependencyStaysOutThroughTheNextUpdate) {
  StartServer();
  ASSERT_TRUE(MakeRelease());
  ASSERT_EQ(Install(), 0u) << EngineLog();
  const std::filesystem::path file = machine().host_c("Program Files/Dorad Software/Dorad/opt_c.txt");
  ASSERT_TRUE(std::filesystem::exists(file)) << "the defaults select it";
  EXPECT_EQ(SetupIniValue(L"parts.program.groups", L"qis_opt_c"), L"1");
  LinkSetupPrograms();

  ChooseGroups("qis_opt_c=0\r\n");
  ASSERT_EQ(Run(L"/instop:change", true), 0u) << EngineLog();
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(SetupIniValue(L"parts.program.groups", L"qis_opt_c"), L"0");

  ASSERT_EQ(Run(L"/instop:update_program", true), 0u) << EngineLog();
  EXPECT_EQ(SetupIniValue(L"parts.program.current", L"version"), std::to_wstring(0x190307D1));
  EXPECT_FALSE(std::filesystem::exists(file)) << EngineLog();
  EXPECT_EQ(SetupIniValue(L"parts.program.groups", L"qis_opt_c"), L"0");
  // The update merged the recorded selection: the other choices of the installation stand too.
  EXPECT_EQ(SetupIniValue(L"parts.program.groups", L"qis_opt_a"), L"1");
  EXPECT_EQ(SetupIniValue(L"parts.program.groups", L"qis_opt_b"), L"0");
  EXPECT_EQ(EngineLog().find("there are few components in product state"), std::string::npos);
}

}  // namespace
}  // namespace plx::e2e
