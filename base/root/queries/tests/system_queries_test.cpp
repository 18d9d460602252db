#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "base/root/queries/system_queries.h"
#include "platform/services/devices/devices.h"
#include "platform/machine/environment/environment.h"
#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "tests/support/machine_fixture.h"

namespace {

class SystemQueries : public plx::testing::machine_test {};

TEST_F(SystemQueries, OpensDevicesByName) {
  plx::platform::register_device(L"plxSP", std::make_shared<plx::platform::scripted_device>());
  HANDLE device = nullptr;
  ASSERT_EQ(plx::root::OpenDevice(&device, L"plxSP"), ERROR_SUCCESS);
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  CloseHandle(device);

  EXPECT_EQ(plx::root::OpenDevice(&device, L"NoSuchDevice"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(device, INVALID_HANDLE_VALUE);
  // 4 characters of prefix and 187 of name fit; one more does not.
  plx::platform::register_device(std::wstring(187, L'd'), std::make_shared<plx::platform::scripted_device>());
  ASSERT_EQ(plx::root::OpenDevice(&device, std::wstring(187, L'd').c_str()), ERROR_SUCCESS);
  CloseHandle(device);
  EXPECT_EQ(plx::root::OpenDevice(&device, std::wstring(188, L'd').c_str()), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(plx::root::OpenDevice(nullptr, L"plxSP"), 160u);
  EXPECT_EQ(plx::root::OpenDevice(&device, nullptr), 160u);
}

TEST_F(SystemQueries, EnvironmentValuesOfAnyLength) {
  const std::wstring long_value(1000, L'v');
  ASSERT_TRUE(SetEnvironmentVariableW(L"PLX_LONG", long_value.c_str()));
  ASSERT_TRUE(SetEnvironmentVariableW(L"PLX_SHORT", L"C:\\Windows \U0001F600"));
  const std::wstring exact(259, L'e');  // with its terminator exactly the first buffer
  ASSERT_TRUE(SetEnvironmentVariableW(L"PLX_EXACT", exact.c_str()));
  ASSERT_TRUE(SetEnvironmentVariableW(L"PLX_EMPTY", L""));
  std::wstring value = L"stale";
  ASSERT_EQ(plx::root::GetEnvironmentVariableText(L"PLX_LONG", value), ERROR_SUCCESS);
  EXPECT_EQ(value, long_value);
  ASSERT_EQ(plx::root::GetEnvironmentVariableText(L"PLX_SHORT", value), ERROR_SUCCESS);
  EXPECT_EQ(value, L"C:\\Windows \U0001F600");
  ASSERT_EQ(plx::root::GetEnvironmentVariableText(L"PLX_EXACT", value), ERROR_SUCCESS);
  EXPECT_EQ(value, exact);
  ASSERT_EQ(plx::root::GetEnvironmentVariableText(L"PLX_EMPTY", value), ERROR_SUCCESS);
  EXPECT_EQ(value, L"");
  EXPECT_EQ(plx::root::GetEnvironmentVariableText(L"PLX_UNSET", value), ERROR_ENVVAR_NOT_FOUND);
  EXPECT_EQ(plx::root::GetEnvironmentVariableText(L"", value), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(plx::root::GetEnvironmentVariableText(nullptr, value), ERROR_INVALID_PARAMETER);
}

TEST_F(SystemQueries, IntegersInIniFiles) {
  const wchar_t* file = L"C:\\ProgramData\\stats.ini";
  ASSERT_TRUE(plx::root::WriteIniInteger(L"Stats", L"Runs", 42, file));
  ASSERT_TRUE(plx::root::WriteIniInteger(L"Stats", L"Delta", -7, file));
  ASSERT_TRUE(plx::root::WriteIniInteger(L"Stats", L"Runs", 2147483647, file));
  std::ifstream in(machine().host_c("ProgramData/stats.ini"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[Stats]\r\nRuns=2147483647\r\nDelta=-7\r\n");
  EXPECT_FALSE(plx::root::WriteIniInteger(L"Stats", L"Runs", 1, L"C:\\NoSuchFolder\\stats.ini"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

}  // namespace
