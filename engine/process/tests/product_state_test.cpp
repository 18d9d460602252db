#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/files/directories/directories.h"
#include "base/log/tests/recording_logger.h"
#include "engine/process/mervik_process.h"
#include "engine/process/tests/logged_lines.h"
#include "packages/setup_state/setup_ini/setup_ini_backup.h"
#include "packages/tests/test_files.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "settings/product_paths/product_paths.h"
#include "system/registry/registry_functions.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

using testing::Logged;

constexpr const wchar_t* kIni = L"C:\\P\\setup\\setup.ini";

// A run whose setup folder is C:\P\setup, with every log line recorded.
class ProductState : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    log::testing::calls().clear();
    log::testing::process_logger()->threshold = log::level::debug;
    log::testing::process_logger()->file_level = -1;
    files::create_directories(L"C:\\P\\setup");
    process_ = MakeProcess();
  }
  void TearDown() override {
    process_.reset();
    machine_test::TearDown();
  }
  static std::unique_ptr<MervikProcess> MakeProcess() {
    auto process = std::make_unique<MervikProcess>();
    process->state().InitPathSymbols(L"C:\\P", L"C:\\P\\setup", L"");
    return process;
  }
  // A state that can stand for the installed product.
  static void MakeComplete(SetupIni& ini) {
    ini.product_id = L"qis";
    ini.edition = 12;
    ini.parts[L"program"].groups[L"prg_qis"] = 1;
    ini.parts[L"program"].current = {L"program.vpu", 16, 0, {}};
    ini.parts[L"program"].latest = {L"program.vpu", 0x19030000, -1, {}};
  }
  static bool RegistryCopy(std::vector<BYTE>& bytes) {
    DWORD type = 0;
    return registry::query_raw(HKEY_LOCAL_MACHINE, ProductRegistrySubkey().c_str(), kSetupIniBackupValue, bytes,
                               &type, 0) &&
           type == REG_BINARY;
  }
  MervikProcess& process() { return *process_; }

 private:
  std::unique_ptr<MervikProcess> process_;
};

TEST_F(ProductState, AFullSaveWritesTheFileAndItsRegistryCopyAndLoadsBack) {
  MakeComplete(process().setup_state().setup_ini);
  process().setup_state().setup_ini.build_id = L"b-7";
  ASSERT_TRUE(process().SaveProductState(false));
  std::vector<BYTE> copy;
  ASSERT_TRUE(RegistryCopy(copy));
  const std::vector<std::uint8_t> file = test::FileBytes(kIni);
  EXPECT_EQ(std::vector<std::uint8_t>(copy.begin(), copy.end()), file);

  log::testing::calls().clear();
  const auto loaded = MakeProcess();
  ASSERT_TRUE(loaded->LoadProductState());
  EXPECT_EQ(loaded->setup_state().setup_ini.edition, 12);
  EXPECT_EQ(Logged("Loading product state"), 1u);
  EXPECT_EQ(Logged("ProductId = qis", log::level::info), 1u);
  EXPECT_EQ(Logged("Edition = 12"), 1u);
  EXPECT_EQ(Logged("NewEdition = -1"), 0u);
  EXPECT_EQ(Logged("BuildId = b-7", log::level::debug), 1u);
  EXPECT_EQ(Logged("Installed Part info:"), 1u);
  // The reader settles the old program version 16 as the setup state's reader does; the line shows what was read.
  const std::int32_t version = loaded->setup_state().setup_ini.parts[L"program"].current.version;
  EXPECT_EQ(Logged(fmt::format("Part 'program' = 'program.vpu', {} (0x{:08X}), unknown", version,
                               static_cast<std::uint32_t>(version))),
            1u);
  EXPECT_EQ(Logged("Latest Part info:"), 1u);
  EXPECT_EQ(Logged("Part 'program' = 'program.vpu', 419627008 (0x19030000), unknown"), 1u);
  EXPECT_EQ(Logged("Group 'prg_qis' = 1", log::level::debug), 1u);
  EXPECT_EQ(Logged("Debug = 1"), 0u);
  EXPECT_EQ(log::testing::process_logger()->file_level, -1);
}

TEST_F(ProductState, ALoadedDebugFlagOpensTheLogFileToDebugLines) {
  MakeComplete(process().setup_state().setup_ini);
  process().setup_state().setup_ini.debug = true;
  ASSERT_TRUE(process().SaveProductState(false));
  const auto loaded = MakeProcess();
  ASSERT_TRUE(loaded->LoadProductState());
  EXPECT_EQ(log::testing::process_logger()->file_level, 0);
  EXPECT_EQ(Logged("Debug = 1"), 2u);  // after the save and after the load
}

TEST_F(ProductState, APersistentOnlySaveLogsTheBriefLinesAndTouchesNoFile) {
  SetupIni& ini = process().setup_state().setup_ini;
  MakeComplete(ini);
  ini.persistent_guid = L"pg";
  ini.persistent_guid_created = 0;
  ini.uninstall_timestamp = -1;
  ASSERT_TRUE(process().SaveProductState(true));
  EXPECT_EQ(Logged("Saving product state."), 1u);
  EXPECT_EQ(Logged("Persistent Guid = pg, Created = unknown"), 1u);
  EXPECT_EQ(Logged("Last Uninstallation time = unknown"), 1u);
  EXPECT_EQ(Logged("ProductId = qis"), 0u);
  EXPECT_FALSE(files::file_exists(kIni));
  std::vector<BYTE> copy;
  EXPECT_FALSE(RegistryCopy(copy));
}

TEST_F(ProductState, TimesAndVersionsInTheirTextForms) {
  SetupIni& ini = process().setup_state().setup_ini;
  MakeComplete(ini);
  ini.guid = L"g";
  ini.guid_created = 1700000000;  // 22:13:20 UTC; the machine's local time is UTC
  ini.parts[L"program"].current.time = -1;
  ini.parts[L"program"].latest.time = 1700000001;
  process().LogProductState(false);
  EXPECT_EQ(Logged("Guid = g, Created = 22:13:20 14.11.2023"), 1u);
  EXPECT_EQ(Logged("Part 'program' = 'program.vpu', 16 (0x00000010), unknown"), 1u);
  EXPECT_EQ(Logged("Part 'program' = 'program.vpu', 419627008 (0x19030000), 22:13:21 14.11.2023"), 1u);
}

struct IncompleteCase {
  const char* name;
  void (*spoil)(SetupIni&);
};

TEST_F(ProductState, AnIncompleteStateIsNotBackedUpButRestored) {
  const IncompleteCase cases[] = {
      {"installed edition 0", [](SetupIni& s) { s.edition = 0; }},
      {"real edition 0 before edition 12", [](SetupIni& s) { s.real_edition = 0; }},
      {"no product id", [](SetupIni& s) { s.product_id.clear(); }},
      {"no program groups", [](SetupIni& s) { s.parts[L"program"].groups.clear(); }},
      {"no program name", [](SetupIni& s) { s.parts[L"program"].current.name.clear(); }},
      {"unknown program version", [](SetupIni& s) { s.parts[L"program"].current.version = -1; }},
  };
  for (const IncompleteCase& c : cases) {
    SCOPED_TRACE(c.name);
    log::testing::calls().clear();
    SetupIni& ini = process().setup_state().setup_ini;
    MakeComplete(ini);
    ini.real_edition = -1;
    c.spoil(ini);
    test::WriteFileBytes(kIni, {'x'});
    EXPECT_FALSE(process().BackupSetupIni());
    EXPECT_EQ(Logged("Backing up 'C:\\P\\setup\\setup.ini' to registry"), 0u);
    // No registry copy yet: the restore fails with the query's code and leaves the file.
    EXPECT_FALSE(process().RestoreSetupIni());
    EXPECT_EQ(Logged("Restoring 'C:\\P\\setup\\setup.ini' from registry", log::level::warning), 1u);
    EXPECT_EQ(Logged("Restoring 'C:\\P\\setup\\setup.ini' from registry has failed with code 2!", log::level::error),
              1u);
    EXPECT_EQ(test::FileBytes(kIni), std::vector<std::uint8_t>{'x'});
  }
}

TEST_F(ProductState, ACutShortFileComesBackFromTheLastCompleteCopy) {
  MakeComplete(process().setup_state().setup_ini);
  ASSERT_TRUE(process().SaveProductState(false));
  const std::vector<std::uint8_t> complete = test::FileBytes(kIni);
  test::WriteFileBytes(kIni, std::vector<std::uint8_t>(complete.begin(), complete.begin() + complete.size() / 3));

  const auto detected = MakeProcess();
  detected->LoadProductState();
  EXPECT_FALSE(detected->BackupSetupIni());
  ASSERT_TRUE(detected->RestoreSetupIni());
  EXPECT_EQ(Logged("'C:\\P\\setup\\setup.ini' successfully restored from registry"), 1u);
  EXPECT_EQ(test::FileBytes(kIni), complete);
  ASSERT_TRUE(detected->LoadProductState());
  EXPECT_TRUE(IsUsableSetupState(detected->setup_state().setup_ini));
  // A complete state is never restored over.
  EXPECT_FALSE(detected->RestoreSetupIni());
}

}  // namespace
}  // namespace plx::mervik
