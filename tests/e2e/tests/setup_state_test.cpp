// The setup state on the road: a fresh installation from the stub's command line records a usable state
// (product, edition, program part) with its registry copy, and command-line values that name no number in
// range or no known edition reach neither setup.ini nor its copy through an update.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "packages/setup_state/setup_ini/setup_ini_backup.h"
#include "packages/tests/test_files.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "tests/e2e/road_fixture.h"

namespace plx::e2e {
namespace {

class SetupState : public Road {
 protected:
  // setup.ini's bytes and its registry copy's.
  std::vector<std::uint8_t> SetupIni() const {
    return mervik::test::FileBytes(product_places().setup + L"\\setup.ini");
  }
  std::vector<std::uint8_t> RegistryCopy() const {
    DWORD size = 0;
    const std::wstring key_path = product_places().product_key;
    const wchar_t* key = key_path.c_str();
    const DWORD flags = RRF_RT_REG_BINARY | RRF_SUBKEY_WOW6464KEY;
    const wchar_t* value = mervik::kSetupIniBackupValue;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, value, flags, nullptr, nullptr, &size) != ERROR_SUCCESS) return {};
    std::vector<std::uint8_t> bytes(size);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, value, flags, nullptr, bytes.data(), &size) != ERROR_SUCCESS) return {};
    bytes.resize(size);
    return bytes;
  }
  void ExpectRecordedIdentity(const std::wstring& version) {
    EXPECT_EQ(SetupIniValue(L"Common", L"ProductId"), L"qis");
    EXPECT_EQ(SetupIniValue(L"Common", L"Edition"), L"1");
    EXPECT_EQ(SetupIniValue(L"parts.program.current", L"version"), version);
    EXPECT_FALSE(SetupIni().empty());
    EXPECT_EQ(RegistryCopy(), SetupIni()) << "the registry copy is the file's last usable state";
  }
};

TEST_F(SetupState, AFreshInstallationRecordsAUsableStateWithItsRegistryCopy) {
  StartServer();
  ASSERT_TRUE(MakeRelease());
  ASSERT_EQ(Install(), 0u) << EngineLog();
  ExpectRecordedIdentity(std::to_wstring(0x190307D0));
  const std::string log = EngineLog();
  EXPECT_EQ(log.find("Unable to retrieve the (requested) program edition!"), std::string::npos) << log;
}

TEST_F(SetupState, ValuesThatAreNoNumberInRangeOrNoKnownEditionAreNeverStored) {
  StartServer();
  ASSERT_TRUE(MakeRelease());
  const wchar_t* const options[] = {
      L"/edition:abc /langid:70000 /session_id:-3",
      L"/edition:99999999999 /language:0",
      L"/edition:4",
  };
  bool first = true;
  for (const wchar_t* option : options) {
    SCOPED_TRACE(platform::to_utf8(option));
    if (!first) {
      NewMachine();
      ASSERT_TRUE(Unpack());
    }
    first = false;
    ASSERT_EQ(Install(), 0u) << EngineLog();
    LinkSetupPrograms();
    ASSERT_EQ(Run(std::wstring(L"/instop:update_program ") + option, true), 0u) << EngineLog();
    ExpectRecordedIdentity(std::to_wstring(0x190307D1));
    // The next run finds the state it left.
    ASSERT_EQ(Run(L"/instop:update_program", true), 0u) << EngineLog();
    ExpectRecordedIdentity(std::to_wstring(0x190307D1));
    EXPECT_EQ(Differences("update"), "") << EngineLog();
  }
}

}  // namespace
}  // namespace plx::e2e
