// The system DPI, each case in a fresh peer process (the value is resolved once per process): user32's
// GetDpiForSystem where the profile's Windows has it, never range-checked; else the screen's LOGPIXELSX,
// from 48 to 480, and 96 with a warning outside.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/machine_fixture.h"
#include "tests/support/program_output.h"

namespace {

struct dpi_case {
  DWORD build;            // 9600: Windows 8.1, without GetDpiForSystem
  int profile_dpi;
  unsigned expected;
  bool warned;
};

TEST(WindowUtilsTest, TheSystemDpiComesFromGetDpiForSystemOrTheCheckedScreenDpi) {
  const dpi_case cases[] = {
      {19045, 144, 144, false}, {19045, 47, 47, false}, {19045, 481, 481, false},
      {9600, 47, 96, true},     {9600, 481, 96, true},  {9600, 48, 48, false},
      {9600, 480, 480, false},  {9600, 120, 120, false},
  };
  for (const dpi_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "build " << c.build << ", profile dpi " << c.profile_dpi);
    plx::platform::machine_profile profile =
        c.build == 9600 ? plx::testing::windows_version(6, 3, 9600) : plx::testing::windows_version(10, 0, c.build);
    profile.document["display"]["dpi"] = c.profile_dpi;
    plx::testing::temp_machine machine(profile);
    plx::testing::install_peer(machine.host_c("Program Files/Test/dpi_peer.exe"), "dpi_peer");
    const plx::testing::program_output run =
        plx::testing::run_program(L"\"C:\\Program Files\\Test\\dpi_peer.exe\"");
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exit_code, 0u) << run.text;
    const std::string expected = std::to_string(c.expected);
    EXPECT_NE(run.text.find("dpi " + expected + " " + expected + "\n"), std::string::npos) << run.text;
    const std::string warning = "log warning common_ui Suspicious DPI value " + std::to_string(c.profile_dpi) +
                                " detected, using default";
    EXPECT_EQ(run.text.find(warning) != std::string::npos, c.warned) << run.text;
    EXPECT_EQ(run.text.find("log "), c.warned ? run.text.find(warning) : std::string::npos)
        << "no other log line: " << run.text;
  }
}

}  // namespace
