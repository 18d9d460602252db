// An administrator's logon runs the RunOnce values: deleted before the command starts, "!" names after it
// ended, and in Safe Mode only "*" names.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/machine/sessions/logon.h"
#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "tests/support/machine_fixture.h"

namespace {

constexpr const wchar_t* kRunOnce = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

void set_value(const std::wstring& name, const std::wstring& command) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRunOnce, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                           static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

bool value_present(const std::wstring& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunOnce, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  const bool present = RegQueryValueExW(key, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(key);
  return present;
}

bool reported(const plx::platform::logon_report& report, const std::wstring& line) {
  return std::find(report.run_once.begin(), report.run_once.end(), line) != report.run_once.end();
}

class Logon : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    plx::testing::install_peer(machine().host_c("Test/probe.exe"), "run_once_probe");
    set_value(L"Plain", L"C:\\Test\\probe.exe Plain");
    set_value(L"!After", L"C:\\Test\\probe.exe !After");
    set_value(L"*Safe", L"C:\\Test\\probe.exe *Safe");
  }
};

TEST_F(Logon, RunsEveryValueDeletingItBeforeOrAfterItsCommand) {
  const plx::platform::logon_report report = plx::platform::logon_machine();
  EXPECT_TRUE(report.ok);
  ASSERT_EQ(report.run_once.size(), 3u);
  EXPECT_TRUE(reported(report, L"HKLM\\Plain: C:\\Test\\probe.exe Plain => exit code 0")) << "deleted first";
  EXPECT_TRUE(reported(report, L"HKLM\\!After: C:\\Test\\probe.exe !After => exit code 1")) << "kept while it ran";
  EXPECT_TRUE(reported(report, L"HKLM\\*Safe: C:\\Test\\probe.exe *Safe => exit code 0"));
  for (const wchar_t* name : {L"Plain", L"!After", L"*Safe"}) EXPECT_FALSE(value_present(name)) << name;
  EXPECT_TRUE(plx::platform::logon_machine().run_once.empty()) << "each runs once";
}

TEST_F(Logon, AMissingProgramIsReportedAndItsValueIsGone) {
  set_value(L"Repair", L"\"C:\\Missing\\mervik.exe\" /instop:repair /wait");
  const plx::platform::logon_report report = plx::platform::logon_machine();
  EXPECT_FALSE(report.ok);
  EXPECT_EQ(std::count_if(report.run_once.begin(), report.run_once.end(),
                          [](const std::wstring& line) {
                            return line.starts_with(L"HKLM\\Repair: ") && line.find(L"=> not started: ") != line.npos;
                          }),
            1);
  EXPECT_FALSE(value_present(L"Repair"));
}

class SafeModeLogon : public Logon {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.safe_mode = 1;
    return p;
  }
};

TEST_F(SafeModeLogon, RunsOnlyTheStarredValues) {
  const plx::platform::logon_report report = plx::platform::logon_machine();
  ASSERT_EQ(report.run_once.size(), 1u);
  EXPECT_EQ(report.run_once[0], L"HKLM\\*Safe: C:\\Test\\probe.exe *Safe => exit code 0");
  EXPECT_FALSE(value_present(L"*Safe"));
  EXPECT_TRUE(value_present(L"Plain")) << "left for a normal logon";
  EXPECT_TRUE(value_present(L"!After"));
}

}  // namespace
